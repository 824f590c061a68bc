/*
 * Checks how a list of plays is reduced to one statistics snapshot: totals and shares, winners and
 * top lists, activity by hour and the newest plays. The helpers build history entries, with song()
 * and imaging() both going through play(), and most tests hand such a list straight to
 * PlaybackStatisticsSnapshot::compute without an engine. The list runs from oldest to newest, and
 * that order matters for the recent champion, the recent items and ties between longest titles.
 * The second argument of compute limits the recent items only; 80 is more than any history whose
 * recent items are checked.
 */
#include "TestHome.h"

#include "playout/PlaybackStatistics.h"
#include "playout/PlayoutEngine.h"

#include <QSet>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// A play at a local time of day on one winter day (no daylight-saving change near it).
QDateTime at(int hour, int minute = 0)
{
    // Without a zone the time is local, so at(9, 10) falls in the nine o'clock hour wherever the
    // test runs.
    return QDateTime(QDate(2026, 1, 14), QTime(hour, minute));
}

// Entries without a date share noon, so tests that do not look at hours can leave it out.
PlayHistoryEntry play(const QString& itemType, const QString& title, std::optional<QString> artist = std::nullopt,
    QDateTime date = at(12))
{
    PlayHistoryEntry entry;
    entry.date = date;
    entry.url = QUrl::fromLocalFile("/music/" + title + ".mp3");
    entry.title = title;
    entry.artist = artist;
    entry.itemType = itemType;
    return entry;
}

PlayHistoryEntry song(const QString& title, std::optional<QString> artist = std::nullopt, QDateTime date = at(12))
{
    return play(QStringLiteral("song"), title, artist, date);
}

PlayHistoryEntry imaging(const QString& title, QDateTime date = at(12))
{
    return play(QStringLiteral("imaging"), title, std::nullopt, date);
}

// The copies are alike in each field, date included, so they count as separate plays of one title
// in one hour.
QList<PlayHistoryEntry> repeated(const PlayHistoryEntry& entry, int count)
{
    return QList<PlayHistoryEntry>(count, entry);
}

class PlaybackStatisticsTest : public KestovaneTest {};

} // namespace

TEST_F(PlaybackStatisticsTest, AnEmptyHistoryGivesTheEmptySnapshot)
{
    const PlaybackStatisticsSnapshot& empty = PlaybackStatisticsSnapshot::empty();
    // The hourly list has all 24 hours even without plays, so a reader can index it by hour.
    ASSERT_EQ(empty.hourlyActivity.size(), 24);
    for (int hour = 0; hour < 24; ++hour) {
        EXPECT_EQ(empty.hourlyActivity[hour], (HourlyPlayCount{hour, 0}));
    }
    EXPECT_FALSE(empty.busiestHourLabel);
    EXPECT_FALSE(empty.longestSongTitle);
    EXPECT_FALSE(empty.mostPlayedArtist);

    PlayoutEngine engine;
    // Compares whole snapshots, so a new field needs the same value in empty() as compute gives
    // for no plays.
    EXPECT_EQ(PlaybackStatisticsSnapshot::compute(engine.playHistory(), 80), empty);
}

TEST_F(PlaybackStatisticsTest, KeysTrimComposeAndKeepLetterCase)
{
    // Three "Hello" plays have no usable artist name and fall under "Unknown". Adele also reaches
    // three: "Skyfall" once its spaces are trimmed, "Rumour" and the blank title. The two
    // spellings of the accent make one artist, while "ABBA" and "Abba" stay two.
    const QList<PlayHistoryEntry> history{
        song("Hello", std::nullopt),
        song("Hello", QString()),
        song("Hello", QStringLiteral("   ")),
        song("Skyfall", QStringLiteral(" Adele ")),
        song("Rumour", QStringLiteral("Adele")),
        song("Halo", QStringLiteral("Beyonc\u00e9")),
        song("Halo ", QStringLiteral("Beyonce\u0301")), // decomposed accent, trailing space
        song("SOS", QStringLiteral("ABBA")),
        song("Waterloo", QStringLiteral("Abba")),
        song("          ", QStringLiteral("Adele")), // blank title: a song, but no title
        imaging("Station ID"),
        play(QStringLiteral("voiceTrack"), "Link"),
    };

    const PlaybackStatisticsSnapshot stats = PlaybackStatisticsSnapshot::compute(history, 80);

    // Ten songs, one imaging and one voice track. The voice track counts in the total alone, so
    // the two shares add up to 11/12.
    EXPECT_EQ(stats.totalItemsPlayed, 12);
    EXPECT_EQ(stats.totalSongsPlayed, 10);
    EXPECT_EQ(stats.totalImagingPlayed, 1);
    // Unknown, Adele, Beyoncé, ABBA, Abba.
    EXPECT_EQ(stats.uniqueArtistsPlayed, 5);
    // Hello, Skyfall, Rumour, Halo, SOS, Waterloo.
    EXPECT_EQ(stats.uniqueSongsPlayed, 6);
    EXPECT_DOUBLE_EQ(stats.songShare, 10.0 / 12.0);
    EXPECT_DOUBLE_EQ(stats.imagingShare, 1.0 / 12.0);
    EXPECT_LT(stats.songShare + stats.imagingShare, 1.0);

    // Equal counts are ordered by name: "Adele" before "Unknown", and "ABBA" before "Abba" because
    // capital B has the lower code.
    const QList<ArtistPlayCount> expectedArtists{
        {"Adele", 3}, {"Unknown", 3}, {"Beyonc\u00e9", 2}, {"ABBA", 1}, {"Abba", 1}};
    EXPECT_EQ(stats.topArtists, expectedArtists);
    EXPECT_EQ(stats.mostPlayedSong, (SongPlayCount{"Hello", 3}));
    EXPECT_EQ(stats.topSongs.at(1), (SongPlayCount{"Halo", 2}));
    // The blank title is the longest one, as stored.
    EXPECT_EQ(stats.longestSongTitle, QStringLiteral("          "));
}

TEST_F(PlaybackStatisticsTest, WinnersAndTopListsBreakTiesInCodePointOrder)
{
    // The artists are added in the reverse of the expected order. Capitals sort before small
    // letters, so "abba" comes last of the three; ignoring case would put it first.
    QList<PlayHistoryEntry> history;
    for (const char* artist : {"abba", "Zed", "Mika"}) {
        history += repeated(song(QStringLiteral("Song by ") + artist, QString::fromUtf8(artist)), 4);
    }
    for (const char* artist : {"Four", "Five", "Six", "Seven"}) {
        history += song(QStringLiteral("One by ") + artist, QString::fromUtf8(artist));
    }

    const PlaybackStatisticsSnapshot stats = PlaybackStatisticsSnapshot::compute(history, 80);

    EXPECT_EQ(stats.mostPlayedArtist, (ArtistPlayCount{"Mika", 4}));
    // Seven artists are in the history but the list holds six. "Six" sorts last among those with
    // one play and is dropped.
    const QList<ArtistPlayCount> expected{{"Mika", 4}, {"Zed", 4}, {"abba", 4}, {"Five", 1}, {"Four", 1}, {"Seven", 1}};
    EXPECT_EQ(stats.topArtists, expected);
    EXPECT_EQ(stats.topSongs.size(), 6);
    EXPECT_EQ(stats.mostPlayedSong, (SongPlayCount{"Song by Mika", 4}));

    // A character beyond the basic plane comes after U+E000...U+FFFF, though its first UTF-16
    // unit is lower.
    const QString fullwidth(QChar(0xFF21));
    const QString note = QString::fromUcs4(U"\U0001F3B5", 1);
    // The note is U+1F3B5, stored as two units of which the first is D83C. Compared unit by unit
    // it would come before FF21; by code point it comes after. It is also first in the history, so
    // the order cannot come from there.
    const PlaybackStatisticsSnapshot wide = PlaybackStatisticsSnapshot::compute({song("1", note), song("2", fullwidth)}, 80);
    EXPECT_EQ(wide.topArtists, (QList<ArtistPlayCount>{{fullwidth, 1}, {note, 1}}));
}

TEST_F(PlaybackStatisticsTest, BusiestHourIsTheEarliestOfTheFullestHours)
{
    // In the tie, hours 22 and 8 have two plays each; 8 wins although a play at 22 comes first in
    // the list.
    const struct {
        const char* name;
        QList<PlayHistoryEntry> history;
        std::optional<QString> label;
    } cases[] = {
        {"two plays in one hour", {song("a", "x", at(9, 10)), song("b", "x", at(9, 50)), song("c", "x", at(14))},
            "09:00-10:00"},
        {"a tie goes to the earlier hour",
            {song("a", "x", at(22)), song("b", "x", at(8)), song("c", "x", at(22, 30)), song("d", "x", at(8, 5))},
            "08:00-09:00"},
        {"the last hour wraps to midnight", {song("a", "x", at(23, 59))}, "23:00-00:00"},
        {"imaging counts", {imaging("id", at(6, 30))}, "06:00-07:00"},
        {"no plays", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const PlaybackStatisticsSnapshot stats = PlaybackStatisticsSnapshot::compute(c.history, 80);
        EXPECT_EQ(stats.busiestHourLabel, c.label) << c.name;
        // The hourly counts must add up to the history size: each play lands in one hour, whatever
        // its type.
        int counted = 0;
        for (const HourlyPlayCount& hour : stats.hourlyActivity) {
            counted += hour.count;
        }
        EXPECT_EQ(counted, c.history.size()) << c.name;
    }
}

// Without songs the winners are absent rather than present with a count of zero, while the hourly
// figures still include imaging.
TEST_F(PlaybackStatisticsTest, ImagingOnlyHistoryHasNoSongFigures)
{
    const PlaybackStatisticsSnapshot stats = PlaybackStatisticsSnapshot::compute(repeated(imaging("id", at(7)), 3), 80);
    EXPECT_EQ(stats.totalSongsPlayed, 0);
    EXPECT_EQ(stats.songShare, 0.0);
    EXPECT_EQ(stats.imagingShare, 1.0);
    EXPECT_FALSE(stats.mostPlayedArtist);
    EXPECT_FALSE(stats.mostPlayedSong);
    EXPECT_FALSE(stats.recentArtistChampion);
    EXPECT_FALSE(stats.longestSongTitle);
    EXPECT_EQ(stats.busiestHourLabel, QStringLiteral("07:00-08:00"));
    EXPECT_EQ(stats.hourlyActivity.at(7).count, 3);
}

TEST_F(PlaybackStatisticsTest, TheLastTwentyFivePlaysDecideTheRecentChampion)
{
    // The window covers the last 25 plays of any type. Of these 65 plays it holds 3 songs by
    // Newcomer and 22 imaging items, so the 40 older plays count only towards the overall winner.
    QList<PlayHistoryEntry> history = repeated(song("Old", "Veteran"), 40);
    history += repeated(song("New", "Newcomer"), 3);
    history += repeated(imaging("id"), 22);

    PlaybackStatisticsSnapshot stats = PlaybackStatisticsSnapshot::compute(history, 80);
    EXPECT_EQ(stats.mostPlayedArtist, (ArtistPlayCount{"Veteran", 40}));
    EXPECT_EQ(stats.recentArtistChampion, (ArtistPlayCount{"Newcomer", 3}));

    // Three more imaging items push the songs out: the window is now 25 imaging items and has no
    // champion.
    history += imaging("id");
    history += imaging("id");
    history += imaging("id");
    stats = PlaybackStatisticsSnapshot::compute(history, 80);
    EXPECT_FALSE(stats.recentArtistChampion);
}

TEST_F(PlaybackStatisticsTest, LongestTitleCountsVisibleCharactersAndKeepsTheOldestOfEqualLength)
{
    // Counted in code units the accented title would win with six; as three characters it loses to
    // four. "wxyz" only ties with the older "abcd", and the imaging title does not take part.
    const QList<PlayHistoryEntry> history{
        song("abcd"),
        song(QStringLiteral("e\u0301e\u0301e\u0301")), // three characters in six code units
        song("wxyz"),
        imaging("a much longer imaging title"),
    };
    EXPECT_EQ(PlaybackStatisticsSnapshot::compute(history, 80).longestSongTitle, QStringLiteral("abcd"));
}

TEST_F(PlaybackStatisticsTest, RecentItemsAreTheNewestPlaysUnderFreshIds)
{
    QList<PlayHistoryEntry> history;
    for (int i = 0; i < 30; ++i) {
        history += song(QString::number(i), "x", at(12, i));
    }
    // Only the newest entry has artwork, to show that it is carried over into the recent item.
    history.last().albumArt = QByteArray("art");

    // A limit below one still gives one item, the newest play.
    const struct {
        int limit;
        QStringList titles;
    } cases[] = {
        {0, {"29"}},
        {-4, {"29"}},
        {3, {"29", "28", "27"}},
    };
    for (const auto& c : cases) {
        QStringList titles;
        for (const RecentPlayedItem& item : PlaybackStatisticsSnapshot::compute(history, c.limit).recentItems) {
            titles += item.title;
        }
        EXPECT_EQ(titles, c.titles) << c.limit;
    }

    // A limit above the history size gives all 30 plays, newest first.
    const QList<RecentPlayedItem> all = PlaybackStatisticsSnapshot::compute(history, 80).recentItems;
    ASSERT_EQ(all.size(), 30);
    EXPECT_EQ(all.first().title, "29");
    EXPECT_EQ(all.first().albumArt, QByteArray("art"));
    EXPECT_EQ(all.first().date, at(12, 29));
    EXPECT_EQ(all.first().url, history.last().url);
    EXPECT_EQ(all.last().title, "0");

    QSet<QUuid> ids;
    for (const RecentPlayedItem& item : all) {
        ids.insert(item.id);
    }
    // This is play "29" again from a second snapshot. 30 + 1 = 31 different IDs shows that it got
    // a new one, so an ID cannot be used to find the same play in a later snapshot.
    ids.insert(PlaybackStatisticsSnapshot::compute(history, 1).recentItems.first().id);
    EXPECT_EQ(ids.size(), 31);
}

TEST_F(PlaybackStatisticsTest, TheEngineReadsItsPlayHistory)
{
    PlayoutEngine engine;
    engine.setPlayHistory({song("a", "x"), imaging("id")});
    const PlaybackStatisticsSnapshot stats = PlaybackStatisticsSnapshot::compute(engine.playHistory(), 80);
    EXPECT_EQ(stats.totalItemsPlayed, 2);
    EXPECT_EQ(stats.mostPlayedArtist, (ArtistPlayCount{"x", 1}));
}
