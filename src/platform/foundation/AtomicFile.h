#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

// Files of the stores: written atomically, loaded so that a missing, empty or corrupt file never
// stops the application and an unreadable file is never written over.
namespace kestovane {

struct FileWriteResult {
    bool ok = false;
    QString error; // "<path>: <reason>" when the write failed

    explicit operator bool() const { return ok; }
};

// Writes the whole file or nothing: the bytes go to a temporary file beside the target, named
// "<file name>.kestovane-write-XXXXXX", which replaces the target only once everything is on disk.
// The parent folder is created when missing. On failure the old file is left as it was and the
// temporary file is removed.
FileWriteResult writeFileAtomically(const QString& path, const QByteArray& bytes);

// The same for a file whose bytes are made piece by piece: they go to the temporary file as they
// come, through a buffer of kBufferBytes, so the whole file is never held in memory. The target is
// replaced only by commit(); a writer let go of without it removes its temporary file and leaves
// the target as it was. One thread at a time.
class AtomicFileWriter {
public:
    static constexpr qsizetype kBufferBytes = qsizetype(1) << 20;

    explicit AtomicFileWriter(const QString& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False once a write has failed (commit() then says why); later pieces are ignored.
    bool append(const char* data, qsizetype size);
    bool append(const QByteArray& bytes) { return append(bytes.constData(), bytes.size()); }
    // Puts every byte on disk and replaces the target with them, or removes the temporary file.
    FileWriteResult commit();

private:
    bool writeOut(const char* data, qsizetype size);
    void discard();

    QString m_path;
    QString m_target;
    QString m_temporaryPath;
    int m_descriptor = -1;
    QString m_failure;
    QByteArray m_buffer;
};

// As writeFileAtomically, into an existing folder, without waiting for the bytes to reach the
// disk: a reader sees the old file or the whole new one, but after a power cut the file may be
// empty. Only for files that can be made again from their source (artwork taken from audio
// files), written by the thousand. The bytes start on their way to the disk at once;
// syncWrittenFiles() afterwards waits for them.
FileWriteResult writeRebuildableFile(const QString& path, const QByteArray& bytes);

// Waits until the bytes of these files, and their names in `folder`, are on disk. Only these:
// flushing the whole file system would also push out every other program's unwritten data and
// hold up the disk for everyone while it does.
void syncWrittenFiles(const QStringList& paths, const QString& folder);

enum class LoadOutcome {
    NothingStored, // no file, or an empty one
    Read,          // the value was read
    Unreadable,    // the file could not be opened or parsed; it was moved aside
};

template <typename T>
struct LoadResult {
    LoadOutcome outcome = LoadOutcome::NothingStored;
    T value{};
    // Where an unreadable file was moved to; empty when it could not be moved.
    QString movedAsideTo;

    // False only when an unreadable file is still in place: the store must not write over it.
    bool mayWrite() const { return outcome != LoadOutcome::Unreadable || !movedAsideTo.isEmpty(); }
};

// Renames the file (or folder) at `path` to "<path>.unreadable-<yyyyMMdd-HHmmss>" in local time
// of the shared clock, adding "-2", "-3", … when that name is taken, and prints one diagnostic
// line naming both paths and `reason`. Returns the new path, or an empty text when the rename
// failed (the line then says so).
QString moveUnreadableFileAside(const QString& path, const QString& reason);

// Keeps the file at `path` as it is under the same kind of name as moveUnreadableFileAside, while
// the original stays in place until the store writes its replacement, so that a process killed in
// between still finds the original at the next start. The copy is a second link to the same file
// where the file system allows it (no bytes copied), else a copy. Prints one diagnostic line.
// Returns the path of the copy, or an empty text when none could be made.
QString keepCopyAside(const QString& path, const QString& reason);

// Removes what killed atomic writes of the file at `path` left beside it: files named
// "<file name>.kestovane-write-XXXXXX" (the temporary names of writeFileAtomically), and nothing
// else: "<file name>.backup" and every other name an operator may give a copy stay. Call once when a store starts, before it writes: a write in flight would lose its
// temporary file.
void removeStaleTemporaryFiles(const QString& path);

// Loads the bytes of a stored file; an empty file, or one of white space only, holds nothing. A file that exists but cannot be read (not a regular file,
// no permission, read error) is moved aside as below.
LoadResult<QByteArray> loadStoredFile(const QString& path);

// Loads and parses a stored file. `parse` takes the bytes and returns std::optional<Value>; when it
// gives nothing the file is moved aside and the outcome is Unreadable.
template <typename Parse>
auto loadStoredFile(const QString& path, Parse&& parse)
    -> LoadResult<typename std::invoke_result_t<Parse&, const QByteArray&>::value_type>
{
    LoadResult<typename std::invoke_result_t<Parse&, const QByteArray&>::value_type> result;
    LoadResult<QByteArray> bytes = loadStoredFile(path);
    result.outcome = bytes.outcome;
    result.movedAsideTo = std::move(bytes.movedAsideTo);
    if (bytes.outcome != LoadOutcome::Read) {
        return result;
    }
    if (auto value = parse(std::as_const(bytes.value))) {
        result.value = std::move(*value);
        return result;
    }
    result.outcome = LoadOutcome::Unreadable;
    result.movedAsideTo = moveUnreadableFileAside(path, QStringLiteral("its content could not be read"));
    return result;
}

} // namespace kestovane
