/*
 * Keeps key hashes with song ids in one sorted array and finds a key's candidates by binary
 * search. Each candidate is confirmed against keys worked out from the song as songOf gives it
 * now.
 */
#include "library/charts/ChartMatchIndex.h"

#include "library/charts/ChartMatching.h"

#include <QHashFunctions>

#include <algorithm>

namespace kestovane {

ChartMatchIndex::ChartMatchIndex(const QList<Song>& songs)
{
    m_entries.reserve(std::size_t(songs.size()));
    for (const Song& song : songs) {
        for (const QString& key : chartMatchKeys(song.title, song.artist)) {
            m_entries.push_back({hashOf(key), song.id});
        }
    }
    // The sort must be stable: find returns the first confirmed candidate, and that is the
    // earliest song only while equal hashes keep the list's order.
    std::stable_sort(m_entries.begin(), m_entries.end(),
        [](const Entry& a, const Entry& b) { return a.keyHash < b.keyHash; });
    m_entries.shrink_to_fit();
}

const Song* ChartMatchIndex::find(const QString& key, const std::function<const Song*(const QUuid&)>& songOf) const
{
    const size_t hash = hashOf(key);
    auto candidate = std::lower_bound(m_entries.cbegin(), m_entries.cend(), hash,
        [](const Entry& entry, size_t wanted) { return entry.keyHash < wanted; });
    for (; candidate != m_entries.cend() && candidate->keyHash == hash; ++candidate) {
        const Song* song = songOf(candidate->id);
        if (song && chartMatchKeys(song->title, song->artist).contains(key)) {
            return song;
        }
    }
    return nullptr;
}

size_t ChartMatchIndex::hashOf(const QString& key)
{
    // Filing and looking up must use the same seed, or their hashes would not meet.
    return qHash(key, size_t(0));
}

} // namespace kestovane
