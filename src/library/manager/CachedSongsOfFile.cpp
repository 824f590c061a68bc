#include "library/manager/CachedSongsOfFile.h"

#include "library/LibraryWorkers.h"
#include "library/manager/LibraryImport.h"
#include "platform/foundation/HugePages.h"
#include "platform/foundation/TextCollation.h"

#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace kestovane {

CachedSongsOfFile::~CachedSongsOfFile()
{
    stopGathering();
}

void CachedSongsOfFile::begin(qsizetype chunks)
{
    stopGathering();
    m_chunks = std::vector<Chunk>(std::size_t(chunks));
    m_songs = {};
    m_index = {};
    m_inPathOrder = true;
    m_stopping = false;
    m_gatherer = std::thread([this] { gatherInOrder(); });
}

void CachedSongsOfFile::stopGathering()
{
    if (!m_gatherer.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_chunkMade.notify_all();
    m_gatherer.join();
}

void CachedSongsOfFile::makeChunk(qsizetype index, const std::vector<std::pair<const QString*, const SongCache*>>& records)
{
    Chunk& chunk = m_chunks[std::size_t(index)];
    const QCollator& collator = caseInsensitiveCollator();
    for (std::size_t i = 1; i < records.size() && chunk.inPathOrder; ++i) {
        chunk.inPathOrder = collator.compare(*records[i - 1].first, *records[i].first) <= 0;
    }
    if (chunk.inPathOrder) {
        const std::vector<QUuid> ids = randomIds(records.size());
        chunk.songs.files.reserve(qsizetype(records.size()));
        chunk.songs.songs.reserve(qsizetype(records.size()));
        for (std::size_t i = 0; i < records.size(); ++i) {
            chunk.songs.files.append(QUrl::fromLocalFile(*records[i].first));
            chunk.songs.songs.append(
                LibraryImport::songFromRecord(chunk.songs.files.constLast(), *records[i].second, ids[i], std::nullopt));
        }
        // On a decoder, a lowered thread: its helpers must not start threads of the shared pool.
        chunk.index = makeLibrarySongIndexes(chunk.songs.songs, &LibraryWorkers::pool());
    } // else no song of this file is shown as it is
    {
        const std::lock_guard lock(m_mutex);
        chunk.made = true;
    }
    m_chunkMade.notify_one();
}

void CachedSongsOfFile::gatherInOrder()
{
    for (qsizetype index = 0; index < qsizetype(m_chunks.size()); ++index) {
        {
            std::unique_lock lock(m_mutex);
            m_chunkMade.wait(lock, [&] { return m_stopping || m_chunks[std::size_t(index)].made; });
            if (!m_chunks[std::size_t(index)].made) {
                return;
            }
        }
        gather(index);
    }
    if (!m_inPathOrder) {
        return;
    }
    // While the cache's table is still filled: the songs' positions by id and their index, in the
    // order the music table first shows them, for the view's lookups.
    m_songs.made.positions = SongLookups::positionsOf(m_songs.songs);
    auto index = std::make_shared<const LibrarySongIndexSnapshot>(std::exchange(m_index, {}));
    index->order(kFirstLibrarySort, true);
    m_songs.made.index = std::move(index);
}

void CachedSongsOfFile::gather(qsizetype index)
{
    CachedSongs songs = std::exchange(m_chunks[std::size_t(index)].songs, {});
    QList<LibrarySongIndex> records = std::exchange(m_chunks[std::size_t(index)].index, {});
    if (!m_inPathOrder) {
        return;
    }
    const bool followsTheLast = m_songs.files.isEmpty() || songs.files.isEmpty()
        || caseInsensitiveCollator().compare(m_songs.files.constLast().toLocalFile(), songs.files.constFirst().toLocalFile()) <= 0;
    if (!m_chunks[std::size_t(index)].inPathOrder || !followsTheLast) {
        m_inPathOrder = false;
        m_songs = {};
        m_index = {};
        return;
    }
    if (index == 0) {
        // Every chunk holds about as many songs as the first: the lists are made once, and a large
        // library's are backed by huge pages (a page fault per 4 KB costs more than moving the songs).
        const qsizetype expected = songs.songs.size() * qsizetype(m_chunks.size());
        m_songs.files.reserve(expected);
        m_songs.songs.reserve(expected);
        m_index.reserve(expected);
        adviseHugePages(m_songs.songs.constData(), std::size_t(expected) * sizeof(Song));
        adviseHugePages(m_index.constData(), std::size_t(expected) * sizeof(LibrarySongIndex));
    }
    m_songs.files.append(std::move(songs.files));
    m_songs.songs.append(std::move(songs.songs));
    m_index.append(std::move(records));
}

CachedSongs CachedSongsOfFile::take()
{
    if (m_gatherer.joinable()) {
        m_gatherer.join(); // every chunk is made: it ends once it has gathered them
    }
    m_chunks.clear();
    return std::exchange(m_songs, {});
}

std::vector<QUuid> CachedSongsOfFile::randomIds(std::size_t count)
{
    std::vector<quint32> words(4 * count);
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    std::vector<QUuid> ids;
    ids.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::array<char, 16> bytes{};
        std::memcpy(bytes.data(), words.data() + 4 * i, bytes.size());
        bytes[6] = char((bytes[6] & 0x0F) | 0x40);
        bytes[8] = char((bytes[8] & 0x3F) | 0x80);
        ids.push_back(QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
    }
    return ids;
}

} // namespace kestovane
