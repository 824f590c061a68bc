#pragma once

#include "library/CachedSongs.h"
#include "library/SongCache.h"

#include <QString>
#include <QUuid>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace kestovane {

// The songs of a song cache file written in path order, made while the file is decoded: each
// chunk of records, with the songs' search records, on the thread that decoded it, before the
// records go into the cache's table, and the chunk's order checked there too; then gathered in the
// file's order on a thread of their own as the chunks come, while the cache's table is filled on
// another. A start that shows the cache's songs then finds them made, in path order, once the
// table is filled, instead of looking every record up again and making the songs and their index
// after it. Whether they may be shown is the import's to decide (LibraryImport::cachedSongsUnder).
//
// Seen by decodeKeyedRecords: begin(), then chunk() from several threads at once (each chunk on
// one thread); then take().
class CachedSongsOfFile {
public:
    CachedSongsOfFile() = default;
    CachedSongsOfFile(const CachedSongsOfFile&) = delete;
    CachedSongsOfFile& operator=(const CachedSongsOfFile&) = delete;
    ~CachedSongsOfFile();

    // Begun again (a file cut into pieces that turned out not to be JSON), it forgets what it saw.
    void begin(qsizetype chunks);

    template <typename Members>
    void chunk(qsizetype index, const Members& members)
    {
        std::vector<std::pair<const QString*, const SongCache*>> records;
        records.reserve(members.size());
        for (const auto& member : members) {
            if (member.record) {
                records.emplace_back(&member.key, &*member.record);
            }
        }
        makeChunk(index, records);
    }

    // The songs of every readable record, in the file's order, each with an id of its own, and
    // their lookups (the index sorted for the music table's first sort, the positions by id); none
    // when the file's records are not in path order. Once every chunk is seen.
    CachedSongs take();

    // Random (version 4) ids drawn from the system's generator in one go: one draw per id costs a
    // system call each, which a large library feels.
    static std::vector<QUuid> randomIds(std::size_t count);

private:
    void makeChunk(qsizetype index, const std::vector<std::pair<const QString*, const SongCache*>>& records);
    void gatherInOrder();
    // Adds the chunk's songs to those of the chunks before it, or gives up on them all when the
    // file is not in path order.
    void gather(qsizetype index);
    void stopGathering();

    struct Chunk {
        CachedSongs songs;
        QList<LibrarySongIndex> index;
        bool inPathOrder = true;
        bool made = false; // guarded by m_mutex
    };
    std::vector<Chunk> m_chunks;
    CachedSongs m_songs;
    QList<LibrarySongIndex> m_index; // of m_songs, gathered with them
    bool m_inPathOrder = true;
    std::mutex m_mutex;
    std::condition_variable m_chunkMade;
    bool m_stopping = false; // guarded by m_mutex
    std::thread m_gatherer;
};

} // namespace kestovane
