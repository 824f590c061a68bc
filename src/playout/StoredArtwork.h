#pragma once

#include <QByteArray>
#include <QHash>

#include <optional>

namespace kestovane {

// Brings the artwork of a stored row to a size the files can hold, and keeps its stored text. A
// picture larger than kLargestStoredArtwork is stored scaled down to fit kScaledArtworkSide pixels
// a side (smaller still when that is not enough); bytes that are no picture at all are left out.
// Without this a log of a few hundred rows with cover art of several megabytes grows past what any
// JSON reader takes in one document, and the next start could not read it.
//
// Scaling a large picture and writing hundreds of pictures as Base64 take a while, so what one
// write of a file made is kept for the next write of the same file: a save after one row changed
// encodes only that row's picture, and costs about the bytes it writes. A row whose artwork
// changes holds new bytes, so it is encoded afresh and its old text goes with the next
// forgetUnused(). One object per file; used by one thread at a time (the persistence queue).
class StoredArtwork {
public:
    static constexpr qsizetype kLargestStoredArtwork = qsizetype(1) << 20;
    static constexpr int kScaledArtworkSide = 1024;

    struct Stored {
        QByteArray base64;     // the text written in the file
        qsizetype bytes = 0;   // the size of the picture it holds
    };

    // The artwork as it is stored: unchanged up to kLargestStoredArtwork, else scaled, or nothing.
    std::optional<QByteArray> storable(const QByteArray& artwork);
    // The same in Base64 (shared with what is kept, not copied), or nothing.
    std::optional<Stored> stored(const QByteArray& artwork);

    // Forgets what no call of stored() asked for since the last call of this.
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
        std::optional<QByteArray> base64; // made when first asked for
        bool used = true;
    };
    Kept& kept(const QByteArray& artwork);
    // Rows share their artwork's bytes with every save, so the address names the picture.
    QHash<const char*, Kept> m_kept;
};

} // namespace kestovane
