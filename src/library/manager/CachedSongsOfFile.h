#pragma once

#include "library/CachedSongs.h"
#include "library/SongCache.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace kestovane {

// The songs of a song cache file written in path order, made while the file is decoded: each
// chunk of records on the thread that decoded it, before the records go into the cache's table,
// and the chunk's order checked there too; their search records once every chunk is seen. A start
// that shows the cache's songs then finds them made, in path order, once the table is filled,
// instead of looking every record up again and making the songs and their index after it.
// Whether they may be shown is the import's to decide (LibraryImport::cachedSongsUnder).
//
// Seen by decodeKeyedRecords: begin() once, then chunk() from several threads at once (each
// chunk on one thread), allChunksSeen() once, then take() on the thread that decoded.
class CachedSongsOfFile {
public:
    void begin(qsizetype chunks) { m_chunks.resize(std::size_t(chunks)); }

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

    // Joins the chunks' songs and makes their search records, on the thread that saw the last
    // chunk: while the table is still filled on another, so neither costs the start time of its
    // own.
    void allChunksSeen() { m_joined = joined(); }

    // The songs of every readable record, in the file's order, each with an id of its own; none
    // when the file's records are not in path order.
    CachedSongs take();

    // Random (version 4) ids drawn from the system's generator in one go: one draw per id costs a
    // system call each, which a large library feels.
    static std::vector<QUuid> randomIds(std::size_t count);

private:
    // Within each chunk and across the chunks' edges.
    bool inPathOrder() const;
    CachedSongs joined();
    void makeChunk(qsizetype index, const std::vector<std::pair<const QString*, const SongCache*>>& records);

    struct Chunk {
        CachedSongs songs;
        bool inPathOrder = true;
    };
    std::vector<Chunk> m_chunks;
    std::optional<CachedSongs> m_joined;
};

} // namespace kestovane
