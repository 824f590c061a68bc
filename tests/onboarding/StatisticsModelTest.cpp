// What the statistics sheet derives from one snapshot of the play history: the rotation balance,
// the badge and caption, the split, the busy hour, the eight figures and the three notes.

#include "StatisticsHistories.h"
#include "TestHome.h"

#include "statistics/StatisticsModel.h"

#include <cmath>
#include <limits>

namespace kestovane::test {
namespace {

// Builds play histories by hand, reduces them with PlaybackStatisticsSnapshot::compute, wraps the
// snapshot in a StatisticsModel and compares the texts, colours and widths derived from it.
// Histories run from oldest to newest, and that order matters: the streak and the caption look at
// the newest plays, while the split and the totals count the whole history. The expected values
// are written out in tables, so a moved threshold or a changed rounding shows as one failing row.
class StatisticsModelTest : public KestovaneTest {};

struct SummaryCase {
    const char* name;
    QList<PlayHistoryEntry> history;
    QString label;
    NamedColor color;
    // Songs, then imaging. The two halves are rounded separately, so they need not add up to 100:
    // one song in eight is 12.5% and 87.5%, shown as 13% and 88%.
    QString split;
    // 220 times the song share, with 12 as the least width. One song in eight gives 220 * 0.125 =
    // 27.5; a history without songs gives 12.
    double fill;
    // Five songs in a row are enough for the streak wording; four still name the top artist and a
    // count. The streak is counted inside the recent limit, so 100 songs read as 80.
    QString streak;
    // The sample here is shorter than the streak's: the newest 25 plays. Of 100 songs by four
    // artists these are songs 75 to 99, where Artist 3 has seven (75, 79, ... 99) and the others
    // six.
    QString caption;
};

// The rows close in on the badge's limits from both sides: 82% songs is still Balanced but five of
// six (83.3%) is Music Led, and 57% is Balanced but 40% is Imaging Led.
TEST_F(StatisticsModelTest, TheSummaryFollowsTheBalanceOfTheHistory)
{
    // Shared by the empty and the imaging-only rows: the caption depends on songs, so plays of
    // imaging alone do not change it.
    const QString none = QStringLiteral("Play more items to build a usable history sample.");
    const SummaryCase cases[] = {
        {"empty", {}, "No Data", NamedColor::secondaryLabel, "0% / 0%", 12, "Recent history", none},
        {"100 songs", songs(100, 4), "Music Led", NamedColor::green, "100% / 0%", 220, "80 songs in a row",
            "Artist 3 has 7 plays in the latest sample."},
        {"82 songs, 18 imaging", imagingThenSongs(18, 82), "Balanced", NamedColor::blue, "82% / 18%", 220 * 0.82,
            "80 songs in a row", "Artist 0 has 25 plays in the latest sample."},
        {"70 songs, 30 imaging: songs have the larger share", imagingThenSongs(30, 70), "Balanced", NamedColor::blue, "70% / 30%", 154,
            "70 songs in a row", "Artist 0 has 25 plays in the latest sample."},
        {"57 songs, 43 imaging", imagingThenSongs(43, 57), "Balanced", NamedColor::blue, "57% / 43%", 220 * 0.57,
            "57 songs in a row", "Artist 0 has 25 plays in the latest sample."},
        {"40 songs, 60 imaging", imagingThenSongs(60, 40), "Imaging Led", NamedColor::orange, "40% / 60%", 88,
            "40 songs in a row", "Artist 0 has 25 plays in the latest sample."},
        {"1 song, 7 imaging", imagingThenSongs(7, 1), "Imaging Led", NamedColor::orange, "13% / 88%", 27.5,
            "Artist 0: 1 recent", "Artist 0 is the top recent artist."},
        {"four songs after imaging", imagingThenSongs(1, 4), "Balanced", NamedColor::blue, "80% / 20%", 176,
            "Artist 0: 4 recent", "Artist 0 has 4 plays in the latest sample."},
        {"imaging only", imagingThenSongs(3, 0), "Imaging Led", NamedColor::orange, "0% / 100%", 12, "Recent history",
            none},
        {"five songs", imagingThenSongs(1, 5), "Music Led", NamedColor::green, "83% / 17%", 220 * 5.0 / 6,
            "5 songs in a row", "Artist 0 has 5 plays in the latest sample."},
        {"champion with 2 plays", {song("A", "Zed"), song("B", "Zed"), song("C", "Amy"), imaging("ID")}, "Balanced",
            NamedColor::blue, "75% / 25%", 165, "Zed: 2 recent", "Zed is the top recent artist."},
        {"champion with 3 plays", {song("A", "Zed"), song("B", "Zed"), song("C", "Zed"), imaging("ID")}, "Balanced",
            NamedColor::blue, "75% / 25%", 165, "Zed: 3 recent", "Zed has 3 plays in the latest sample."},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit goes to compute, not to the model; the rows that expect 80 songs in a row hold
        // only with this limit.
        const StatisticsModel model(PlaybackStatisticsSnapshot::compute(c.history, StatisticsModel::kRecentLimit));
        EXPECT_EQ(model.rotationLabel(), c.label);
        EXPECT_EQ(model.rotationColor(), c.color);
        EXPECT_EQ(model.splitText(), c.split);
        EXPECT_DOUBLE_EQ(model.splitFillWidth(), c.fill);
        EXPECT_EQ(model.streakText(), c.streak);
        EXPECT_EQ(model.recentArtistCaption(), c.caption);
    }
}

// Keeps the card order, so one list comparison checks both the values and their places.
QStringList cardValues(const StatisticsModel& model)
{
    QStringList values;
    for (const StatisticsModel::StatCard& card : model.statCards()) {
        values.append(card.value);
    }
    return values;
}

TEST_F(StatisticsModelTest, TheFiguresAndTheBusyHourFillTheCards)
{
    // A default-built model must equal one made from the empty snapshot: counts read 0, and
    // figures that need at least one play read "--".
    const StatisticsModel empty;
    EXPECT_EQ(empty.snapshot(), PlaybackStatisticsSnapshot::empty());
    EXPECT_EQ(cardValues(empty), (QStringList{"0", "0", "0", "0", "0", "--", "--", "--"}));
    EXPECT_EQ(empty.busyHourText(), QStringLiteral("--"));
    EXPECT_EQ(empty.loggedPlaysText(), QStringLiteral("0 logged plays"));
    // With no plays the peak is 1 rather than 0, which keeps it usable as a divisor.
    EXPECT_EQ(empty.peakHourlyCount(), 1);

    QList<PlayHistoryEntry> history = songs(1200, 7, 9); // the engine keeps 500; the count shows no grouping
    history.append(song("Late", "Artist 6", 23));
    history.append(imaging("ID", 23));
    const StatisticsModel busy(PlaybackStatisticsSnapshot::compute(history, StatisticsModel::kRecentLimit));
    // 1200 songs over 7 artists give artists 0 to 2 172 plays and the others 171; "Late" lifts
    // Artist 6 to 172 as well, so the top stays 172 and the artist count 7. Hour 9 holds 1200
    // plays against 2 in hour 23.
    EXPECT_EQ(cardValues(busy), (QStringList{"1202", "1201", "1", "7", "1201", "09:00-10:00", "172", "1"}));
    EXPECT_EQ(busy.loggedPlaysText(), QStringLiteral("1202 logged plays"));
    EXPECT_EQ(busy.peakHourlyCount(), 1200);

    const QList<StatisticsModel::StatCard> cards = busy.statCards();
    const QStringList titles{"Total Played", "Songs", "Imaging", "Artists", "Unique Songs", "Busy Hour",
        "Top Artist Plays", "Top Song Plays"};
    const NamedColor colors[] = {NamedColor::blue, NamedColor::green, NamedColor::orange, NamedColor::pink,
        NamedColor::purple, NamedColor::teal, NamedColor::indigo, NamedColor::red};
    // Must stop the test on failure, because the loop below indexes eight cards.
    ASSERT_EQ(cards.size(), 8);
    for (int index = 0; index < 8; ++index) {
        EXPECT_EQ(cards[index].title, titles[index]);
        EXPECT_EQ(cards[index].color, colors[index]) << index;
    }
}

TEST_F(StatisticsModelTest, PercentagesRoundHalvesAwayFromZeroAndIgnoreWhatIsNotAShare)
{
    struct Case {
        double share;
        int percent;
    };
    // 0.125 and 0.005 tell the rounding rules apart: 12.5 and 0.5 would become 12 and 0 if halves
    // went to the even number.
    const Case cases[] = {{0, 0}, {0.125, 13}, {0.875, 88}, {0.004, 0}, {0.005, 1}, {1, 100},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(StatisticsModel::percent(c.share), c.percent) << c.share;
    }

    // A share that is not a number must not fill the whole bar as if the day were all songs.
    PlaybackStatisticsSnapshot broken = PlaybackStatisticsSnapshot::empty();
    // One counted play, so the widths below answer to the share and not to an empty history.
    broken.totalItemsPlayed = 1;
    broken.songShare = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(StatisticsModel(broken).splitFillWidth(), 12);
    // Unclamped this would be a width of -110, and the 1.5 below a width of 330.
    broken.songShare = -0.5;
    EXPECT_DOUBLE_EQ(StatisticsModel(broken).splitFillWidth(), 12);
    broken.songShare = 1.5;
    EXPECT_DOUBLE_EQ(StatisticsModel(broken).splitFillWidth(), 220);
}

struct NotesCase {
    const char* name;
    QList<PlayHistoryEntry> history;
    QStringList sentences;
};

// The notes come in a fixed order: artists, imaging share, most played song. Seven of 25 is
// exactly 28% and still reads as below; eight of 25 is 32% and reads as above. Missing, empty and
// blank artists count together as one artist, and the two plays of "A" among them as one song.
TEST_F(StatisticsModelTest, TheNotesFollowTheirThreeRules)
{
    const QString noArtists = QStringLiteral("Artist counts appear after songs play.");
    const QString below = QStringLiteral("Imaging is below 28% of logged items.");
    const QString above = QStringLiteral("Imaging is above 28% of logged items.");
    const QString noRepeats = QStringLiteral("Repeat counts appear after a song plays more than once.");
    const NotesCase cases[] = {
        {"empty", {}, {noArtists, below, noRepeats}},
        {"imaging only", imagingThenSongs(4, 0), {noArtists, above, noRepeats}},
        {"7 of 25 imaging", imagingThenSongs(7, 18), {"1 artists across 18 song plays.", below, "Song 0: 1 plays."}},
        {"8 of 25 imaging", imagingThenSongs(8, 17), {"1 artists across 17 song plays.", above, "Song 0: 1 plays."}},
        {"one song with an artist", {song("Halo", "Beyonce")}, {"1 artists across 1 song plays.", below, "Halo: 1 plays."}},
        {"songs without an artist", {song("A", std::nullopt), song("B", QString()), song("A", QStringLiteral("  "))},
            {"1 artists across 3 song plays.", below, "A: 2 plays."}},
    };
    for (const NotesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<StatisticsModel::Note> notes
            = StatisticsModel(PlaybackStatisticsSnapshot::compute(c.history, StatisticsModel::kRecentLimit)).notes();
        // Guards the indexing that follows.
        ASSERT_EQ(notes.size(), 3);
        EXPECT_EQ(notes[0].symbol, QStringLiteral("person.2.wave.2.fill"));
        EXPECT_EQ(notes[1].symbol, QStringLiteral("sparkles"));
        EXPECT_EQ(notes[2].symbol, QStringLiteral("flame.fill"));
        for (int index = 0; index < 3; ++index) {
            EXPECT_EQ(notes[index].sentence, c.sentences[index]) << index;
        }
    }
}

} // namespace
} // namespace kestovane::test
