#include "library/LibrarySongIndex.h"

#include "library/Song.h"
#include "platform/foundation/HugePages.h"
#include "platform/foundation/ParallelChunks.h"
#include "platform/foundation/ParallelStableSort.h"
#include "platform/foundation/TextFolding.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <vector>

namespace kestovane {
namespace {

const QChar kUnitSeparator(0x1F);

// Languages whose lower-casing of ASCII letters differs from plain ASCII (dotted and dotless i).
bool localeLowersAsciiPlainly()
{
    static const bool plain = [] {
        const QLocale::Language language = QLocale().language();
        return language != QLocale::Turkish && language != QLocale::Azerbaijani && language != QLocale::Lithuanian;
    }();
    return plain;
}

// Plain ASCII text folds to its ASCII lower case; this spares the full Unicode folding for most
// tags of a large library. Returns nothing for any other text.
std::optional<QString> foldedAsciiKey(const QString& text)
{
    QString result(text.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80) {
            return std::nullopt;
        }
        *out++ = QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit);
    }
    return result.trimmed();
}

// Compares folded keys by Unicode scalar value. Keys are in composed form (the folding composes
// them), so canonically equivalent keys are equal here too.
int compareKeys(QStringView a, QStringView b)
{
    const qsizetype length = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y) {
            continue;
        }
        // A surrogate (above U+FFFF) outranks every unit of the basic plane.
        const bool xSurrogate = QChar::isSurrogate(x);
        const bool ySurrogate = QChar::isSurrogate(y);
        if (xSurrogate != ySurrogate) {
            return xSurrogate ? 1 : -1;
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QStringView primaryKey(const LibrarySongIndex& record, LibrarySortOption option)
{
    switch (option) {
    case LibrarySortOption::artist:
        return record.artistKey;
    case LibrarySortOption::album:
        return record.albumKey;
    case LibrarySortOption::genre:
        return record.genreKey;
    case LibrarySortOption::title:
    case LibrarySortOption::duration:
        break;
    }
    return record.titleKey();
}

std::size_t orderSlot(LibrarySortOption option, bool ascending)
{
    return static_cast<std::size_t>(option) * 2 + (ascending ? 0 : 1);
}

} // namespace

QString foldedLibraryKey(const QString& text)
{
    if (localeLowersAsciiPlainly()) {
        if (auto ascii = foldedAsciiKey(text)) {
            return *ascii;
        }
    }
    return foldedTrimmedText(text).toLower();
}

namespace {

// Folded keys of texts that repeat from song to song (artists, albums, genres, folders), each
// folded once and then shared: a large library's index then holds one copy of each.
//
// Songs read from the song cache share the storage of their repeated texts, so a text is first
// looked for by where it is stored: that costs no hashing of the text, which at tens of thousands
// of songs was much of the index's time.
class SharedKeys {
public:
    QString of(const QString& text)
    {
        Recent& recent = m_recent[slotOf(text)];
        if (!text.isEmpty() && recent.text.constData() == text.constData() && recent.text.size() == text.size()) {
            return recent.key;
        }
        auto known = m_keys.constFind(text);
        if (known == m_keys.constEnd()) {
            known = m_keys.insert(text, foldedLibraryKey(text));
        }
        recent = {text, *known}; // holding the text keeps its storage from being reused
        return *known;
    }

private:
    struct Recent {
        QString text;
        QString key;
    };
    static constexpr std::size_t kRecentSlots = 64;

    static std::size_t slotOf(const QString& text)
    {
        return (reinterpret_cast<std::uintptr_t>(text.constData()) >> 4) % kRecentSlots;
    }

    QHash<QString, QString> m_keys;
    std::array<Recent, kRecentSlots> m_recent;
};

LibrarySongIndex makeIndex(const Song& song, const QString& genreTitle, SharedKeys& shared)
{
    LibrarySongIndex record;
    record.id = song.id;
    record.artistKey = shared.of(song.artist);
    const QString titleKey = foldedLibraryKey(song.title);
    record.albumKey = shared.of(song.albumName.value_or(QString()));
    record.genreKey = shared.of(song.genre.value_or(QString()));
    record.normalizedGenre = genreTitle;
    const double duration = song.durationSeconds.value_or(0.0);
    record.durationSeconds = duration >= 0 && std::isfinite(duration) ? duration : 0.0;
    const QString& bucketKey = shared.of(song.customBucket.value_or(QString()));
    if (!bucketKey.isEmpty()) {
        record.customBucketKey = bucketKey;
    }
    record.importedAt = song.importedAt;
    record.genreTitleKey = shared.of(record.normalizedGenre);
    record.searchBlob = QStringList{titleKey, record.artistKey, record.albumKey, record.genreKey, record.genreTitleKey}.join(
        kUnitSeparator);
    record.titleKeyLength = titleKey.size();
    return record;
}

} // namespace

LibrarySongIndex makeLibrarySongIndex(const Song& song)
{
    SharedKeys keys;
    return makeIndex(song, song.genreCategoryTitle(), keys);
}

QList<LibrarySongIndex> makeLibrarySongIndexes(const QList<Song>& songs, QThreadPool* pool)
{
    constexpr qsizetype kSongsPerChunk = 4096;
    QList<LibrarySongIndex> records;
    records.reserve(songs.size());
    adviseHugePages(records.constData(), std::size_t(songs.size()) * sizeof(LibrarySongIndex));
    records.resize(songs.size());
    LibrarySongIndex* out = records.data();
    forEachChunkInParallel(songs.size(), kSongsPerChunk, [&songs, out](qsizetype first, qsizetype end) {
        // A library holds few genres, and working out a genre's category folds its text in full:
        // each genre is classified once per chunk.
        QHash<QString, QString> genreTitles;
        SharedKeys keys;
        for (qsizetype i = first; i < end; ++i) {
            const Song& song = songs.at(i);
            const QString genre = song.genre.value_or(QString());
            auto title = genreTitles.constFind(genre);
            if (title == genreTitles.constEnd()) {
                title = genreTitles.insert(genre, song.genreCategoryTitle());
            }
            out[i] = makeIndex(song, *title, keys);
        }
    }, pool);
    return records;
}

bool libraryIndexPrecedes(const LibrarySongIndex& lhs, const LibrarySongIndex& rhs, LibrarySortOption option,
    bool ascending)
{
    if (option == LibrarySortOption::duration && lhs.durationSeconds != rhs.durationSeconds) {
        return ascending ? lhs.durationSeconds < rhs.durationSeconds : rhs.durationSeconds < lhs.durationSeconds;
    }
    int order = compareKeys(primaryKey(lhs, option), primaryKey(rhs, option));
    if (order == 0) {
        order = compareKeys(lhs.titleKey(), rhs.titleKey());
    }
    return ascending ? order < 0 : order > 0;
}

LibrarySongIndexSnapshot::LibrarySongIndexSnapshot(QList<LibrarySongIndex> records)
    : m_records(std::move(records))
{
}

const std::vector<int>& LibrarySongIndexSnapshot::order(LibrarySortOption option, bool ascending) const
{
    const std::size_t slot = orderSlot(option, ascending);
    std::call_once(m_orderOnce[slot], [&] {
        std::vector<int> positions(static_cast<std::size_t>(m_records.size()));
        for (std::size_t i = 0; i < positions.size(); ++i) {
            positions[i] = static_cast<int>(i);
        }
        parallelStableSort(positions, [&](int a, int b) {
            return libraryIndexPrecedes(m_records.at(a), m_records.at(b), option, ascending);
        });
        m_orders[slot] = std::move(positions);
    });
    return m_orders[slot];
}

} // namespace kestovane
