/*
 * Hashes a result from its id, its kind's title, and the number and ids of its songs, in list
 * order.
 */
#include "library/LibraryToolResult.h"

namespace kestovane {

size_t qHash(const LibraryToolResult& result, size_t seed) noexcept
{
    seed = qHashMulti(seed, result.id, title(result.kind), result.songs.size());
    for (const Song& song : result.songs) {
        seed = qHash(song.id, seed);
    }
    return seed;
}

} // namespace kestovane
