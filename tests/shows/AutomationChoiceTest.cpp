/*
 * Tests how automation picks what to add to the log: artist and title keys, length texts, the
 * rules that reject songs, imaging reuse, segue overlaps, playlist narrowing and the random draw.
 * Songs travel as a list plus a pool of indices into it, so a pool has meaning only beside its own
 * list. A choice is made in a fixed order: a rule state is built from settings, log, history and
 * the current time, the song keys are built over that state, and the chooser draws from what the
 * rules leave. The fixture shares a fixed time, segue points and a seeded random source between
 * the steps of a test.
 */
#include "AutomationFixtures.h"
#include "ShowsTestSupport.h"

#include "shows/AutomationCandidateChoice.h"
#include "shows/AutomationMatchKeys.h"
#include "shows/AutomationPlaylistMatching.h"
#include "shows/AutomationRuleState.h"
#include "shows/AutomationSongKeys.h"
#include "shows/TimecodeText.h"

#include <climits>
#include <map>

using namespace kestovane;
using namespace kestovane::test;
using namespace kestovane::PlayoutAutomationScheduler;

namespace {

// The result is a set, so the comparisons below ignore the order in which keys are found, and a
// name credited twice counts once.
QSet<QString> keysOf(std::initializer_list<const char*> texts)
{
    QSet<QString> keys;
    for (const char* text : texts) {
        keys.insert(QString::fromUtf8(text));
    }
    return keys;
}

// Builds the widest pool, with each index of the list in ascending order. Playlist matching by
// parts takes the first fitting song in pool order, so that order matters to the tests. An empty
// list gives an empty pool.
QList<qsizetype> allOf(const QList<Song>& songs)
{
    QList<qsizetype> pool;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        pool.append(i);
    }
    return pool;
}

// Indices must be valid for `songs`, as at() does not accept one out of range. An index that
// occurs twice gives its title twice, which the playlist test needs to see repeated matches.
QStringList titlesAt(const QList<qsizetype>& pool, const QList<Song>& songs)
{
    QStringList titles;
    for (const qsizetype index : pool) {
        titles.append(songs.at(index).title);
    }
    return titles;
}

// The slot's text comes back at the start of each detail, as in "Used Any Music; 1 already
// queued.", so changing it here breaks the expected texts below.
const AutomationClockSlot kAnyMusicSlot = slotAt(5, AutomationSlotKind::music, "Any Music");

} // namespace

TEST(AutomationMatchKeysTest, ArtistCreditsSplitIntoKeysAndTitlesNameFeaturedArtists)
{
    // Case, accents and outer spaces do not count in a key. A slash splits when it has spaces
    // around it, so "Dua / Eve" is two artists and "Hi/Lo" is one. Names of a single letter give
    // no key: D, A and B vanish from the longer credits, and "X" leaves nothing. A marker right
    // after a bracket stays in the key, as in "feat. bo day".
    const struct {
        const char* artist;
        QSet<QString> keys;
    } credits[] = {
        {"Ána Ríos & The Wave", keysOf({"ana rios", "the wave"})},
        {"Hi/Lo", keysOf({"hi/lo"})},
        {"Unknown", {}},
        {"X", {}},
        {"Ana (feat. Bo Day)", keysOf({"ana", "feat. bo day"})},
        {"  ANA feat. Bo ,  Cy; D  ", keysOf({"ana", "bo", "cy"})},
        {"A x B vs Coldplay + Dua / Eve and Fin with Gus ft. Hal", keysOf({"coldplay", "dua", "eve", "fin", "gus", "hal"})},
    };
    for (const auto& c : credits) {
        EXPECT_EQ(artistKeys(QString::fromUtf8(c.artist)), c.keys) << c.artist;
    }

    // The featured name runs from the marker to " - " or a bar and is lower-cased: "Song feat.
    // Guest Star - Radio Edit" gives "guest star". A marker inside round brackets is not found,
    // and a marker with nothing before the cut gives no name instead of an empty one.
    const struct {
        const char* title;
        std::optional<QString> featured;
    } titles[] = {
        {"Song feat. Guest Star - Radio Edit", QString("guest star")},
        {"Song - Live", std::nullopt},
        {"Song (feat. Guest Star)", std::nullopt},
        {"Song ft. Bo | Remix", QString("bo")},
        {"Song ft. Bo [Remix]", QString("bo [remix")}, // "[" cuts nothing
        {"Song with Friends feat. Cy", QString("cy")}, // the first marker of the list wins
        {"Song feat. - Live", std::nullopt},
    };
    for (const auto& c : titles) {
        EXPECT_EQ(featuredArtist(c.title), c.featured) << c.title;
    }
    // The keys are the union of the credit's keys and the title's featured artist. An empty or
    // absent credit adds nothing, so the second case is left with "cy" alone.
    EXPECT_EQ(itemArtistKeys(QString("Ana & Bo"), "Song feat. Cy Day"), keysOf({"ana", "bo", "cy day"}));
    EXPECT_EQ(itemArtistKeys(QString(""), "Song feat. Cy"), keysOf({"cy"}));
    EXPECT_EQ(itemArtistKeys(std::nullopt, "Song"), QSet<QString>());
}

TEST(AutomationTextsTest, LengthTextsReadAndWriteAsTheAutomationShowsThem)
{
    // Parts count from the right as seconds, minutes and hours: 1:02:03 is 3600 + 120 + 3 = 3723.
    // Text with no colon, with a leading space or with four parts is refused. So is a length whose
    // sum leaves the range of a double: 1e308 hours times 3600 overflows.
    const struct {
        std::optional<QString> text;
        std::optional<double> seconds;
    } reads[] = {
        {QString("3:25"), 205},
        {QString("1:02:03"), 3723},
        {QString("3:25.5"), 205.5},
        {QString("205"), std::nullopt},
        {QString("inf:30"), std::nullopt},
        {QString(" 3:25"), std::nullopt},
        {QString("1:2:3:4"), std::nullopt},
        {QString("1e308:1e308:0"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : reads) {
        EXPECT_EQ(parseTimecodeSeconds(c.text), c.seconds) << c.text.value_or("(none)").toStdString();
    }

    // Seconds are rounded first and minutes are then cut down: 3599.6 becomes 3600 and shows a
    // full hour, 89.5 becomes 90 and shows 1m. Negative and non-finite lengths show as 0m. For
    // 1e9, 277777 hours leave 2800 seconds, which is 46 whole minutes.
    const struct {
        double seconds;
        const char* text;
    } writes[] = {
        {59, "0m"},
        {3599.6, "1h 0m"},
        {5400, "1h 30m"},
        {89.5, "1m"},
        {-20, "0m"},
        {std::numeric_limits<double>::quiet_NaN(), "0m"},
        {std::numeric_limits<double>::infinity(), "0m"},
        {1e9, "277777h 46m"},
    };
    for (const auto& c : writes) {
        EXPECT_EQ(formatHoursMinutes(c.seconds), c.text) << c.seconds;
    }

    // The numbers are the choices left, then the songs rejected as queued, by artist, by title and
    // by the hourly cap. Counts of zero are left out, and the 9 choices are shown when nothing was
    // rejected.
    EXPECT_EQ(selectionDetail("Genre: Rock", 9, 2, 1, 0, 0), "Used Genre: Rock; 2 already queued, 1 artist too recent.");
    EXPECT_EQ(selectionDetail("Any Music", 9, 0, 0, 3, 4), "Used Any Music; 3 title repeat, 4 over artist cap.");
    EXPECT_EQ(selectionDetail("Any Music", 9, 0, 0, 0, 0), "Used Any Music; 9 choices.");
}

// GoogleTest makes a new fixture object for each test, so every test starts with the seed at 7 and
// no segue points, whatever ran before it.
class AutomationChoiceTest : public ::testing::Test {
protected:
    // The song chosen from `songs` (all of them the pool) and its detail, against a rule state
    // of the log items and the history.
    std::optional<Selection> choose(const QList<Song>& songs, const PlayoutAutomationSettings& settings,
        const QList<PlayoutItem>& log = {}, const QList<AutomationRuleHistoryEntry>& history = {})
    {
        // The state has to exist before the keys, which are built over it. Both are made anew for
        // each call, so nothing from an earlier choice counts in a later one.
        AutomationRuleState state(settings, log, history, now);
        AutomationSongKeys keys(songs, state);
        return chooseSong(kAnyMusicSlot, allOf(songs), keys, settings, seguePoints, random);
    }

    // A fixed time makes the minute windows exact: a play 21 minutes ago is inside a window of 22
    // whenever the test runs.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    QHash<QString, double> seguePoints;
    AutomationRandom random{7};
};

TEST_F(AutomationChoiceTest, RulesCountEachRejectedSongUnderTheFirstRuleThatRejectsIt)
{
    // Each song isolates one rule. `anaAgain` shares just the artist with `ana`, `alphaCover` just
    // the title in another case, `free` shares neither, and `creditless` has no artist key for the
    // artist rules to hold on to.
    const Song ana = songOf("Alpha", "Ana");
    const Song free = songOf("Free", "Zed");
    const Song anaAgain = songOf("Another", "Ana");
    const Song alphaCover = songOf("ALPHA", "Cover Band");
    const Song creditless = songOf("Nobody's", "");
    const auto history = [this](int minutesAgo, const char* title, const char* artist) {
        return AutomationRuleHistoryEntry{now.addSecs(-60 * minutesAgo), title, QString(artist)};
    };
    // Each row leaves exactly one song standing, so the expected title does not depend on the
    // random draw. The pair at 21 and 23 minutes shows both sides of the 22-minute window: the
    // older play passes separation but still fills the hourly cap of 1. In the first row the
    // queued song would also break the artist, title and cap rules, yet it is counted once, as
    // already queued.
    const struct {
        const char* name;
        int artistSeparation;
        int titleSeparation;
        int maxPerHour;
        QList<PlayoutItem> log;
        QList<AutomationRuleHistoryEntry> history;
        QList<Song> songs;
        const char* chosen;
        const char* detail;
    } cases[] = {
        {"a queued file counts as already queued before any other rule", 22, 90, 1, {queuedItemOf(ana)}, {},
            {ana, free}, "Free", "Used Any Music; 1 already queued."},
        {"an artist in the log is too recent", 22, 90, 5, {queuedItemOf(ana)}, {}, {anaAgain, free}, "Free",
            "Used Any Music; 1 artist too recent."},
        {"artist separation 0 still counts the log's artist towards the hourly cap", 0, 90, 1,
            {queuedItemOf(ana)}, {}, {anaAgain, free}, "Free", "Used Any Music; 1 over artist cap."},
        {"a cap of 0 rejects every song with a key", 0, 0, 0, {}, {}, {ana, creditless}, "Nobody's",
            "Used Any Music; 1 over artist cap."},
        {"a title in the log repeats, whatever the artist", 0, 90, 5, {queuedItemOf(ana)}, {}, {alphaCover, free},
            "Free", "Used Any Music; 1 title repeat."},
        {"title separation 0 lets the title through", 0, 0, 5, {queuedItemOf(ana)}, {}, {alphaCover}, "ALPHA",
            "Used Any Music; 1 choices."},
        {"a play inside the artist window blocks", 22, 0, 5, {}, {history(21, "Old", "Ana")}, {anaAgain, free},
            "Free", "Used Any Music; 1 artist too recent."},
        {"a play before the artist window counts only towards the hour", 22, 0, 1, {},
            {history(23, "Old", "Ana")}, {anaAgain, free}, "Free", "Used Any Music; 1 over artist cap."},
        {"a play over an hour ago does not count", 22, 0, 1, {}, {history(61, "Old", "Ana")}, {anaAgain},
            "Another", "Used Any Music; 1 choices."},
        {"a title played inside its window repeats", 0, 90, 5, {}, {history(89, "alpha", "Other")},
            {alphaCover, free}, "Free", "Used Any Music; 1 title repeat."},
        {"a featured artist blocks like a credited one", 22, 0, 5, {}, {history(5, "Hit feat. Ana", "Bo")},
            {anaAgain, free}, "Free", "Used Any Music; 1 artist too recent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rules start open and each row sets all three limits, so a rejection comes from the
        // row's own numbers or from the song being queued.
        PlayoutAutomationSettings settings = openRules({kAnyMusicSlot});
        settings.artistSeparationMinutes = c.artistSeparation;
        settings.titleSeparationMinutes = c.titleSeparation;
        settings.maxArtistPerHour = c.maxPerHour;
        const auto selection = choose(c.songs, settings, c.log, c.history);
        ASSERT_TRUE(selection);
        EXPECT_EQ(selection->item.title, c.chosen);
        EXPECT_EQ(selection->detail, c.detail);
    }

    PlayoutAutomationSettings blocking = openRules({kAnyMusicSlot});
    blocking.artistSeparationMinutes = 22;
    // The single song shares its artist with the log, so the pool ends up empty. The result is
    // then no selection at all, not the least bad song.
    EXPECT_FALSE(choose({anaAgain}, blocking, {queuedItemOf(ana)})) << "no eligible song: no selection";
}

TEST_F(AutomationChoiceTest, ImagingPrefersItemsNotInTheLogAndReusesThemWhenAllAre)
{
    const ImagingItem a = cartOf("A"), b = cartOf("B");
    const QHash<QString, QList<ImagingItem>> pools{{"Any Imaging", {a, b}}, {"Empty", {}}};
    const PlayoutAutomationSettings settings = openRules({});
    const AutomationClockSlot slot = slotAt(0, AutomationSlotKind::imaging, "Any Imaging");

    AutomationRuleState oneInLog(settings, {PlayoutItem(a)}, {}, now);
    // One draw could land on B by luck. An even draw between A and B would give B twenty times
    // running about once in a million. The unchanged detail also shows that choosing does not
    // enter B into the state; otherwise the second draw would report reuse.
    for (int draw = 0; draw < 20; ++draw) {
        const auto selection = chooseImaging(slot, pools, oneInLog, seguePoints, random);
        ASSERT_TRUE(selection);
        EXPECT_EQ(selection->item.title, "B");
        EXPECT_EQ(selection->detail, "Used Any Imaging.");
    }

    // With each item in the log the preference has nothing left to prefer, so the whole pool is
    // used again and the detail says so. A category with no items still gives no selection.
    AutomationRuleState bothInLog(settings, {PlayoutItem(a), PlayoutItem(b)}, {}, now);
    const auto reused = chooseImaging(slot, pools, bothInLog, seguePoints, random);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->detail, "Used Any Imaging; all choices were already in the log.");
    EXPECT_FALSE(chooseImaging(slotAt(0, AutomationSlotKind::imaging, "Empty"), pools, bothInLog, seguePoints, random));
}

TEST_F(AutomationChoiceTest, ASeguePointGivesATransitionOverTheRestOfTheItem)
{
    Song pointed = songOf("Pointed", "Ana");
    pointed.durationSeconds = 200;
    Song lengthless = songOf("Lengthless", "Bo");
    const ImagingItem cart = cartOf("Cart", QString("0:10"));
    const ImagingItem unreadable = cartOf("Unreadable", QString("ten"));
    // Segue points are looked up by the path of the item's URL and count seconds from its start.
    seguePoints = {{pointed.url.path(), 190}, {lengthless.url.path(), 10}, {cart.url.path(), 8},
        {unreadable.url.path(), 8}};

    SegueSettings expected;
    expected.overlapSeconds = 10;
    // The overlap is what remains after the point, held between 0 and the full length: 200 - 190 =
    // 10. A point at 250 lies past the end and gives 0, and one at -1 counts as the start and
    // gives 200.
    EXPECT_EQ(segueFromSeguePoint(200, 190), expected);
    EXPECT_EQ(segueFromSeguePoint(200, 250).overlapSeconds, 0);
    EXPECT_EQ(segueFromSeguePoint(200, -1).overlapSeconds, 200);

    const PlayoutAutomationSettings settings = openRules({kAnyMusicSlot});
    EXPECT_EQ(choose({pointed}, settings)->item.segueToNext, expected);
    EXPECT_EQ(choose({lengthless}, settings)->item.segueToNext, SegueSettings()) << "no length, no segue";

    AutomationRuleState state(settings, {}, {}, now);
    // The category holds a single item, so the draw is certain and the result can be read without
    // a check.
    const auto imagingSegue = [&](const ImagingItem& item) {
        const AutomationClockSlot slot = slotAt(0, AutomationSlotKind::imaging, "Any Imaging");
        return chooseImaging(slot, {{"Any Imaging", {item}}}, state, seguePoints, random)->item.segueToNext;
    };
    // The cart's length comes from its text: "0:10" is 10 seconds, less the point at 8 leaves 2.
    // "ten" cannot be read as a length, so its point has no effect.
    EXPECT_EQ(imagingSegue(cart).overlapSeconds, 2);
    EXPECT_EQ(imagingSegue(unreadable), SegueSettings());
}

TEST_F(AutomationChoiceTest, PlaylistTracksNarrowACategoryToTheSongsTheyName)
{
    const QList<Song> songs = {songOf("Hello", "Adele"), songOf("Hello (Live)", "Adele & Friend"),
        songOf("Other", "Someone"), songOf("Quiet", "")};
    const auto narrowed = [&](const QList<AutomationSpotifyTrack>& tracks, bool enabled = true) {
        PlayoutAutomationSettings settings = openRules({});
        settings.spotifyEnabled = enabled;
        AutomationRuleState state(settings, {}, {}, now);
        AutomationSongKeys keys(songs, state);
        QStringList titles = titlesAt(playlistCandidates(settings, tracks, allOf(songs), keys, random), songs);
        // Sorted so that the comparison does not depend on the order in which candidates come
        // back. The expected lists below must therefore be in sorted order too.
        titles.sort();
        return titles;
    };
    // An exact match on title and artist comes first, ignoring case and outer spaces. Without one,
    // a song fits when its title and artist are contained in the track's: "Hello" by Adele fits
    // the track "Hello (Live)" by Adele, while the live song credits "Adele & Friend" and is no
    // exact match. Repeated tracks keep their repeated matches.
    const struct {
        const char* name;
        QList<AutomationSpotifyTrack> tracks;
        QStringList titles;
    } cases[] = {
        {"an exact match", {{"HELLO", " adele"}}, {"Hello"}},
        {"a match by parts: the first song in pool order whose parts fit", {{"Hello (Live)", "Adele"}}, {"Hello"}},
        {"by parts, the artist contained in the track's", {{"Other", "Someone & Guests"}}, {"Other"}},
        {"a song without artist fits any track's artist", {{"Quiet Storm", "Band"}}, {"Quiet"}},
        {"a track that matches nothing adds nothing", {{"Hello", "Adele"}, {"Nope", "Nobody"}}, {"Hello"}},
        {"a song once per track that names it", {{"Hello", "Adele"}, {"hello", "ADELE"}}, {"Hello", "Hello"}},
        {"no track matching leaves the whole category", {{"Nope", "Nobody"}},
            {"Hello", "Hello (Live)", "Other", "Quiet"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(narrowed(c.tracks), c.titles) << c.name;
    }
    PlayoutAutomationSettings settings = openRules({});
    AutomationRuleState state(settings, {}, {}, now);
    AutomationSongKeys keys(songs, state);
    EXPECT_EQ(playlistCandidates(settings, {{"Hello", "Adele"}}, allOf(songs), keys, random), allOf(songs))
        << "playlist mode off: the pool as it is";
    // The index is keyed by lower-cased title, a bar and the lower-cased artist. Its value is a
    // list of indices into the songs, here 1 for the second song.
    EXPECT_EQ(songMatchIndex(allOf(songs), keys).value("hello (live)|adele & friend"), QList<qsizetype>{1});
}

TEST_F(AutomationChoiceTest, PickCandidateDrawsEvenlyAndTakesEveryMinute)
{
    const QList<int> six = {0, 1, 2, 3, 4, 5};
    std::map<int, int> counts;
    // Each of six candidates should come up about 10000 times. The standard deviation is about 91,
    // so a margin of 500 leaves room for chance and still exposes a skewed draw.
    for (int draw = 0; draw < 60000; ++draw) {
        ++counts[*pickCandidate(six, 7, random)];
    }
    for (const auto& [candidate, count] : counts) {
        EXPECT_NEAR(count, 10000, 500) << candidate;
    }
    // The loop above sees just the candidates that were drawn, so one that never came up would
    // pass it unnoticed. This count catches that.
    EXPECT_EQ(counts.size(), 6u);

    EXPECT_FALSE(pickCandidate(QList<int>(), 3, random));
    // The index is the magnitude of the first number modulo the second. The magnitude of INT_MIN
    // does not fit an int, so it must be taken in a wider type: 2147483648 % 7 is 2.
    EXPECT_EQ(candidateIndex(INT_MIN, 7), qsizetype(2147483648LL % 7));
    EXPECT_EQ(candidateIndex(INT_MAX, 1000), 647);
    EXPECT_EQ(candidateIndex(-1, 6), candidateIndex(1, 6));
    // Equal seeds give both generators the same sequence, so any difference between the two picks
    // could come only from the sign of the minute.
    AutomationRandom first(11), second(11);
    EXPECT_EQ(pickCandidate(six, -1, first), pickCandidate(six, 1, second));
    const auto lowest = pickCandidate(six, INT_MIN, random);
    ASSERT_TRUE(lowest);
    EXPECT_TRUE(six.contains(*lowest));
}
