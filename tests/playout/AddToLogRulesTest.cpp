/*
 * Feeds songs, imaging rows and play history to the checks that decide whether an item may join
 * the playout log, and compares the refusal text, an empty optional meaning allowed. Folding and
 * artist splitting are tested first, because the rule cases expect names and titles to match in
 * folded form. Tables of cases then drive validatePlayoutRules directly, and later tests go
 * through PlayoutEngine. The fixture registers the rule defaults before a test body runs, and
 * tests change rules through the shared UserDefaults. Ages in the history are measured against the
 * test clock, which tests advance instead of waiting.
 */
#include "PlayoutTestItems.h"
#include "TestHome.h"

#include "platform/foundation/UserDefaults.h"
#include "playout/AddToLogRules.h"
#include "playout/PlayoutEngine.h"
#include "platform/foundation/TextFolding.h"

#include <QSignalSpy>

#include <functional>
#include <limits>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;

// The tests compare whole messages, so a case fixes which rule answered and not just that the item
// was refused.
const QString kDuplicate = "This file is already in the playout log.";
const QString kConsecutiveImaging = "Consecutive imaging is blocked by rules.";
const QString kArtistInLog = "An artist on this track is already in the active playout log.";
const QString kTitleInLog = "This title is already in the active playout log.";

// Builds the expected keys as a set, so neither the order of artists nor a repeated name matters.
// An empty list stands for text that yields no artist key.
QSet<QString> names(std::initializer_list<const char*> list)
{
    QSet<QString> set;
    for (const char* name : list) {
        set.insert(QString::fromUtf8(name));
    }
    return set;
}

class AddToLogRulesTest : public KestovaneTest {
protected:
    // Registered values act as fallbacks and are not stored, so a test that removes the stored
    // keys returns to these defaults.
    AddToLogRulesTest() { PlayoutEngine::registerRuleDefaults(); }

    // Makes the history entry that playing `item` would leave. The date is fixed from the clock at
    // the moment of the call: advancing the clock afterwards ages an entry already made, while a
    // new call starts again from the new time.
    PlayHistoryEntry played(const PlayoutItem& item, double minutesAgo) const
    {
        PlayHistoryEntry entry;
        // Minutes become milliseconds, negated to go back in time: 14 gives -840,000 ms.
        entry.date = clock.now().addMSecs(qint64(-minutesAgo * 60'000));
        entry.url = item.url;
        entry.title = item.title;
        entry.artist = item.artist;
        entry.itemType = playoutItemTypeText(item.itemType);
        return entry;
    }

    // The same settings the rules read, so a value set here takes effect at the next check.
    UserDefaults& defaults = UserDefaults::standard();
};

} // namespace

// Folding leaves whitespace alone; the trimmed variant also drops it at both ends, including the
// newline after "Yesterday". Fullwidth letters do not become their ASCII counterparts, hence the
// inequality at the end.
TEST(TextFoldingTest, FoldsCaseAndDiacriticsButKeepsWidthAndInnerSpaces)
{
    EXPECT_EQ(foldedText("Beyoncé"), foldedText("BEYONCE"));
    EXPECT_EQ(foldedText("Ångström"), "angstrom");
    EXPECT_EQ(foldedText("Sigur Rós"), "sigur ros");
    EXPECT_EQ(foldedTrimmedText("  Yesterday\n"), "yesterday");
    EXPECT_EQ(foldedText(" a  b "), " a  b ");
    EXPECT_NE(foldedText("ＡＢＣ"), "abc");
}

TEST(TextFoldingTest, ArtistNamesAndFeaturedArtists)
{
    // Ampersands, commas, semicolons, brackets and the words "and", "x" and "feat." part the
    // names, while a slash does not, so "AC/DC" stays one artist. A lone "X" and "UNKNOWN" yield
    // no key, which keeps two such rows from counting as the same artist.
    const struct {
        const char* text;
        QSet<QString> expected;
    } artistCases[] = {
        {"Alice & Bob", names({"alice", "bob"})},
        {"Alice feat. Bob, Carol; Dave", names({"alice", "bob", "carol", "dave"})},
        {"DJ Shadow x Run The Jewels", names({"dj shadow", "run the jewels"})},
        {"Simon and Garfunkel", names({"simon", "garfunkel"})},
        {"Beyoncé", names({"beyonce"})},
        {"BEYONCE", names({"beyonce"})},
        {"X", names({})},
        {"UNKNOWN", names({})},
        {"Björk (live) [remaster]", names({"bjork", "live", "remaster"})},
        {"AC/DC", names({"ac/dc"})},
        {"  ", names({})},
    };
    for (const auto& c : artistCases) {
        EXPECT_EQ(normalizedArtistNames(QString::fromUtf8(c.text)), c.expected) << c.text;
    }

    // A marker needs a space before it, so "(feat. Bob)" finds nothing. The name runs up to a
    // closing bracket, a spaced dash or a bar, which is why "feat. Bob (Remix)" gives "bob (remix"
    // with its opening bracket. When a marker is followed by no name, as in "feat. ) with Eve",
    // the next marker is tried.
    const struct {
        const char* title;
        std::optional<QString> expected;
    } featuredCases[] = {
        {"Summer Nights feat. Bob", "bob"},
        {"Summer Nights feat. Bob (Remix)", "bob (remix"},
        {"Song (feat. Bob)", std::nullopt},
        {"Song ft. Carol - Radio Edit", "carol"},
        {"Song with Dave | Live", "dave"},
        {"Song feat. ) with Eve", "eve"},
        {"Featuring Nobody", "nobody"}, // the padding space stands before the marker
        {"Plain Title", std::nullopt},
    };
    for (const auto& c : featuredCases) {
        EXPECT_EQ(featuredArtist(QString::fromUtf8(c.title)), c.expected) << c.title;
    }

    // The featured text "bob (remix" is split like an artist field, so its opening bracket parts
    // it into "bob" and "remix" beside the row's own "carol".
    EXPECT_EQ(artistKeys(QString("Carol"), "Summer Nights feat. Bob (Remix)"), names({"carol", "bob", "remix"}));
    EXPECT_EQ(artistKeys(std::nullopt, "Plain"), names({}));
}

TEST_F(AddToLogRulesTest, EachRuleSpeaksInRuleOrderAgainstTheActiveLog)
{
    const PlayoutItem queuedSummer = songRow("Summer", "Alice & Bob");
    const PlayoutItem jingle = imagingRow("Jingle");
    struct Case {
        const char* name;
        // Applied after the stored keys are cleared, so it states just what differs from the
        // registered defaults.
        std::function<void(UserDefaults&)> preferences;
        QList<PlayoutItem> log;
        PlayoutItem candidate;
        std::optional<QString> expected;
    };
    const auto none = [](UserDefaults&) {};
    const auto noConsecutiveImaging = [](UserDefaults& d) { d.setBool(RuleKey::noConsecutiveImaging, true); };
    const auto sameTitle = [](UserDefaults& d) { d.setBool(RuleKey::preventSameTitle, true); };
    const auto noSeparation = [](UserDefaults& d) { d.setBool(RuleKey::preventSameArtist, false); };
    const auto noDuplicates = [](UserDefaults& d) { d.setBool(RuleKey::avoidDuplicateQueued, false); };

    // Rows with equal titles from songRow count as the same file, whatever the artist. The title
    // cases therefore vary spaces and case, as in " YESTERDAY ", so that the duplicate rule does
    // not answer first. "Summer" by Bob breaks both the duplicate and the artist rule, and the
    // duplicate message has to win. For consecutive imaging the last row that is not played
    // decides: a queued sweep followed by a played song still blocks.
    const Case cases[] = {
        {"queued file again", none, {queuedSummer}, songRow("Summer", "Zed"), kDuplicate},
        {"played file again", none, {songRow("Summer", "Alice & Bob", Status::played)}, songRow("Summer", "Alice"),
            std::nullopt},
        {"duplicate beats artist", none, {queuedSummer}, songRow("Summer", "Bob"), kDuplicate},
        {"duplicate rule off", noDuplicates, {songRow("Summer", "Zed")}, songRow("Summer", "Yan"), std::nullopt},
        {"imaging is never a duplicate", noConsecutiveImaging, {jingle, songRow("Song")}, imagingRow("Jingle"),
            std::nullopt},
        {"imaging after queued imaging", noConsecutiveImaging,
            {songRow("Song", "", Status::played), imagingRow("Sweep")}, imagingRow("Other"), kConsecutiveImaging},
        {"imaging after a queued song", noConsecutiveImaging,
            {imagingRow("Sweep", Status::played), songRow("Song")}, imagingRow("Other"), std::nullopt},
        {"played rows at the end are skipped", noConsecutiveImaging,
            {imagingRow("Sweep"), songRow("Song", "", Status::played)}, imagingRow("Other"), kConsecutiveImaging},
        {"imaging into an empty log", noConsecutiveImaging, {}, imagingRow("Other"), std::nullopt},
        {"consecutive imaging allowed by default", none, {imagingRow("Sweep")}, imagingRow("Other"), std::nullopt},
        {"shared artist", none, {queuedSummer}, songRow("Winter", "Bob"), kArtistInLog},
        {"featured artist in the title", none, {queuedSummer}, songRow("Summer Nights feat. Bob", "Zed"),
            kArtistInLog},
        {"a queued row's featured artist", none, {songRow("Nights feat. Carol", "Zed")}, songRow("Other", "CAROL"),
            kArtistInLog},
        {"folded artist", none, {songRow("Halo", "Beyoncé")}, songRow("Crazy", "BEYONCE"), kArtistInLog},
        {"one-letter artist has no key", none, {songRow("Marks", "X")}, songRow("Other", "X"), std::nullopt},
        {"unknown artist has no key", none, {songRow("Song", "Unknown")}, songRow("Tune", "unknown"), std::nullopt},
        {"bracketed feat. is no marker", none, {songRow("Tune", "Bob")}, songRow("Song (feat. Bob)", "Carol"),
            std::nullopt},
        {"played songs do not count", none, {songRow("Winter", "Bob", Status::played)}, songRow("Spring", "Bob"),
            std::nullopt},
        {"imaging rows do not count", none, {imagingRow("Bob Promo")}, songRow("Spring", "Bob Promo"), std::nullopt},
        {"artist rule off", noSeparation, {queuedSummer}, songRow("Winter", "Bob"), std::nullopt},
        {"title rule off by default", noSeparation, {songRow("Yesterday", "A1")}, songRow(" yesterday ", "B2"),
            std::nullopt},
        {"same title", sameTitle, {songRow("Yesterday", "A1")}, songRow(" YESTERDAY ", "B2"), kTitleInLog},
        {"artist before title", sameTitle, {songRow("Yesterday", "Bob")}, songRow("Yesterday!", "Bob"), kArtistInLog},
    };
    for (const Case& c : cases) {
        // Drops what the previous case stored. Otherwise a rule switched off by one case, such as
        // artist separation, would stay off for those after it.
        for (const QString& key : defaults.storedKeys()) {
            defaults.removeObject(key);
        }
        c.preferences(defaults);
        EXPECT_EQ(validatePlayoutRules(c.candidate, c.log, {}), c.expected) << c.name;
    }

    // The two flags leave out rules for a single call. With the first false, the repeated "Summer"
    // gets past the duplicate rule and the shared Bob is reported; with the second false, the
    // shared Bob is not reported either.
    EXPECT_EQ(validatePlayoutRules(songRow("Summer", "Bob"), {queuedSummer}, {}, false, true), kArtistInLog);
    EXPECT_EQ(validatePlayoutRules(songRow("Winter", "Bob"), {queuedSummer}, {}, true, false), std::nullopt);
}

TEST_F(AddToLogRulesTest, HistoryWindowsCountBackFromNow)
{
    const PlayoutItem bobSong = songRow("Old Tune", "Bob");
    const PlayoutItem candidate = songRow("New Tune", "Bob");
    const QString artistMessage = "An artist on this track played within the last 15 minutes.";

    // The window includes its edge: with the default of 15 minutes, an entry exactly 15 minutes
    // old still blocks and one of 16 does not.
    EXPECT_EQ(validatePlayoutRules(candidate, {}, {played(bobSong, 14)}), artistMessage);
    EXPECT_EQ(validatePlayoutRules(candidate, {}, {played(bobSong, 15)}), artistMessage);
    EXPECT_EQ(validatePlayoutRules(candidate, {}, {played(bobSong, 16)}), std::nullopt);
    // Imaging in the history does not count towards artist separation, even when it is one minute
    // old and bears the artist's name.
    EXPECT_EQ(validatePlayoutRules(candidate, {}, {played(imagingRow("Bob"), 1)}), std::nullopt);
    // Featured artists in a played title count too: Carol is found in "Song feat. Carol", although
    // the entry's artist is Dan.
    EXPECT_EQ(validatePlayoutRules(songRow("Spring", "Carol"), {}, {played(songRow("Song feat. Carol", "Dan"), 2)}),
        artistMessage);

    clock.advance(120); // the same entry, now two minutes older
    // played() reads the clock again here, so this entry is 14 minutes old at the check.
    EXPECT_EQ(validatePlayoutRules(candidate, {}, {played(bobSong, 14)}), artistMessage);
    // Made before the clock moves on, so it keeps its date: after another 120 seconds it is 14 + 2
    // = 16 minutes old and outside the window.
    const QList<PlayHistoryEntry> fourteenMinutesAgo = {played(bobSong, 14)};
    clock.advance(120);
    EXPECT_EQ(validatePlayoutRules(candidate, {}, fourteenMinutesAgo), std::nullopt);

    // A window of zero or less turns the history check off, so even a play one minute ago is
    // allowed.
    defaults.setInteger(RuleKey::artistMinutes, 0);
    EXPECT_EQ(validatePlayoutRules(candidate, {}, {played(bobSong, 1)}), std::nullopt);
    defaults.setInteger(RuleKey::artistMinutes, -5);
    EXPECT_EQ(validatePlayoutRules(candidate, {}, {played(bobSong, 1)}), std::nullopt);

    defaults.setBool(RuleKey::preventSameTitle, true);
    // The artist window is still -5 from above and the artists differ, so these answers come from
    // the title rule. The message shows the candidate's "Yesterday", not the " yesterday " in the
    // history.
    defaults.setInteger(RuleKey::titleMinutes, 30);
    EXPECT_EQ(validatePlayoutRules(songRow("Yesterday", "Zed"), {}, {played(songRow(" yesterday ", "Amy"), 20)}),
        "Title Yesterday played within the last 30 minutes.");
    EXPECT_EQ(validatePlayoutRules(songRow("Yesterday", "Zed"), {}, {played(songRow("yesterday", "Amy"), 31)}),
        std::nullopt);
}

TEST_F(AddToLogRulesTest, TheTitleMessageShowsAnyTitleExactlyAsWritten)
{
    defaults.setBool(RuleKey::preventSameArtist, false);
    defaults.setBool(RuleKey::preventSameTitle, true);
    defaults.setInteger(RuleKey::titleMinutes, 15);
    // Per cent signs and place markers would be altered if the title went through chained
    // QString::arg calls, as a later call would fill a marker the title brought in. The expected
    // text is therefore built by concatenation. An empty title matches an empty one as well and
    // leaves two spaces in the message.
    for (const QString title : {"Top %1 Hits", "%2", "100% Love", "%%", "%1%2%3", ""}) {
        const PlayoutItem candidate = songRow(title, "Zed");
        EXPECT_EQ(validatePlayoutRules(candidate, {}, {played(songRow(title, "Amy"), 2)}),
            "Title " + title + " played within the last 15 minutes.")
            << title.toStdString();
    }
}

// A window stored by other means may hold anything: it is held to a week before any arithmetic,
// so a huge value still separates (and names the week it used) and a negative one checks nothing.
TEST_F(AddToLogRulesTest, StoredWindowsAreHeldToAWeek)
{
    const PlayoutItem candidate = songRow("New Tune", "Bob");
    // 6 x 24 x 60 = 8640 minutes lies inside the week of 10080, and the eight days below, 11520
    // minutes, lie outside it.
    const QList<PlayHistoryEntry> sixDaysAgo = {played(songRow("Old Tune", "Bob"), 6 * 24 * 60)};
    const QList<PlayHistoryEntry> eightDaysAgo = {played(songRow("Old Tune", "Bob"), 8 * 24 * 60)};
    struct StoredWindow {
        const char* name;
        // A variant, because the stored value may be an integer, a double or text.
        QVariant stored;
        bool separates; // a week-old repeat is blocked
    };
    // The second value is the smallest kind of trouble for a conversion to seconds: the maximum
    // divided by 60, plus one, no longer fits 64 bits once multiplied by 60. Text that reads as
    // infinity or NaN gives no window, unlike a huge finite number, which is cut down to the week.
    const StoredWindow windows[] = {
        {"largest integer", std::numeric_limits<qint64>::max(), true},
        {"an integer just past what 60 times fits", std::numeric_limits<qint64>::max() / 60 + 1, true},
        {"huge double", 1e300, true},
        {"digits beyond the integer range", QStringLiteral("99999999999999999999999"), true},
        {"smallest integer", std::numeric_limits<qint64>::min(), false},
        {"huge negative double", -1e300, false},
        {"infinity as text", QStringLiteral("inf"), false},
        {"NaN as text", QStringLiteral("nan"), false},
    };
    for (const StoredWindow& window : windows) {
        SCOPED_TRACE(window.name);
        for (const QLatin1String key : {RuleKey::artistMinutes, RuleKey::titleMinutes}) {
            ASSERT_TRUE(defaults.set(key, window.stored));
        }
        defaults.setBool(RuleKey::preventSameTitle, true);
        // The two checks are kept apart by their data: this candidate shares just the artist with
        // the history, and the next one just the title.
        const std::optional<QString> artist = validatePlayoutRules(candidate, {}, sixDaysAgo);
        const std::optional<QString> title = validatePlayoutRules(songRow("Old Tune", "Zed"), {}, sixDaysAgo);
        EXPECT_EQ(artist.has_value(), window.separates);
        EXPECT_EQ(title.has_value(), window.separates);
        if (window.separates) {
            EXPECT_TRUE(artist->contains("10080")) << artist->toStdString();
            EXPECT_TRUE(title->contains("10080")) << title->toStdString();
        }
        // Even the largest stored values must not reach beyond the week, so the eight-day-old play
        // passes for every window in the table.
        EXPECT_EQ(validatePlayoutRules(candidate, {}, eightDaysAgo), std::nullopt);
    }
}

TEST_F(AddToLogRulesTest, EngineInsertsOnlyWhenTheRulesAllowOrTheOperatorOverrides)
{
    PlayoutEngine engine;
    engine.setItems({songRow("Summer", "Alice")});
    const PlayoutItem sameArtist = songRow("Winter", "Alice");

    // A refusal hands back the rule's message and leaves the log as it was.
    const auto refused = engine.appendItemCheckingRules(sameArtist, false);
    EXPECT_FALSE(refused.added);
    EXPECT_EQ(refused.message, kArtistInLog);
    EXPECT_EQ(engine.items().size(), 1);

    // The override adds the row although Alice is still queued, and reports no message, so a
    // message always accompanies a refusal in these checks.
    const auto overridden = engine.appendItemCheckingRules(sameArtist, true);
    EXPECT_TRUE(overridden.added);
    EXPECT_EQ(overridden.message, std::nullopt);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"Summer", "Winter"}));

    engine.setIsPlaying(true);
    engine.setCurrentIndex(1);
    // Index 0 lies before the playing row 1, so the new row is placed after that row instead, at
    // index 2.
    const auto inserted = engine.insertItemCheckingRules(songRow("Autumn", "Carol"), 0, false);
    EXPECT_TRUE(inserted.added);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"Summer", "Winter", "Autumn"}));

    // Dan is in none of the three log rows, so the refusal below can come from the history alone.
    // The entry needs no file address for that.
    PlayHistoryEntry recent;
    recent.date = clock.now();
    recent.title = "Old";
    recent.artist = "Dan";
    recent.itemType = "song";
    engine.setPlayHistory({recent});
    EXPECT_FALSE(engine.insertItemCheckingRules(songRow("New", "Dan"), 3, false).added);
    EXPECT_EQ(engine.items().size(), 3);
}

// Registering a key again replaces its earlier default, which lets the application change a value
// the engine's registration left false.
TEST_F(AddToLogRulesTest, TheApplicationsLaterRegistrationTurnsAutoRemoveOn)
{
    PlayoutEngine engine;
    EXPECT_FALSE(defaults.boolForKey(RuleKey::autoRemovePlayed));
    EXPECT_TRUE(defaults.boolForKey(RuleKey::avoidDuplicateQueued));
    EXPECT_TRUE(defaults.boolForKey(RuleKey::preventSameArtist));
    EXPECT_EQ(defaults.integerForKey(RuleKey::artistMinutes), 15);
    EXPECT_FALSE(defaults.boolForKey(RuleKey::preventSameTitle));
    EXPECT_EQ(defaults.integerForKey(RuleKey::titleMinutes), 15);
    EXPECT_FALSE(defaults.boolForKey(RuleKey::noConsecutiveImaging));

    defaults.registerDefaults({{RuleKey::autoRemovePlayed, true}});
    EXPECT_TRUE(defaults.boolForKey(RuleKey::autoRemovePlayed));
    // Neither registration writes to the stored keys, so an operator's own setting can still be
    // told from a default.
    EXPECT_TRUE(defaults.storedKeys().isEmpty());
}
