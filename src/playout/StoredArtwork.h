#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <string_view>

namespace kestovane {

// Brings the artwork of a stored row to a size the files can hold, and writes its stored text. A
// picture larger than kLargestStoredArtwork is stored scaled down to fit kScaledArtworkSide pixels
// a side (smaller still when that is not enough); bytes that are no picture at all are left out.
// Without this a log of a few hundred rows with cover art of several megabytes grows past what any
// JSON reader takes in one document, and the next start could not read it.
//
// Scaling a large picture and writing hundreds of pictures as Base64 take a while, so what one
// write of a file made serves the next write of the same file: the scaled copies are kept, and the
// Base64 text of each picture is read back from where the last write put it in the file, not
// encoded again. A save after one row changed encodes only that row's picture and costs about the
// bytes it writes, while the texts stay on disk rather than in memory (of a long log with covers
// they are as large as the file). A row whose artwork changes holds new bytes, so it is encoded
// afresh; a file that is no longer the one the last write left (replaced, or changed in place)
// gives no text, and every picture is encoded again, as is a text that reads back other than it was
// written.
//
// One object per file; used by one thread at a time (the persistence queue). A write goes
// beginWrite(), then storedSize() and storedText() per picture in file order, then endWrite().
class StoredArtwork {
public:
    static constexpr qsizetype kLargestStoredArtwork = qsizetype(1) << 20;
    static constexpr int kScaledArtworkSide = 1024;

    StoredArtwork() = default;
    ~StoredArtwork();
    StoredArtwork(const StoredArtwork&) = delete;
    StoredArtwork& operator=(const StoredArtwork&) = delete;

    // The artwork as it is stored: unchanged up to kLargestStoredArtwork, else scaled, or nothing.
    std::optional<QByteArray> storable(const QByteArray& artwork);

    // Starts a write of the file at `path` (empty for bytes kept in memory, which have no texts to
    // give back).
    void beginWrite(const QString& path);
    // The size of the picture the file stores for `artwork`, or nothing when it stores none.
    std::optional<qsizetype> storedSize(const QByteArray& artwork);
    // The Base64 text of that picture (standard, with padding), which the file being written holds
    // from byte `at` on. Only for artwork that has a stored size. Valid until the next call: every
    // text goes through one buffer, so a write of thousands of pictures allocates none.
    std::string_view storedText(const QByteArray& artwork, qint64 at);
    // Ends the write: `replaced` when the file at the path now holds what was written, else it
    // holds what it held before. Forgets the pictures this write did not ask for.
    void endWrite(bool replaced);

    // Forgets the pictures no call asked for since the last call of this or endWrite() (for users
    // of storable() alone).
    void forgetUnused();

    // How many pictures are kept (checks).
    qsizetype keptCount() const { return m_kept.size(); }

    static std::optional<QByteArray> scaledDown(const QByteArray& artwork);
    // Standard Base64 with padding, written straight onto the end of `out`.
    static void appendBase64(QByteArray& out, const QByteArray& bytes);

private:
    struct Kept {
        QByteArray original; // held, so its bytes cannot go and their address be reused
        std::optional<QByteArray> storable;
        qint64 textAt = -1;    // where the file as last written holds its text
        size_t textHash = 0;   // and what that text hashes to, checked when it is read back
        qint64 newTextAt = -1; // the same for the file being written
        size_t newTextHash = 0;
        bool used = true;
    };
    // What tells the file a write left from one written or changed since.
    struct FileState {
        QString path;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 changedNanoseconds = 0;
        bool operator==(const FileState&) const = default;
    };
    static std::optional<FileState> stateOf(const QString& path, int descriptor);
    Kept& kept(const QByteArray& artwork);
    std::optional<std::string_view> textFromFile(const Kept& entry);
    void closeSource();

    // Rows share their artwork's bytes with every save, so the address names the picture.
    QHash<const char*, Kept> m_kept;
    std::optional<FileState> m_written; // the file the last write left
    QString m_writing;
    int m_source = -1; // that file, open while a write of it runs
    QByteArray m_text; // the text storedText() gave last
};

} // namespace kestovane
