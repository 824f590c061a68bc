/*
 * Checks how a clock of music and imaging slots becomes a list of log items, and how the match
 * keys of the library's songs are kept between builds. The first tests hand build() made-up inputs
 * and compare items, seconds, message and decisions, which together show where a build stopped and
 * why. Later ones gather the inputs from real managers and an engine before they build. The cache
 * tests hold worker jobs back, so that a library change, a worker and a build can be run in a
 * chosen order. Song draws are random, so many expectations use counts, shapes or sorted titles,
 * which do not depend on the draw.
 */
#include "AutomationFixtures.h"
#include "ShowsTestSupport.h"

#include "HeldTaskRunner.h"
#include "TestFiles.h"
#include "imaging/ImagingLibraryFiles.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/WorkerThreadPool.h"
#include "playout/PlayoutEngine.h"
#include "shows/AutomationLibraryKeys.h"
#include "shows/AutomationMatchKeys.h"
#include "shows/AutomationRuleState.h"
#include "shows/AutomationSongKeyCache.h"
#include "shows/PlayoutAutomationScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <climits>

using namespace kestovane;
using namespace kestovane::test;
using namespace kestovane::PlayoutAutomationScheduler;

namespace {

AutomationClockSlot music(int minute, const char* category = "Any Music")
{
    return slotAt(minute, AutomationSlotKind::music, category);
}

AutomationClockSlot imaging(int minute, const char* category = "Any Imaging")
{
    return slotAt(minute, AutomationSlotKind::imaging, category);
}

// Puts a decision on one line, such as "+ 5 Imaging | Station ID | Used Any Imaging.", with a
// minus for a miss. The last three texts go through a single arg call, which fills them in one
// pass, so a percent sign in a title is not taken for a placeholder.
QStringList decisionTexts(const BuildResult& result)
{
    QStringList texts;
    for (const BuildDecision& decision : result.decisions) {
        texts.append(QString("%1 %2 %3 | %4 | %5")
                         .arg(decision.accepted ? "+" : "-")
                         .arg(decision.minute)
                         .arg(rawValue(decision.kind), decision.title, decision.detail));
    }
    return texts;
}

// The number in the title keeps the carts apart. The duration is passed on as text, so a case can
// hand in zero, negative or tiny lengths.
QList<ImagingItem> cartsOf(int count, const QString& duration)
{
    QList<ImagingItem> carts;
    for (int i = 0; i < count; ++i) {
        carts.append(cartOf(QString("Cart %1").arg(i), duration));
    }
    return carts;
}

} // namespace

class AutomationBuildTest : public ::testing::Test {
protected:
    BuildResult buildOf(const PlayoutAutomationSettings& settings, const AutomationBuildInputs& inputs,
        const QList<AutomationSpotifyTrack>& tracks = {})
    {
        return build(settings, inputs, tracks, random);
    }

    // The seed is fixed and each test gets a fresh fixture, so a test's draws repeat from run to
    // run. Builds within one test share the generator, so a second build goes on from where the
    // first one left it.
    AutomationRandom random{2026};
};

TEST_F(AutomationBuildTest, BuildsWalkTheClockUntilTheTargetOrAWalkThatPlacesNothing)
{
    // Two lengths are absent and one is not a time. At 180 s each they make 540 s, exactly the 9
    // minutes their case asks for.
    const QList<Song> noLength = {songOf("A", "Ana", std::nullopt), songOf("B", "Bo", QString("soon")),
        songOf("C", "Cy", std::nullopt)};
    // A build stops once the total reaches the target, so it may overshoot by part of an item: 17
    // songs of 210 s give 3570 s, short of 3600, and the 18th makes 3780. The case with a missing
    // jazz slot needs 9 walks for 1800 s, with two decisions in each, so 18. With INT_MAX minutes
    // the three songs run out, and a fourth walk that places nothing ends the build: 4 decisions,
    // 1 of them a miss.
    const struct {
        const char* name;
        PlayoutAutomationSettings settings;
        AutomationBuildInputs inputs;
        qsizetype items;
        double seconds;
        const char* message;
        qsizetype decisions;
    } cases[] = {
        {"no clock slots", openRules({}, 60), inputsOf(distinctSongs(3)), 0, 0, "No clock slots.", 0},
        {"target 0", openRules({music(1)}, 0), inputsOf(distinctSongs(3)), 0, 0, "Filled 0 items.", 0},
        {"a negative target", openRules({music(1)}, -5), inputsOf(distinctSongs(3)), 0, 0, "Filled 0 items.", 0},
        {"every slot misses: one walk", openRules({music(1), imaging(2), music(3, "Folder: None")}, 60),
            inputsOf({}), 0, 0, "Filled 0 items. 3 slots had no match.", 3},
        {"60 minutes of 3:30 items", openRules({music(1)}, 60), inputsOf(distinctSongs(30)), 18, 3780,
            "Filled 18 items.", 18},
        {"a missing or unreadable length counts 180 s", openRules({music(1)}, 9), inputsOf(noLength), 3, 540,
            "Filled 3 items.", 3},
        {"a slot missing in every walk counts in every walk", openRules({music(0, "Genre: Jazz"), music(1)}, 30),
            inputsOf(distinctSongs(30)), 9, 1890, "Filled 9 items. 9 slots had no match.", 18},
        {"a target beyond 32-bit seconds", openRules({music(1)}, INT_MAX), inputsOf(distinctSongs(3)), 3, 630,
            "Filled 3 items. 1 slots had no match.", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BuildResult result = buildOf(c.settings, c.inputs);
        EXPECT_EQ(result.items.size(), c.items);
        EXPECT_DOUBLE_EQ(result.totalSeconds, c.seconds);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.decisions.size(), c.decisions);
    }
}

TEST_F(AutomationBuildTest, DecisionsSayWhatEachVisitPlacedOrWhyItMissed)
{
    ImagingItem published = cartOf("Station ID");
    published.publishMetadata = true;
    PlayoutAutomationSettings settings = openRules({music(5), imaging(5), music(7, "Folder: Chill"),
        imaging(8, "Promos"), imaging(9, "Any Imaging")}, 10);
    // Index 1 is the imaging at minute 5 in the order given here. It runs before the music of the
    // same minute, so its flag is expected on the first item of the result.
    settings.clockSlots[1].stopAfter = true;
    settings.clockSlots.append(music(10));
    // The first walk misses three times, at minutes 7, 8 and 10. In the second the only song is
    // used up, so minute 5 misses as well: four more, 7 in all. The kept items are the cart of 10
    // s and the song of 210 s, which gives 220.
    const BuildResult result = buildOf(settings, inputsOf({songOf("Quiet", "")}, {published}));
    // The second walk places imaging but no song, which ends the build.
    EXPECT_EQ(decisionTexts(result).mid(0, 6),
        (QStringList{"+ 5 Imaging | Station ID | Used Any Imaging.", "+ 5 Music | Quiet -  | Used Any Music; 1 choices.",
            "- 7 Music | Music: no match | Folder: Chill has no songs.",
            "- 8 Imaging | Imaging: no match | Promos has no imaging.",
            "+ 9 Imaging | Station ID | Used Any Imaging; all choices were already in the log.",
            "- 10 Music | Music: no match | Rules blocked the available songs."}));
    ASSERT_EQ(result.items.size(), 2) << "the imaging after the last song is not kept";
    EXPECT_TRUE(result.items[0].stopAfter) << "the slot's stop-after goes with its item";
    EXPECT_FALSE(result.items[1].stopAfter);
    EXPECT_DOUBLE_EQ(result.totalSeconds, 220);
    EXPECT_EQ(result.message, "Filled 2 items. 7 slots had no match.");
    EXPECT_NE(result.decisions[0].id, result.decisions[1].id);

    const BuildResult empty = buildOf(openRules({imaging(0)}, 60), inputsOf({}));
    EXPECT_EQ(decisionTexts(empty), QStringList{"- 0 Imaging | Imaging: no match | No imaging loaded."});

    PlayoutAutomationSettings playlist = openRules({music(0)}, 60);
    playlist.spotifyEnabled = true;
    // The library does hold a song, but no playlist track names it, and the last decision gives
    // that as the reason.
    const BuildResult noTracks = buildOf(playlist, inputsOf({songOf("A", "Ana")}, {}), {});
    EXPECT_EQ(noTracks.decisions.size(), 2);
    EXPECT_EQ(noTracks.decisions.last().detail, "Playlist mode is on, but no playlist tracks loaded.");
}

TEST_F(AutomationBuildTest, TheLogsUnplayedItemsBlockAndPlayedOnesDoNot)
{
    const Song queued = songOf("Queued Song", "Ana");
    const Song sameArtist = songOf("Other Song", "Ana");
    const Song free = songOf("Free Song", "Bo");
    // A target of one minute is filled by any one song, so the build ends at its first placement
    // and decisions[0] describes the whole choice.
    PlayoutAutomationSettings settings = openRules({music(1)}, 1);
    settings.artistSeparationMinutes = 22;

    // The queued items count even when the caller will replace them with the result.
    settings.appendMode = AutomationAppendMode::replaceQueued;
    AutomationBuildInputs inputs = inputsOf({queued, sameArtist, free});
    inputs.logItems = {queuedItemOf(queued)};
    BuildResult result = buildOf(settings, inputs);
    ASSERT_EQ(result.items.size(), 1);
    EXPECT_EQ(result.items[0].title, "Free Song");
    // The queued song is counted once, as already queued, although its artist is too recent as
    // well. The second count is the other song by Ana, which leaves one song free.
    EXPECT_EQ(result.decisions[0].detail, "Used Any Music; 1 already queued, 1 artist too recent.");

    inputs.logItems = {queuedItemOf(queued, PlayoutItem::PlayoutStatus::playing)};
    EXPECT_EQ(buildOf(settings, inputs).decisions[0].detail, "Used Any Music; 1 already queued, 1 artist too recent.");

    // The song and the log are the same as before and only the status differs, so the change from
    // one free song to three comes from the status alone.
    inputs.logItems = {queuedItemOf(queued, PlayoutItem::PlayoutStatus::played)};
    result = buildOf(settings, inputs);
    EXPECT_EQ(result.decisions[0].detail, "Used Any Music; 3 choices.");
}

TEST_F(AutomationBuildTest, WithinOneBuildAPlacedArtistOrTitleStaysBlocked)
{
    // The two slots are 29 minutes apart on the clock, more than the 22 of the artist rule, yet an
    // artist placed in this build must not come back. The target of 600 minutes is out of reach
    // for five songs, so each build runs until the rules stop it.
    PlayoutAutomationSettings settings = openRules({music(1), music(30)}, 600);
    settings.artistSeparationMinutes = 22;
    settings.titleSeparationMinutes = 90;
    // Three songs share Ana, one of them through a featured credit, and "One" and "ONE " are one
    // title once case and outer spaces are ignored. If "One" is drawn first it blocks all but
    // "Three", so the shortest build has two songs. Otherwise "ONE ", "Three" and one of Ana's
    // other songs fit together.
    const QList<Song> songs = {songOf("One", "Ana"), songOf("Two", "Ana"), songOf("ONE ", "Bo"), songOf("Three", "Cy"),
        songOf("Four", "Dee feat. Ana")};
    // Which songs clash depends on the draw, so several seeds are tried to reach different orders.
    for (int seed = 0; seed < 20; ++seed) {
        random.seed(seed);
        const BuildResult result = buildOf(settings, inputsOf(songs));
        QSet<QString> artists, titles;
        for (const PlayoutItem& item : result.items) {
            // Any credit with Ana in it is folded to one name, so that "Ana" and "Dee feat. Ana"
            // count as a repeat here.
            const QString credit = item.artist->contains("Ana") ? "Ana" : *item.artist;
            EXPECT_FALSE(artists.contains(credit)) << "seed " << seed;
            EXPECT_FALSE(titles.contains(item.title.trimmed().toLower())) << "seed " << seed;
            artists.insert(credit);
            titles.insert(item.title.trimmed().toLower());
        }
        EXPECT_GE(result.items.size(), 2);
        EXPECT_TRUE(result.message.endsWith("slots had no match.")) << "ends after a walk that placed no song";
    }
}

TEST_F(AutomationBuildTest, AClockWithMusicThatPlacesNoSongGivesNoItems)
{
    // Songs already queued are blocked; a build that could place only imaging must hand back
    // nothing, or each automation pass would append another run of carts.
    const QList<Song> songs = {songOf("Queued", "Ana"), songOf("Free", "Bo")};
    // In the last case the first walk places Sweeper and Free, 10 s and 210 s. The second places
    // Sweeper again but finds no song, so that cart is dropped and the build ends: 220 s and one
    // miss, yet four decisions, since dropped items keep theirs.
    const struct {
        const char* name;
        QList<AutomationClockSlot> clock;
        qsizetype queuedSongs;
        QStringList titles;
        double seconds;
        const char* message;
        qsizetype decisions;
    } cases[] = {
        {"the only song is queued", {imaging(0), music(1)}, 1, {}, 0, "Filled 0 items. 1 slots had no match.", 2},
        {"every song is queued, imaging around each music slot", {imaging(0), music(1), imaging(2), music(3)}, 2, {},
            0, "Filled 0 items. 2 slots had no match.", 4},
        {"a song placed keeps the imaging before it", {imaging(0), music(1)}, 1, {"Sweeper", "Free"}, 220,
            "Filled 2 items. 1 slots had no match.", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that expects no titles gets a library of just its queued songs, so every song in
        // it is blocked. The other case gets both songs, of which one is free.
        const QList<Song> library = c.titles.isEmpty() ? songs.mid(0, c.queuedSongs) : songs;
        AutomationBuildInputs inputs = inputsOf(library, {cartOf("Sweeper")});
        for (qsizetype i = 0; i < c.queuedSongs; ++i) {
            inputs.logItems.append(queuedItemOf(songs.at(i)));
        }
        const BuildResult result = buildOf(openRules(c.clock, 360), inputs);
        QStringList titles;
        for (const PlayoutItem& item : result.items) {
            titles.append(item.title);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_DOUBLE_EQ(result.totalSeconds, c.seconds);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.decisions.size(), c.decisions) << "the decisions still say what each visit found";
    }
}

TEST_F(AutomationBuildTest, ABuildEndsWithASongOrIsEmptyWhenTheRulesBlockSongsPartWay)
{
    // Carts of 0:10; songs of 3:30 unless a case says otherwise. Once the rules block every song
    // left, the walks that follow place imaging alone: none of it is kept, nor the imaging that
    // follows the last song of a walk that placed one.
    PlayoutAutomationSettings artistRule = openRules({imaging(0), music(1), imaging(2), music(3)}, 360);
    // Only this case sets an artist rule. Ana's second song is blocked after the first, so two of
    // the three songs can be placed whichever is drawn first.
    artistRule.artistSeparationMinutes = 60;
    // In the first case, walk one places C, song, C, song. Walk two places C, song, C and then
    // misses, and walk three finds no song at all. That is 12 visits with 3 misses, and after the
    // last song's trailing carts are dropped, three carts and three songs make 30 + 630 = 660 s.
    // Where the target is reached on imaging, 230 + 10 s meets the 240 s target, but the cart is
    // then dropped and the total falls back to 230.
    const struct {
        const char* name;
        PlayoutAutomationSettings settings;
        QList<Song> songs;
        QStringList shape;
        double seconds;
        const char* message;
        qsizetype decisions;
    } cases[] = {
        {"three songs, imaging around each music slot", openRules({imaging(0), music(1), imaging(2), music(3)}, 360),
            distinctSongs(3), {"C", "song", "C", "song", "C", "song"}, 660, "Filled 6 items. 3 slots had no match.", 12},
        {"a walk led by a song, imaging after it", openRules({music(0), imaging(1), imaging(2)}, 10), distinctSongs(2),
            {"song", "C", "C", "song"}, 440, "Filled 4 items. 1 slots had no match.", 9},
        {"the artist rule blocks the second song of an artist",
            artistRule, {songOf("One", "Ana"), songOf("Two", "Ana"), songOf("Three", "Bo")},
            {"C", "song", "C", "song"}, 440, "Filled 4 items. 2 slots had no match.", 8},
        {"the target is reached on imaging", openRules({music(0), imaging(1)}, 4), distinctSongs(5, "3:50"),
            {"song"}, 230, "Filled 1 items.", 2},
        {"no song at all", openRules({imaging(0), music(1), imaging(2)}, 60), {}, {}, 0,
            "Filled 0 items. 1 slots had no match.", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BuildResult result = buildOf(c.settings, inputsOf(c.songs, {cartOf("C")}));
        QStringList shape; // which song a slot draws is random
        for (const PlayoutItem& item : result.items) {
            shape.append(item.isSong() ? QString("song") : item.title);
        }
        EXPECT_EQ(shape, c.shape);
        // An empty result is allowed, but a result with items has to end on a song, whatever the
        // clock.
        EXPECT_TRUE(result.items.isEmpty() || result.items.last().isSong());
        EXPECT_DOUBLE_EQ(result.totalSeconds, c.seconds);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.decisions.size(), c.decisions) << "one decision per visit, the dropped imaging's too";
    }
}

TEST_F(AutomationBuildTest, BuildsEndWhenOnlyImagingCouldStillBePlaced)
{
    // A clock of imaging alone still fills its target.
    const BuildResult imagingOnly = buildOf(openRules({imaging(0)}, 6), inputsOf({}, cartsOf(3, "0:00")));
    EXPECT_EQ(imagingOnly.items.size(), 2) << "a length of 0:00 counts 180 s";
    EXPECT_DOUBLE_EQ(imagingOnly.totalSeconds, 360);

    // Negative lengths have to fall back to 180 s as well: if they were added as they stand, the
    // total would move away from the target. Two carts of 180 s make the 360 s asked for.
    const BuildResult negative = buildOf(openRules({imaging(0)}, 6), inputsOf({}, cartsOf(3, "-1:00")));
    EXPECT_DOUBLE_EQ(negative.totalSeconds, 360);

    // At one millisecond a cart, an hour would take 3.6 million placements. Imaging may repeat, so
    // the carts never run out, and the visit cap is what ends the build.
    const BuildResult tiny = buildOf(openRules({imaging(0), imaging(1)}, 60), inputsOf({}, cartsOf(3, "0:00.001")));
    EXPECT_EQ(tiny.decisions.size(), kMaxSlotVisits) << "ends at the visit cap";
    EXPECT_EQ(tiny.items.size(), kMaxSlotVisits);
    EXPECT_NEAR(tiny.totalSeconds, kMaxSlotVisits * 0.001, 1e-6);
}

TEST_F(AutomationBuildTest, SlotsRunInClockOrderWhateverTheirMinutes)
{
    // A walk places two songs of 210 s and two carts of 30 s, 480 s in all, so the 960 s target
    // takes exactly two walks and eight decisions. INT_MIN has to sort first, where a comparison
    // that subtracts minutes would overflow.
    const BuildResult result =
        buildOf(openRules({music(5), imaging(5), music(INT_MIN), imaging(-1)}, 16), inputsOf(distinctSongs(10), cartsOf(4, "0:30")));
    QList<int> minutes;
    QList<AutomationSlotKind> kinds;
    for (const BuildDecision& decision : result.decisions) {
        EXPECT_TRUE(decision.accepted);
        minutes.append(decision.minute);
        kinds.append(decision.kind);
    }
    EXPECT_EQ(minutes, (QList<int>{INT_MIN, -1, 5, 5, INT_MIN, -1, 5, 5}));
    EXPECT_EQ(kinds[2], AutomationSlotKind::imaging) << "imaging before music at one minute";
    EXPECT_EQ(kinds[3], AutomationSlotKind::music);
}

TEST_F(AutomationBuildTest, PlaylistModeDrawsFromTheSongsTheTracksName)
{
    // The folder slot can take songs 3 and 4 alone, while the other slot can take any of the three
    // the tracks name. The target is far beyond three songs, so the build goes on until they are
    // used up, and the 17 others must stay out even then.
    PlayoutAutomationSettings settings = openRules({music(1), music(2, "Folder: Chill")}, 600);
    settings.spotifyEnabled = true;
    QList<Song> songs = distinctSongs(20);
    songs[3].customBucket = "Chill";
    songs[4].customBucket = "Chill";
    // The second track differs from its song in case, yet it has to match. The title expected
    // below is the library's "Song 4", not the track's spelling, because the items come from the
    // library's songs.
    const QList<AutomationSpotifyTrack> tracks = {{"Song 3", "Artist 3"}, {"song 4", "ARTIST 4"}, {"Song 9", "Artist 9"}};
    const BuildResult result = buildOf(settings, inputsOf(songs), tracks);
    QStringList titles;
    for (const PlayoutItem& item : result.items) {
        titles.append(item.title);
    }
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Song 3", "Song 4", "Song 9"})) << "each named song once, nothing else";
}

class AutomationBuildInputsTest : public KestovaneTest {};

TEST_F(AutomationBuildInputsTest, TheApplicationsInputsComeFromTheManagersAndTheEngine)
{
    MusicLibraryManager library(home.file("cache"));
    Song pointed = songOf("Pointed", "Ana");
    pointed.durationSeconds = 200;
    library.setSongs({pointed, songOf("Plain", "Bo")});
    // The entry starts from the same song and is stored under its path, which is also the key
    // expected in songSeguePoints. "Plain" gets no entry and so must not appear there.
    SongCache cache = SongCache::startedFrom(pointed);
    cache.seguePointSeconds = 190;
    library.setMetadataCacheEntry(pointed.url.path(), cache);

    // The metadata has to be on disk before publishCachedCarts is called, since the carts' titles
    // and types come from it. The media reader passed to the manager returns nothing useful. Only
    // the first cart has a segue point, so only that one is expected among the imaging points.
    putFile(QDir(ImagingManager::defaultCacheDir()).filePath(kImagingMetadataFileName),
        toCompactJson(QJsonObject{
            {"/I/1.mp3", QJsonObject{{"title", "Sweep"}, {"type", "Sweepers"}, {"seguePointSeconds", 4}}},
            {"/I/2.mp3", QJsonObject{{"title", "Promo"}, {"type", "Station Promos"}}}}));
    ImagingManager imagingLibrary([](const QString&) { return ImagingMediaInfo{}; });
    imagingLibrary.publishCachedCarts({QUrl::fromLocalFile("/I")});

    PlayoutEngine engine;
    engine.appendItems({queuedItemOf(pointed)});
    engine.setPlayHistory({{clock.now().addSecs(-120 * 60), QUrl::fromLocalFile("/m/old.mp3"), "Old", QString("Cy"),
                               std::nullopt, std::nullopt, std::nullopt, "song"},
        {clock.now().addSecs(-100 * 60), QUrl::fromLocalFile("/m/x.mp3"), "Recent", QString("Dee"), std::nullopt,
            std::nullopt, std::nullopt, "song"}});

    PlayoutAutomationSettings settings;
    // The window of 110 minutes lies between the two plays, 120 and 100 minutes ago, so the older
    // one has to be left out.
    settings.titleSeparationMinutes = 110;
    AutomationSongKeyCache keys;
    const AutomationBuildInputs inputs = AutomationBuildInputs::from(settings, engine, library, imagingLibrary, keys);
    EXPECT_EQ(inputs.songs.size(), 2);
    EXPECT_EQ(inputs.songSeguePoints, (QHash<QString, double>{{pointed.url.path(), 190}}));
    EXPECT_EQ(inputs.imagingItems.size(), 2);
    EXPECT_EQ(inputs.imagingSeguePoints, (QHash<QString, double>{{"/I/1.mp3", 4}}));
    // The lookup uses lower case while the file says "Station Promos", so categories must match
    // without regard to case.
    ASSERT_EQ(inputs.imagingItemsInCategory("station promos").size(), 1);
    EXPECT_EQ(inputs.imagingItemsInCategory("station promos")[0].title, "Promo");
    EXPECT_EQ(inputs.logItems.size(), 1);
    ASSERT_EQ(inputs.ruleHistory.size(), 1) << "the history of the longest rule window";
    EXPECT_EQ(inputs.ruleHistory[0].title, "Recent");
    EXPECT_EQ(inputs.now, clock.now());
}

TEST_F(AutomationBuildInputsTest, KeptSongKeysServeOnlyTheSongsTheyWereMadeFor)
{
    MusicLibraryManager library(home.file("cache"));
    ImagingManager imagingLibrary([](const QString&) { return ImagingMediaInfo{}; });
    PlayoutEngine engine;
    engine.appendItems({queuedItemOf(songOf("On Air", "Ana"))});
    PlayoutAutomationSettings settings = openRules({slotAt(1, AutomationSlotKind::music, "Any Music")}, 600);
    settings.artistSeparationMinutes = 22;
    AutomationSongKeyCache keys;
    AutomationRandom random(5);
    // The optional argument has two uses. If it points at an empty pointer, the keys of this build
    // are stored there; if it points at kept keys, they replace the fresh ones, which imitates a
    // build that was handed an out-of-date table. Titles are sorted because the order of the draws
    // is random.
    const auto placedTitles = [&](std::shared_ptr<const AutomationLibraryKeys>* kept = nullptr) {
        AutomationBuildInputs inputs = AutomationBuildInputs::from(settings, engine, library, imagingLibrary, keys);
        if (kept) {
            if (*kept) {
                inputs.songKeys = *kept; // keys of an earlier library
            } else {
                *kept = inputs.songKeys;
            }
        }
        QStringList titles;
        for (const PlayoutItem& item : build(settings, inputs, {}, random).items) {
            titles.append(item.title);
        }
        titles.sort();
        return titles;
    };

    Song song = songOf("Tune", "Ana");
    library.setSongs({song, songOf("Free", "Bo")});
    std::shared_ptr<const AutomationLibraryKeys> first;
    EXPECT_EQ(placedTitles(&first), QStringList{"Free"}) << "Ana is on air";
    // The pointers are compared, not the contents: equal keys made a second time would fail here.
    EXPECT_EQ(AutomationBuildInputs::from(settings, engine, library, imagingLibrary, keys).songKeys, first)
        << "an unchanged library keeps its keys";

    // The old table still lists this file under Ana, who is on air. A build that trusted it would
    // block "Tune", so finding the song in both results below shows that the table is checked
    // against the songs it is used for.
    song.artist = "Cy"; // retagged: the same file, another artist
    library.setSongs({song, songOf("Free", "Bo")});
    EXPECT_EQ(placedTitles(), (QStringList{"Free", "Tune"}));
    EXPECT_EQ(placedTitles(&first), (QStringList{"Free", "Tune"})) << "keys of another library are not taken";

    // "Blocked" has no keys in an older table. It must still be held back through its featured
    // artist, which shows that the keys of added songs are used and not just made.
    library.setSongs({song, songOf("Free", "Bo"), songOf("Added", "Eve"), songOf("Blocked", "Dee feat. Ana")});
    EXPECT_EQ(placedTitles(), (QStringList{"Added", "Free", "Tune"})) << "added songs come with their own keys";
    library.setSongs({songOf("Free", "Bo")});
    EXPECT_EQ(placedTitles(), QStringList{"Free"}) << "a removed song is never placed";
}

class AutomationSongKeyCacheTest : public KestovaneTest {
protected:
    // The optional pointer receives the key table that the build was given, so that a test can
    // compare it with the one the cache keeps.
    QStringList placedTitles(AutomationSongKeyCache& keys, std::shared_ptr<const AutomationLibraryKeys>* taken = nullptr)
    {
        AutomationBuildInputs inputs = AutomationBuildInputs::from(settings, engine, library, imagingLibrary, keys);
        if (taken) {
            *taken = inputs.songKeys;
        }
        QStringList titles;
        for (const PlayoutItem& item : build(settings, inputs, {}, random).items) {
            titles.append(item.title);
        }
        titles.sort();
        return titles;
    }
    // Runs the oldest held job and gives what it hands back to the main thread.
    BackgroundTaskRunner::Continuation runOldestJob()
    {
        // The job is moved out before its place in the queue is removed, and it runs after that.
        // The queue must not be empty. What comes back may be an empty continuation, when the job
        // found nothing to hand over.
        BackgroundTaskRunner::Job job = std::move(runner->jobs.front());
        runner->jobs.pop_front();
        return job();
    }

    MusicLibraryManager library{home.file("cache")};
    ImagingManager imagingLibrary{[](const QString&) { return ImagingMediaInfo{}; }};
    PlayoutEngine engine;
    PlayoutAutomationSettings settings = openRules({slotAt(1, AutomationSlotKind::music, "Any Music")}, 600);
    AutomationRandom random{5};
    // Jobs wait here until a test runs them, which fixes the moment at which the worker acts. Each
    // test builds its own cache, so it can choose between this runner and the real pool.
    std::shared_ptr<HeldTaskRunner> runner = std::make_shared<HeldTaskRunner>();
};

TEST_F(AutomationSongKeyCacheTest, TheKeysOfChangedSongsAreMadeOnAWorkerAndTakenByTheNextBuild)
{
    engine.appendItems({queuedItemOf(songOf("On Air", "Ana"))});
    settings.artistSeparationMinutes = 22;
    AutomationSongKeyCache keys(runner);

    library.setSongs({songOf("Tune", "Ana"), songOf("Free", "Bo"), songOf("Guest", "Cy feat. Ana")});
    // The call queues a job and returns. Until that job has run and handed over its result the
    // cache counts as making and keeps no table.
    keys.songsChanged(library.songs());
    EXPECT_TRUE(keys.isMaking());
    EXPECT_EQ(keys.keptKeys(), nullptr) << "nothing is made on the main thread";
    ASSERT_EQ(runner->runAll(), 1);
    const std::shared_ptr<const AutomationLibraryKeys> made = keys.keptKeys();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->describes(library.songs()));
    EXPECT_FALSE(keys.isMaking());

    std::shared_ptr<const AutomationLibraryKeys> taken;
    EXPECT_EQ(placedTitles(keys, &taken), QStringList{"Free"}) << "Ana is on air, also as a featured artist";
    // The same pointer shows that the build shared the finished table; a table of equal content
    // made by the build itself would not pass.
    EXPECT_EQ(taken, made) << "the build takes the worker's keys and makes none";

    library.setSongs(library.songs()); // announced again, unchanged
    keys.songsChanged(library.songs());
    EXPECT_TRUE(runner->jobs.empty());
    EXPECT_EQ(keys.keptKeys(), made);

    library.setSongs({songOf("Free", "Bo")});
    keys.songsChanged(library.songs());
    // The old table is released as soon as the change is announced, before its successor has been
    // made.
    EXPECT_EQ(keys.keptKeys(), nullptr) << "the keys of songs the library no longer holds are let go of";
    runner->runAll();
    EXPECT_EQ(placedTitles(keys, &taken), QStringList{"Free"});
    EXPECT_EQ(taken, keys.keptKeys());
}

TEST_F(AutomationSongKeyCacheTest, KeysMadeForSongsTheLibraryNoLongerHoldsAreDropped)
{
    AutomationSongKeyCache keys(runner);
    library.setSongs({songOf("First", "Ana")});
    keys.songsChanged(library.songs());
    // The job has finished but its result is not handed over yet. Holding the continuation opens
    // the gap between worker and main thread in which the library can change.
    const BackgroundTaskRunner::Continuation handOverFirst = runOldestJob();
    ASSERT_TRUE(handOverFirst != nullptr);

    library.setSongs({songOf("Second", "Bo")}); // changes before the first table is handed over
    keys.songsChanged(library.songs());
    handOverFirst();
    EXPECT_EQ(keys.keptKeys(), nullptr) << "the first table is dropped";
    library.setSongs({songOf("Third", "Cy")}); // and again before the second is even started
    keys.songsChanged(library.songs());
    // The first job was taken off the queue above, so the oldest is now the one for "Second". By
    // the time it starts the library holds "Third", so it returns without a continuation, and the
    // next job makes the table that is kept.
    EXPECT_TRUE(runOldestJob() == nullptr) << "a table no longer wanted is not made";
    runner->runAll();
    ASSERT_NE(keys.keptKeys(), nullptr);
    EXPECT_TRUE(keys.keptKeys()->describes(library.songs()));
    EXPECT_EQ(placedTitles(keys), QStringList{"Third"});
}

TEST_F(AutomationSongKeyCacheTest, ABuildBeforeTheWorkerTakesTheTableInTheMakingAndNoSecondIsMade)
{
    AutomationSongKeyCache keys(runner);
    library.setSongs({songOf("Tune", "Ana"), songOf("Free", "Bo")});
    keys.songsChanged(library.songs());
    std::shared_ptr<const AutomationLibraryKeys> taken;
    // The worker's job is still held here, so the build cannot wait for it and has to get a
    // complete table without it.
    EXPECT_EQ(placedTitles(keys, &taken), (QStringList{"Free", "Tune"}));
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(taken->describes(library.songs()));
    runner->runAll();
    // When the held job runs at last, it must not replace the table the build has already taken.
    EXPECT_EQ(keys.keptKeys(), taken);

    // The same on the worker pool, whichever of the build and the worker comes first.
    AutomationSongKeyCache pooled(BackgroundTaskRunner::threadPool());
    library.setSongs({songOf("Other", "Cy")});
    pooled.songsChanged(library.songs());
    EXPECT_EQ(placedTitles(pooled, &taken), QStringList{"Other"});
    // The wait lets the worker finish, and the posted events then bring its result to the main
    // thread. In the other order the result could still be on its way when the kept keys are read.
    workerThreadPool().waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(pooled.keptKeys(), taken);
}

TEST(AutomationLibraryKeysTest, ALongLibrarysKeysAreThoseOfEachSongAlone)
{
    // Enough songs and repeated credits for the table to be made in several pieces at once.
    const QStringList credits = {"Ána Ríos & The Wave", "", "DJ Flow x MC Kay", "Chloé", "The Wave", "unknown"};
    QList<Song> songs;
    for (int i = 0; i < 3000; ++i) {
        // The remainders mix the shapes: every seventh title names a guest, credits repeat every
        // six songs, and every eleventh gets a number added. Song 7 is "Tune 7 (feat. Guest 2)"
        // with an empty credit, and song 11 is "TUNE 11" by "unknown 2".
        songs.append(songOf(i % 7 == 0 ? QString("Tune %1 (feat. Guest %2)").arg(i).arg(i % 5) : QString("TUNE %1").arg(i),
            credits.at(i % credits.size()) + (i % 11 == 0 ? QString(" %1").arg(i % 3) : QString())));
    }
    const AutomationLibraryKeys keys(songs);
    for (qsizetype index = 0; index < songs.size(); ++index) {
        const Song& song = songs.at(index);
        const AutomationLibraryKeys::Keys& songKeys = keys.of(index);
        // The expected value is worked out from this song alone, so a key mixed up between pieces
        // of the table would show. ASSERT stops at the first bad song and prints its index.
        ASSERT_EQ(songKeys.titleKey, matchKey(song.title)) << index;
        ASSERT_EQ(keys.keyText(songKeys.artistMatchKeyId), matchKey(song.artist)) << index;
        QSet<QString> artists;
        for (const int id : songKeys.artistKeyIds) {
            artists.insert(keys.keyText(id));
        }
        ASSERT_EQ(artists, itemArtistKeys(song.artist, song.title)) << index;
        // The set above would swallow a repeated artist, so the number of ids is compared with it
        // as well.
        ASSERT_EQ(qsizetype(artists.size()), songKeys.artistKeyIds.size()) << "each artist once: " << index;
        QList<qsizetype> sameFile;
        // All matches are collected, so a missing song, a repeated index or another song's index
        // would each fail the comparison.
        keys.forEachSongWithFile(AutomationRuleState::fileKey(song.url), [&](qsizetype found) { sameFile.append(found); });
        ASSERT_EQ(sameFile, QList<qsizetype>{index});
    }
}
