#pragma once

#include "library/Song.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <vector>

namespace kestovane {

// The library's songs filed under their chart match keys (chartMatchKeys), to find the song of a
// chart or playlist row. A key is kept as its hash beside the song's id, not as text: a large
// library's keys as text cost more than the rest of its search index. A hash is only a pointer to
// candidates: a song is found for a key only when its own keys, worked out again, hold that key,
// so two keys that hash alike never find each other's songs. Read-only once made; any thread.
class ChartMatchIndex {
public:
    ChartMatchIndex() = default;
    explicit ChartMatchIndex(const QList<Song>& songs);

    // The first song, in the order the index was made from, whose keys hold `key`. `songOf` gives
    // the library's song of an id, or nullptr when the library no longer holds it (passed over).
    const Song* find(const QString& key, const std::function<const Song*(const QUuid&)>& songOf) const;

    // Keys filed, one for each key of each song.
    qsizetype size() const { return qsizetype(m_entries.size()); }

private:
    struct Entry {
        size_t keyHash;
        QUuid id;
    };
    static size_t hashOf(const QString& key);

    std::vector<Entry> m_entries; // by hash; equal hashes in the songs' order
};

} // namespace kestovane
