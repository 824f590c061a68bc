/*
 * Records a file's size and modification time under its path, and later compares them with a fresh
 * stat to tell whether it has changed. Both the recording and the comparison take their values
 * from the same helper, so they are rounded alike. The JSON form uses one table of fields for
 * writing and reading, which keeps the two directions in step.
 */
#include "library/DroppedDuplicates.h"

#include "platform/foundation/RecordFields.h"

#include <QJsonArray>

#include <sys/stat.h>

#include <QFile>

namespace kestovane {

namespace {

struct FileState {
    qint64 size = 0;
    qint64 modifiedMilliseconds = 0;
};

// One stat call: this runs for thousands of files at every import.
std::optional<FileState> stateOf(const QString& path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file counts as one. A folder gives
    // nothing, just as a missing file does.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    // Nanoseconds are cut to whole milliseconds: 12 s and 345678901 ns give 12345.
    return FileState{qint64(status.st_size),
        qint64(status.st_mtim.tv_sec) * 1000 + qint64(status.st_mtim.tv_nsec) / 1000000};
}

const RecordFields<DroppedDuplicates::File>& droppedFileFields()
{
    using File = DroppedDuplicates::File;
    // Built once, on first use. The quoted names are the keys in the stored JSON, so changing one
    // changes the file format.
    static const RecordFields<File> fields = RecordFields<File>()
        .required("path", &File::path)
        .required("size", &File::size)
        .required("modified", &File::modifiedMilliseconds)
        .required("keptPath", &File::keptPath);
    return fields;
}

} // namespace

void DroppedDuplicates::File::encode(JsonWriter& writer, const File& file)
{
    droppedFileFields().encode(writer, file);
}

DroppedDuplicates::File DroppedDuplicates::File::decode(JsonReader& reader)
{
    return droppedFileFields().decode(reader);
}

std::optional<DroppedDuplicates::File> DroppedDuplicates::describe(const QString& path, const QString& keptPath)
{
    const std::optional<FileState> state = stateOf(path);
    if (!state) {
        return std::nullopt;
    }
    return File{path, state->size, state->modifiedMilliseconds, keptPath};
}

// Looks at the dropped file only; keptPath plays no part, so the kept file needs its own check. A
// file that is gone counts as changed.
bool DroppedDuplicates::isUnchanged(const File& file)
{
    const std::optional<FileState> state = stateOf(file.path);
    return state && state->size == file.size && state->modifiedMilliseconds == file.modifiedMilliseconds;
}

QByteArray DroppedDuplicates::encode() const
{
    QJsonArray array;
    // The hash has no fixed order, so equal contents may be written in a different order. A record
    // that cannot be encoded is left out and the rest are kept.
    for (const File& file : files) {
        if (const std::optional<QJsonObject> object = encodeRecord(file, File::encode)) {
            array.append(*object);
        }
    }
    return toCompactJson(array);
}

std::optional<DroppedDuplicates> DroppedDuplicates::decode(const QByteArray& bytes)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(bytes);
    // An empty array passes and gives an empty result, which callers can tell from unusable bytes.
    if (!tree->ok() || !tree->root().isArray()) {
        return std::nullopt;
    }
    DroppedDuplicates result;
    for (File& file : decodeRecordList(tree->root(), File::decode).records) {
        // When a path occurs twice, the later element replaces the earlier.
        result.files.insert(file.path, std::move(file));
    }
    return result;
}

} // namespace kestovane
