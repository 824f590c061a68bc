// Silence trims, segue points and the track editor's edits written into songs and their entries.

#include "library/MusicLibraryManager.h"
#include "TestHome.h"

#include <cmath>
#include <limits>

using namespace kestovane;
using namespace kestovane::test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The manager sits in a unique_ptr so that a test can destroy it and open a second one on the same
// cache folder.
class SongPointsAndEditsTest : public KestovaneTest {
protected:
    SongPointsAndEditsTest() { manager = std::make_unique<MusicLibraryManager>(home.file("cache")); }

    // A song "/m/<name>.mp3" of the given length; `cached` ones have an entry with the same tags.
    Song addSong(const QString& name, std::optional<double> seconds, bool cached = true, std::optional<QString> genre = "Rock")
    {
        Song song;
        song.url = QUrl::fromLocalFile("/m/" + name + ".mp3");
        song.title = "Tag " + name;
        song.artist = "Tag Artist";
        song.genre = genre;
        song.durationSeconds = seconds;
        // The list is copied, extended and set back as a whole. Neither this nor writing the entry
        // raises contentVersion, which is why tests can expect it to be 0 after adding songs.
        QList<Song> songs = manager->songs();
        songs.append(song);
        manager->setSongs(songs);
        if (cached) {
            manager->setMetadataCacheEntry(path(name),
                SongCache{.title = song.title, .artist = song.artist, .genre = genre, .durationSeconds = seconds});
        }
        // The returned song is a snapshot: its id addresses later edits, but its fields do not
        // follow them. Use song(name) for current values.
        return song;
    }

    static QString path(const QString& name) { return "/m/" + name + ".mp3"; }
    SongCache entry(const QString& name) const { return manager->metadataCache().value(path(name)); }
    bool hasEntry(const QString& name) const { return manager->metadataCache().contains(path(name)); }

    // The reference points into the manager's list, so read from it before the list changes. A
    // name that is not found gives a default song, static so that the reference outlives the call.
    const Song& song(const QString& name) const
    {
        static const Song none;
        const auto found = std::find_if(manager->songs().cbegin(), manager->songs().cend(),
            [&](const Song& each) { return each.url.path() == path(name); });
        return found != manager->songs().cend() ? *found : none;
    }

    std::unique_ptr<MusicLibraryManager> manager;
};

std::string text(std::optional<double> seconds)
{
    return seconds ? std::to_string(*seconds) : std::string("absent");
}

} // namespace

// The start is clamped first, to at most the length minus 0.15. The end trim may then use what
// remains, again less 0.15, and the intro is limited to the length minus the end trim. An intro is
// kept only if it lies more than 0.05 after the start. Without a usable length all three are
// dropped.
TEST_F(SongPointsAndEditsTest, TrackEditsClampTrimsAndIntroAgainstTheBestKnownLength)
{
    struct Case {
        const char* what;
        std::optional<double> storedLength;
        std::optional<double> analysedLength;
        double start;
        double end;
        std::optional<double> intro;
        std::optional<double> storedStart;
        std::optional<double> storedEnd;
        std::optional<double> storedIntro;
    };
    // Traced for length 200: a start of 250 becomes 199.85, which leaves 200 - 199.85 - 0.15 = 0
    // for the end, so the end is absent. An intro of 199.95 passes the limit of 199.90, while
    // 199.88 does not. An intro of 180 with an end trim of 50 moves back to 150. In the last row
    // the stored length 100 gives 100 - 10 - 0.15 = 89.85; with the analysed 200, the end of 95
    // would have been kept.
    const Case cases[] = {
        {"plain", 200, std::nullopt, 10, 20, 15, 10, 20, 15},
        {"start past the end", 200, std::nullopt, 250, 20, 199.95, 199.85, std::nullopt, 199.95},
        {"intro not after start + 0.05", 200, std::nullopt, 250, 0, 199.88, 199.85, std::nullopt, std::nullopt},
        {"too small to matter", 200, std::nullopt, 0.0005, 0.001, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"negative", 200, std::nullopt, -3, -1, -2, std::nullopt, std::nullopt, std::nullopt},
        {"intro 10.04 after start 10", 200, std::nullopt, 10, 0, 10.04, 10, std::nullopt, std::nullopt},
        {"intro 10.06 after start 10", 200, std::nullopt, 10, 0, 10.06, 10, std::nullopt, 10.06},
        {"intro past the end trim", 200, std::nullopt, 0, 50, 180, std::nullopt, 50, 150},
        {"no length at all", std::nullopt, std::nullopt, 10, 20, 15, std::nullopt, std::nullopt, std::nullopt},
        {"a stored NaN length", kNaN, std::nullopt, 10, 20, 15, std::nullopt, std::nullopt, std::nullopt},
        {"only the editor's analysed length", std::nullopt, 200, 10, 20, 15, 10, 20, 15},
        {"the stored length wins over the analysed", 100, 200, 10, 95, std::nullopt, 10, 89.85, std::nullopt},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one manager, so each needs its own name and thus its own path.
        const QString name = QString::number(index++);
        const Song target = addSong(name, c.storedLength);
        const qint64 version = manager->contentVersion();
        TrackLibraryEdits edits{.title = target.title, .artist = target.artist, .genre = "Rock",
            .defaultTrimStartSeconds = c.start, .defaultTrimEndSeconds = c.end, .introPointSeconds = c.intro};
        manager->applyTrackEdits(edits, target.id, c.analysedLength);

        const SongCache stored = entry(name);
        for (const auto& [value, expected, field] : {std::tuple{stored.defaultTrimStartSeconds, c.storedStart, "start"},
                 std::tuple{stored.defaultTrimEndSeconds, c.storedEnd, "end"},
                 std::tuple{stored.introPointSeconds, c.storedIntro, "intro"}}) {
            // Presence is asserted before the values are dereferenced below. A mismatch ends the
            // whole test, so later rows are not run.
            ASSERT_EQ(value.has_value(), expected.has_value()) << field << ": " << text(value);
            if (expected) {
                // The tolerance absorbs rounding in results such as 200 - 0.15.
                EXPECT_NEAR(*value, *expected, 1e-9) << field;
            }
        }
        EXPECT_EQ(song(name).defaultTrimStartSeconds, stored.defaultTrimStartSeconds);
        EXPECT_EQ(song(name).defaultTrimEndSeconds, stored.defaultTrimEndSeconds);
        EXPECT_EQ(song(name).introPointSeconds, stored.introPointSeconds);
        // One call counts as one change, even for rows where every value ends up absent.
        EXPECT_EQ(manager->contentVersion(), version + 1);
    }
}

// Titles are trimmed before the comparison, and an empty title falls back to the tag. Genre
// differs: emptying it is a choice of its own, stored as an empty override that hides the tag, but
// only when there is a tag to hide.
TEST_F(SongPointsAndEditsTest, TrackEditsBecomeOverridesOnlyWhereTheyDifferFromTheStoredTags)
{
    struct Case {
        const char* what;
        QString title;
        std::optional<QString> genre;
        bool genreTagged;
        std::optional<QString> titleOverride;
        QString shownTitle;
        std::optional<QString> genreOverride;
        std::optional<QString> shownGenre;
    };
    // The titles "Tag 0" to "Tag 4" must match the row's position, because addSong builds the tag
    // from the index. Inserting or moving a row means renumbering them.
    const Case cases[] = {
        {"the tag title with extra blanks", "  Tag 0  ", "Rock", true, std::nullopt, "Tag 0", std::nullopt, "Rock"},
        {"an emptied title", "", "Rock", true, std::nullopt, "Tag 1", std::nullopt, "Rock"},
        {"a new title", " Better ", "Rock", true, "Better", "Better", std::nullopt, "Rock"},
        {"a cleared genre hides the tag", "Tag 3", "", true, std::nullopt, "Tag 3", "", std::nullopt},
        {"a cleared genre of an untagged song", "Tag 4", "", false, std::nullopt, "Tag 4", std::nullopt, std::nullopt},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::number(index++);
        // The genre is passed explicitly because the default argument would tag the song with
        // "Rock".
        const Song target = addSong(name, 200, true, c.genreTagged ? std::optional<QString>("Rock") : std::nullopt);
        // An override set earlier is replaced either way.
        SongCache earlier = entry(name);
        earlier.titleOverride = "Earlier";
        manager->setMetadataCacheEntry(path(name), earlier);
        manager->applyTrackEdits({.title = c.title, .artist = "Tag Artist", .genre = c.genre}, target.id);
        EXPECT_EQ(entry(name).titleOverride, c.titleOverride);
        EXPECT_EQ(song(name).title, c.shownTitle);
        EXPECT_EQ(entry(name).genreOverride, c.genreOverride);
        EXPECT_EQ(song(name).genre, c.shownGenre);
        // The edit repeats the stored artist, so no override may appear.
        EXPECT_EQ(entry(name).artistOverride, std::nullopt);
    }
}

TEST_F(SongPointsAndEditsTest, TrackEditsMakeTheMissingEntryAndSurviveARestart)
{
    Song target = addSong("new", 200, false);
    target.customBucket = "Drive";
    target.seguePointSeconds = 190;
    // Replaces the list, so that the manager's song carries the bucket and segue point that the
    // new entry must take over.
    manager->setSongs({target});
    manager->applyTrackEdits({.title = "Edited", .artist = "Tag Artist", .defaultTrimStartSeconds = 2}, target.id);
    // An unknown id changes nothing, which is why contentVersion below is 1 and not 2.
    manager->applyTrackEdits({.title = "Ignored"}, QUuid::createUuid());
    ASSERT_TRUE(hasEntry("new"));
    EXPECT_EQ(entry("new").title, "Tag new") << "the song's values become the stored tags";
    EXPECT_EQ(entry("new").titleOverride, "Edited");
    EXPECT_EQ(entry("new").customBucket, "Drive");
    EXPECT_EQ(entry("new").seguePointSeconds, 190);
    EXPECT_EQ(manager->contentVersion(), 1);

    clock.advance(1);
    // The first manager is gone before the second opens the same folder, so the values checked
    // below come from what was stored there.
    manager.reset();
    MusicLibraryManager reloaded(home.file("cache"));
    EXPECT_EQ(reloaded.metadataCache().value(path("new")).titleOverride, "Edited");
    EXPECT_EQ(reloaded.metadataCache().value(path("new")).defaultTrimStartSeconds, 2);
}

// Trims reach a song whether or not it has an entry, but no entry is created for them. This
// differs from segue points, which are refused without one.
TEST_F(SongPointsAndEditsTest, SilenceTrimsWriteSongsAndExistingEntriesOnly)
{
    const Song measured = addSong("measured", 200);
    const Song unmeasured = addSong("unmeasured", std::nullopt);
    const Song uncached = addSong("uncached", 200, false);
    const Song untouched = addSong("untouched", 200);

    manager->applySilenceTrims({});
    EXPECT_EQ(manager->contentVersion(), 0);

    // The arguments are start, end and scanned length. The first scan reports 201 against a stored
    // 200, the second supplies a length where none is stored. NaN drops only the start; the end of
    // 180 in the same result is kept. The three songs together raise contentVersion once.
    manager->applySilenceTrims({
        {measured.id, SilenceScanResult::certain(0.5, 198.0, 201.0)},
        {unmeasured.id, SilenceScanResult::certain(kNaN, 180.0, 181.0)},
        {uncached.id, SilenceScanResult::certain(1.0, 199.0, 200.0)},
    });
    EXPECT_EQ(entry("measured").silenceTrimStart, 0.5);
    EXPECT_EQ(entry("measured").durationSeconds, 200) << "a stored length stays";
    EXPECT_EQ(entry("unmeasured").durationSeconds, 181) << "a missing length is taken from the scan";
    EXPECT_EQ(entry("unmeasured").silenceTrimStart, std::nullopt) << "NaN is stored as absent";
    EXPECT_EQ(song("unmeasured").silenceTrimStart, std::nullopt);
    EXPECT_EQ(song("unmeasured").silenceTrimEnd, 180);
    EXPECT_EQ(song("uncached").silenceTrimEnd, 199);
    EXPECT_FALSE(hasEntry("uncached"));
    EXPECT_EQ(song("untouched").silenceTrimStart, std::nullopt);
    EXPECT_EQ(manager->contentVersion(), 1);

    manager->applySilenceTrims({{QUuid::createUuid(), SilenceScanResult::certain(1, 2, 3)}});
    EXPECT_EQ(manager->contentVersion(), 2) << "a map without a known song still saves";
}

// A song without an entry is left untouched, both when set singly and in a batch, and a call that
// writes nothing leaves contentVersion alone.
TEST_F(SongPointsAndEditsTest, SeguePointsNeedAnEntry)
{
    const Song cached = addSong("cached", 200);
    const Song uncached = addSong("uncached", 200, false);

    manager->setSeguePoint(185.5, cached);
    EXPECT_EQ(entry("cached").seguePointSeconds, 185.5);
    EXPECT_EQ(song("cached").seguePointSeconds, 185.5);
    Song copyWithOtherID = cached;
    // With a new id, only the path can still lead to the listed song.
    copyWithOtherID.id = QUuid::createUuid();
    manager->setSeguePoint(std::nullopt, copyWithOtherID);
    EXPECT_EQ(song("cached").seguePointSeconds, std::nullopt) << "matched by path";
    EXPECT_EQ(entry("cached").seguePointSeconds, std::nullopt);
    // NaN clears the point just as an absent value does, so it is not stored as a number.
    manager->setSeguePoint(kNaN, cached);
    EXPECT_EQ(entry("cached").seguePointSeconds, std::nullopt);
    // Taken after the three writes above, as the baseline for the calls that must not count and
    // for the one batch that must.
    const qint64 version = manager->contentVersion();
    manager->setSeguePoint(100, uncached);
    EXPECT_EQ(song("uncached").seguePointSeconds, std::nullopt);
    EXPECT_EQ(manager->contentVersion(), version);

    EXPECT_TRUE(manager->applySeguePoints({{uncached.id, 170}}).isEmpty());
    EXPECT_EQ(manager->contentVersion(), version) << "no song with an entry: nothing saved";
    // A mixed batch is not rejected as a whole: the cached song is written and its id returned,
    // the other is skipped.
    EXPECT_EQ(manager->applySeguePoints({{uncached.id, 170}, {cached.id, 171}}), QSet<QUuid>{cached.id})
        << "only the songs written are reported";
    EXPECT_EQ(song("cached").seguePointSeconds, 171);
    EXPECT_EQ(entry("cached").seguePointSeconds, 171);
    EXPECT_EQ(song("uncached").seguePointSeconds, std::nullopt);
    EXPECT_EQ(manager->contentVersion(), version + 1);
}
