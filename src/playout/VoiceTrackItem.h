#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// One kept voice track: its title, its audio file inside the voice-track folder, its length and
// trims and an optional category (by name). Equality covers all eight fields.
struct VoiceTrackItem {
    QUuid id = QUuid::createUuid();
    QString title;
    QString fileName; // "vt-<UUID>.<extension>" inside the voice-track folder
    QDateTime createdAt;
    double durationSeconds = 0; // full length of the file, never negative
    double trimStartSeconds = 0; // cut from the start, never negative
    double trimEndSeconds = 0; // cut from the end, measured back from it, never negative
    std::optional<QString> categoryName;

    friend bool operator==(const VoiceTrackItem&, const VoiceTrackItem&) = default;

    // The audible window. Its start is the start trim limited to 0 through the larger of 0 and
    // the length minus 0.1 s; its end is the length minus the end trim, at most the length and at
    // least the start plus 0.1 s, so even a track of length 0 has a window of 0.1 s.
    double effectiveTrimStartSeconds() const;
    double trimmedEndSeconds() const;
    double trimmedLengthSeconds() const;

    // True for "vt-" + UUID + "." + extension: a plain name inside the voice-track folder. A
    // record naming anything else (a path, "..", another file of the folder) is not a take.
    static bool isTakeFileName(const QString& fileName);

    // The trimmed category name, or "Uncategorized" when it is absent or blank.
    QString categoryDisplayName() const;

    // Every field, the category only when present.
    static void encode(JsonWriter& writer, const VoiceTrackItem& item);
    // "id", "title", "fileName", "createdAt" and "durationSeconds" are required; missing trims
    // read as 0, and negative length and trims as 0. A file name that is not a take's fails the
    // record, so that the library never plays or deletes a file it names elsewhere.
    static VoiceTrackItem decode(JsonReader& reader);
};

} // namespace kestovane
