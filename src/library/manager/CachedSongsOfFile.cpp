#include "library/manager/CachedSongsOfFile.h"

#include "library/manager/LibraryImport.h"
#include "platform/foundation/TextCollation.h"

#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace kestovane {

void CachedSongsOfFile::makeChunk(qsizetype index, const std::vector<std::pair<const QString*, const SongCache*>>& records)
{
    Chunk& chunk = m_chunks[std::size_t(index)];
    const QCollator& collator = caseInsensitiveCollator();
    for (std::size_t i = 1; i < records.size() && chunk.inPathOrder; ++i) {
        chunk.inPathOrder = collator.compare(*records[i - 1].first, *records[i].first) <= 0;
    }
    if (!chunk.inPathOrder) {
        return; // no song of this file is shown as it is
    }
    const std::vector<QUuid> ids = randomIds(records.size());
    chunk.songs.files.reserve(qsizetype(records.size()));
    chunk.songs.songs.reserve(qsizetype(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        chunk.songs.files.append(QUrl::fromLocalFile(*records[i].first));
        chunk.songs.songs.append(
            LibraryImport::songFromRecord(chunk.songs.files.constLast(), *records[i].second, ids[i], std::nullopt));
    }
}

bool CachedSongsOfFile::inPathOrder() const
{
    const QCollator& collator = caseInsensitiveCollator();
    const QUrl* last = nullptr;
    for (const Chunk& chunk : m_chunks) {
        if (!chunk.inPathOrder) {
            return false;
        }
        if (chunk.songs.files.isEmpty()) {
            continue;
        }
        if (last && collator.compare(last->toLocalFile(), chunk.songs.files.constFirst().toLocalFile()) > 0) {
            return false;
        }
        last = &chunk.songs.files.constLast();
    }
    return true;
}

CachedSongs CachedSongsOfFile::take()
{
    return m_joined ? *std::exchange(m_joined, std::nullopt) : joined();
}

CachedSongs CachedSongsOfFile::joined()
{
    CachedSongs songs;
    if (!inPathOrder()) {
        m_chunks.clear();
        return songs;
    }
    qsizetype count = 0;
    for (const Chunk& chunk : m_chunks) {
        count += chunk.songs.songs.size();
    }
    songs.files.reserve(count);
    songs.songs.reserve(count);
    for (Chunk& chunk : std::exchange(m_chunks, {})) {
        songs.files.append(std::move(chunk.songs.files));
        songs.songs.append(std::move(chunk.songs.songs));
    }
    songs.index = makeLibrarySongIndexes(songs.songs);
    return songs;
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
