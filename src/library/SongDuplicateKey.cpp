/*
 * Turns a title, an artist and a length into a normalised key that can be compared and hashed.
 * Songs and cache entries both go through make, so a key from one can be compared with a key from
 * the other.
 */
#include "library/SongDuplicateKey.h"

#include "library/LibraryText.h"
#include "library/Song.h"
#include "library/SongCache.h"
#include "platform/foundation/TextFolding.h"

#include <cmath>
#include <limits>

namespace kestovane {

qint64 SongDuplicateKey::millisecondsOf(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds)) {
        return 0;
    }
    // 215.4996 s becomes 215499.6 and rounds to 215500.
    const double milliseconds = std::round(*seconds * 1000.0);
    // A qint64 ends near 9.22e18 and converting a larger double is undefined, so such a length
    // counts as 0, like a missing one.
    if (std::abs(milliseconds) >= 9.2e18) {
        return 0;
    }
    return qint64(milliseconds);
}

SongDuplicateKey SongDuplicateKey::make(const QString& title, const QString& artist, std::optional<double> seconds)
{
    return {foldedText(trimmedText(title)), foldedText(trimmedText(artist)), millisecondsOf(seconds)};
}

SongDuplicateKey SongDuplicateKey::of(const Song& song)
{
    return make(song.title, song.artist, song.durationSeconds);
}

SongDuplicateKey SongDuplicateKey::ofStoredTags(const SongCache& record)
{
    return make(record.title, record.artist, record.durationSeconds);
}

bool operator==(const SongDuplicateKey& a, const SongDuplicateKey& b)
{
    return a.durationMilliseconds == b.durationMilliseconds && sameText(a.title, b.title) && sameText(a.artist, b.artist);
}

size_t qHash(const SongDuplicateKey& key, size_t seed) noexcept
{
    // foldedText gives composed text, so equal keys hash alike.
    return qHashMulti(seed, key.title, key.artist, key.durationMilliseconds);
}

} // namespace kestovane
