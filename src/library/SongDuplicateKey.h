#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace kestovane {

struct Song;
struct SongCache;

// The key under which recordings count as the same: title and artist trimmed and folded for case
// and diacritics, and the duration in whole milliseconds (0 without one).
struct SongDuplicateKey {
    QString title;
    QString artist;
    qint64 durationMilliseconds = 0;

    // Seconds × 1000, halves away from zero; 0 for no, or a non-finite, duration.
    static qint64 millisecondsOf(std::optional<double> seconds);
    static SongDuplicateKey make(const QString& title, const QString& artist, std::optional<double> seconds);
    // From the shown values of a song (the duplicates check).
    static SongDuplicateKey of(const Song& song);
    // From the tags stored in a cache entry, overrides left aside (the import's de-duplication).
    static SongDuplicateKey ofStoredTags(const SongCache& record);

    friend bool operator==(const SongDuplicateKey& a, const SongDuplicateKey& b);
};

size_t qHash(const SongDuplicateKey& key, size_t seed = 0) noexcept;

} // namespace kestovane
