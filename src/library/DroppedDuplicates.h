#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// The files an import left out as duplicates of another song, kept in "droppedDuplicates.json"
// beside the song cache, so that a later import does not read them again while they and the file
// they repeat stay as they were. Any thread.
struct DroppedDuplicates {
    struct File {
        QString path;
        qint64 size = 0;
        qint64 modifiedMilliseconds = 0; // since 1970, UTC
        QString keptPath;                // the file whose song it repeats

        static void encode(JsonWriter& writer, const File& file);
        static File decode(JsonReader& reader);
        bool operator==(const File&) const = default;
    };

    QHash<QString, File> files; // by path

    // The file as it stands on disk now, as the duplicate of `keptPath`; nothing when it is gone.
    static std::optional<File> describe(const QString& path, const QString& keptPath);
    // True while the file on disk has the remembered size and modification time.
    static bool isUnchanged(const File& file);

    // A compact JSON array of the files.
    QByteArray encode() const;
    // Nothing when the bytes are not a JSON array; a bad element is skipped.
    static std::optional<DroppedDuplicates> decode(const QByteArray& bytes);
};

} // namespace kestovane
