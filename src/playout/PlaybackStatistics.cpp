/*
 * Computes the play statistics in one pass over the history, followed by ranking. The pass counts
 * plays per artist, per title and per hour, keeps a separate artist count for the latest entries
 * and remembers the longest title. The counts are then cut to short sorted lists, from which both
 * the winners and the top lists are taken, so a winner always matches the first row of its list.
 * The latest entries are copied last, each under a new id.
 */
#include "playout/PlaybackStatistics.h"

#include "platform/foundation/TextFolding.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace kestovane {

namespace {

constexpr int kRecentArtistWindow = 25;
constexpr int kTopListLength = 6;

const QString kSongType = QStringLiteral("song");
const QString kImagingType = QStringLiteral("imaging");

// Composition makes a letter followed by a combining accent equal to its single-character form, so
// both spellings count under one key.
QString composedKey(const QString& text)
{
    return text.trimmed().normalized(QString::NormalizationForm_C);
}

// Missing and blank artists share one key, which an artist stored as "Unknown" joins as well.
QString artistKey(const PlayHistoryEntry& entry)
{
    const QString key = composedKey(entry.artist.value_or(QStringLiteral("Unknown")));
    return key.isEmpty() ? QStringLiteral("Unknown") : key;
}

// Code-point order: UTF-16 unit order would put characters above U+E000 after those outside the
// basic plane. Only the first unit that differs decides, and there moving the surrogates above
// U+E000...U+FFFF gives code-point order without decoding either text.
char32_t inCodePointOrder(char16_t unit)
{
    // U+E000 becomes 0xD800 and U+FFFF becomes 0xF7FF, while the first surrogate, 0xD800, becomes
    // 0xF800, just above them. No two units end up on the same value.
    if (unit >= 0xE000) {
        return unit - 0x800;
    }
    if (unit >= 0xD800) {
        return unit + 0x2000;
    }
    return unit;
}

bool codePointLess(const QString& a, const QString& b)
{
    const qsizetype shared = std::min(a.size(), b.size());
    const QChar* left = a.constData();
    const QChar* right = b.constData();
    for (qsizetype index = 0; index < shared; ++index) {
        if (left[index] != right[index]) {
            return inCodePointOrder(left[index].unicode()) < inCodePointOrder(right[index].unicode());
        }
    }
    // One text is the beginning of the other here, so the shorter comes first; equal texts give
    // false, as a strict ordering for sorting requires.
    return a.size() < b.size();
}

using Counts = QHash<QString, int>;

struct KeyCount {
    QString key;
    int count = 0;
};

// The six most played, most played first; equal counts in code-point order of the key. A long
// history holds tens of thousands of keys, of which only the first few are ever shown.
QList<KeyCount> ranked(const Counts& counts)
{
    QList<KeyCount> list;
    list.reserve(counts.size());
    // The hash yields its keys in no fixed order, so the comparison of keys below is what makes
    // the result repeatable when counts are equal.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        list.append({it.key(), it.value()});
    }
    // Bounded by the list size, since the sort must not be given a middle position past the end.
    const qsizetype kept = std::min<qsizetype>(kTopListLength, list.size());
    std::partial_sort(list.begin(), list.begin() + kept, list.end(), [](const KeyCount& a, const KeyCount& b) {
        return a.count != b.count ? a.count > b.count : codePointLess(a.key, b.key);
    });
    list.resize(kept);
    return list;
}

std::optional<ArtistPlayCount> artistWinner(const QList<KeyCount>& ranking)
{
    if (ranking.isEmpty()) {
        return std::nullopt;
    }
    return ArtistPlayCount{ranking.first().key, ranking.first().count};
}

QList<ArtistPlayCount> topArtistsOf(const QList<KeyCount>& ranking)
{
    QList<ArtistPlayCount> top;
    for (const KeyCount& entry : ranking.first(std::min<qsizetype>(ranking.size(), kTopListLength))) {
        top.append({entry.key, entry.count});
    }
    return top;
}

QList<SongPlayCount> topSongsOf(const QList<KeyCount>& ranking)
{
    QList<SongPlayCount> top;
    for (const KeyCount& entry : ranking.first(std::min<qsizetype>(ranking.size(), kTopListLength))) {
        top.append({entry.key, entry.count});
    }
    return top;
}

QList<HourlyPlayCount> hourList(const std::array<int, 24>& hours)
{
    QList<HourlyPlayCount> list;
    for (int hour = 0; hour < 24; ++hour) {
        list.append({hour, hours[hour]});
    }
    return list;
}

std::optional<QString> labelOfBusiestHour(const std::array<int, 24>& hours)
{
    const auto busiest = std::max_element(hours.cbegin(), hours.cend()); // the earliest of equals
    // The highest count is 0 only when no hour has a play, and then there is no busiest hour to
    // name.
    if (*busiest == 0) {
        return std::nullopt;
    }
    const int hour = int(busiest - hours.cbegin());
    // The modulo wraps the last hour of the day: 23 gives "23:00-00:00".
    return QString::asprintf("%02d:00-%02d:00", hour, (hour + 1) % 24);
}

RecentPlayedItem recentItemOf(const PlayHistoryEntry& entry)
{
    return {QUuid::createUuid(), entry.date, entry.url, entry.title, entry.artist, entry.albumName, entry.albumArt,
        entry.albumArtPath, entry.itemType, entry.isVoiceTrack.value_or(false)};
}

} // namespace

const PlaybackStatisticsSnapshot& PlaybackStatisticsSnapshot::empty()
{
    static const PlaybackStatisticsSnapshot snapshot = [] {
        PlaybackStatisticsSnapshot value;
        // The empty braces make an array of 24 zeros, so a chart of the hours still gets its full
        // set of rows.
        value.hourlyActivity = hourList({});
        return value;
    }();
    return snapshot;
}

PlaybackStatisticsSnapshot PlaybackStatisticsSnapshot::compute(const QList<PlayHistoryEntry>& history, int recentLimit)
{
    Counts artistCounts;
    Counts titleCounts;
    Counts recentArtistCounts;
    std::array<int, 24> hours{};
    int songs = 0;
    int imaging = 0;
    std::optional<QString> longestTitle;
    // Starts below any real length, so that even an empty title can become the longest.
    int longestLength = -1;

    // The window counts entries of any type, not songs: with 100 entries it starts at index 75,
    // and imaging among the last 25 leaves fewer songs to compare.
    const qsizetype recentArtistStart = std::max<qsizetype>(0, history.size() - kRecentArtistWindow);
    for (qsizetype index = 0; index < history.size(); ++index) {
        const PlayHistoryEntry& entry = history[index];
        // Counted ahead of the type checks, so the hourly activity covers imaging and unknown
        // types as well as songs.
        ++hours[entry.date.toLocalTime().time().hour()];
        if (entry.itemType == kImagingType) {
            ++imaging;
            continue;
        }
        // An entry of any other type still counts in the total and its hour, so the two shares can
        // add up to less than 1.
        if (entry.itemType != kSongType) {
            continue;
        }
        ++songs;
        const QString artist = artistKey(entry);
        ++artistCounts[artist];
        if (index >= recentArtistStart) {
            ++recentArtistCounts[artist];
        }
        // A song with a blank title counts as a song and for its artist, but not among the titles.
        if (const QString title = composedKey(entry.title); !title.isEmpty()) {
            ++titleCounts[title];
        }
        // A title never has more characters than UTF-16 units, so one no longer in units than the
        // longest so far in characters cannot beat it and need not be counted.
        if (entry.title.size() <= longestLength) {
            continue;
        }
        // Only a strictly longer title replaces the current one, so the oldest of equally long
        // titles stays.
        if (const int length = graphemeCount(entry.title); length > longestLength) {
            longestLength = length;
            longestTitle = entry.title;
        }
    }

    PlaybackStatisticsSnapshot snapshot;
    const int total = int(history.size());
    snapshot.totalItemsPlayed = total;
    snapshot.totalSongsPlayed = songs;
    snapshot.totalImagingPlayed = imaging;
    snapshot.uniqueArtistsPlayed = int(artistCounts.size());
    snapshot.uniqueSongsPlayed = int(titleCounts.size());
    snapshot.songShare = total > 0 ? double(songs) / total : 0.0;
    snapshot.imagingShare = total > 0 ? double(imaging) / total : 0.0;
    snapshot.longestSongTitle = longestTitle;
    snapshot.busiestHourLabel = labelOfBusiestHour(hours);

    const QList<KeyCount> artistRanking = ranked(artistCounts);
    const QList<KeyCount> titleRanking = ranked(titleCounts);
    snapshot.recentArtistChampion = artistWinner(ranked(recentArtistCounts));
    snapshot.mostPlayedArtist = artistWinner(artistRanking);
    if (!titleRanking.isEmpty()) {
        snapshot.mostPlayedSong = SongPlayCount{titleRanking.first().key, titleRanking.first().count};
    }
    snapshot.topArtists = topArtistsOf(artistRanking);
    snapshot.topSongs = topSongsOf(titleRanking);
    snapshot.hourlyActivity = hourList(hours);

    // A limit of 0 or less still asks for one entry, but never more than exist. With 10 entries
    // and a limit of 3 the loop takes indexes 9, 8 and 7; with no history it starts at -1, below
    // its bound of 0, and does not run.
    const qsizetype wanted = std::min<qsizetype>(std::max(recentLimit, 1), history.size());
    snapshot.recentItems.reserve(wanted);
    for (qsizetype index = history.size() - 1; index >= history.size() - wanted; --index) {
        snapshot.recentItems.append(recentItemOf(history[index]));
    }
    return snapshot;
}

} // namespace kestovane
