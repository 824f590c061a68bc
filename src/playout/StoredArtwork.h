#pragma once

#include <QByteArray>
#include <QHash>

#include <optional>

namespace kestovane {

// Brings the artwork of a stored row to a size the files can hold. A picture larger than
// kLargestStoredArtwork is stored scaled down to fit kScaledArtworkSide pixels a side (smaller
// still when that is not enough); bytes that are no picture at all are left out. Without this a
// log of a few hundred rows with cover art of several megabytes grows past what any JSON reader
// takes in one document, and the next start could not read it.
//
// Scaling a large picture takes a while, so the scaled copies made for one write of a file are
// kept for the next write of the same file: a burst of saves scales each picture once. One object
// per file; used by one thread at a time (the persistence queue).
class StoredArtwork {
public:
    static constexpr qsizetype kLargestStoredArtwork = qsizetype(1) << 20;
    static constexpr int kScaledArtworkSide = 1024;

    // The artwork as it is stored: unchanged up to kLargestStoredArtwork, else scaled, or nothing.
    std::optional<QByteArray> storable(const QByteArray& artwork);

    // Forgets the scaled copies that no call of storable() asked for since the last call of this.
    void forgetUnused();

    static std::optional<QByteArray> scaledDown(const QByteArray& artwork);

private:
    struct Scaled {
        QByteArray original; // held, so its bytes cannot go and their address be reused
        std::optional<QByteArray> stored;
        bool used = true;
    };
    QHash<const char*, Scaled> m_scaled;
};

} // namespace kestovane
