/*
 * Edits segues, gains and overlays on small logs in a playout engine, and steps through its
 * silence scans. The fixture fills the log, marks each row's segue as managed by the analysis and
 * clears the recorded saves, so what a test then sees comes from its own edits. Saves and scans
 * wait on the test clock: a test has to advance it before their effects show, which also lets it
 * check that several edits end in one save or that a replaced request does not run.
 */
#include "PlayoutTestItems.h"
#include "TestHome.h"

#include "playout/PlayoutEngine.h"

#include <cmath>
#include <limits>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Mode = SegueSettings::Mode;
using Status = PlayoutItem::PlayoutStatus;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Durations are text in minutes and seconds, so "0:03" is three seconds. The item is taken by
// value, so the caller's row keeps its own duration.
PlayoutItem assignmentLasting(PlayoutItem item, const QString& duration)
{
    item.duration = duration;
    return item;
}

// Sets nothing but the overlap; the mode keeps its default, which the tests read back as
// transition.
SegueSettings assignmentTransition(double overlap)
{
    SegueSettings segue;
    segue.overlapSeconds = overlap;
    return segue;
}

// The values are listed by hand: a number added to the settings is checked only once it is added
// here too.
bool allFinite(const SegueSettings& s)
{
    for (double value : {s.overlapSeconds, s.trackAVolumeStart, s.trackAVolumeEnd, s.trackBVolumeStart,
             s.trackBVolumeEnd, s.trackAGain, s.trackBGain, s.overlayStartSeconds, s.overlayDuckingReduction,
             s.overlayDuckingFadeSeconds, s.trimTrackAEndSeconds, s.trimTrackBStartSeconds, s.trackAFadeOutSeconds,
             s.trackBFadeInSeconds}) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

class SegueAssignmentTest : public KestovaneTest {
protected:
    // Attached before any test body runs, so the recorder sees the saves that follow from the
    // first log on.
    SegueAssignmentTest() { saves.attach(engine, clock); }

    // Every row's segue is marked as set by the analysis, so a test sees which ones an edit frees.
    void startWith(const QList<PlayoutItem>& items)
    {
        engine.setItems(items);
        QSet<QUuid> ids;
        for (const PlayoutItem& item : items) {
            ids.insert(item.id);
        }
        // Marks rows by id and so needs the items in place first. The saves are cleared last, so
        // those recorded during the setup do not count.
        engine.setAutomaticallyManagedSegueItemIDs(ids);
        saves.clear();
    }

    // Take the reference after the edit under test; a later change to the log may leave it
    // dangling.
    const SegueSettings& segueOf(int index) const { return engine.items()[index].segueToNext; }
    // Managed rows are known by id, so the mark follows a row that an edit has moved; the index is
    // looked up in the present order.
    bool isManaged(int index) const
    {
        return engine.automaticallyManagedSegueItemIDs().contains(engine.items()[index].id);
    }

    // Declared before the engine and therefore destroyed after it, so the recorder outlives the
    // engine it is attached to.
    LogSaves saves;
    PlayoutEngine engine;
};

} // namespace

TEST_F(SegueAssignmentTest, ACrossFadeThatCoversAnImagingElementBecomesAnOverlay)
{
    // An overlap covers the element from its length less 0.03 s on: for 3 s that is 2.97, so 2.9
    // stays a crossfade. The overlay starts at the overlap less the length, but not below 0: 5 - 3
    // = 2, and 2.97 - 3 becomes 0.
    const struct {
        const char* name;
        PlayoutItem first;
        PlayoutItem second;
        double overlap;
        bool becomesOverlay;
        double overlayStart;
    } cases[] = {
        {"overlap longer than the element", assignmentLasting(imagingRow("i"), "0:03"), assignmentLasting(songRow("s"), "3:00"), 5.0, true, 2.0},
        {"overlap within 0.03 s of it", assignmentLasting(imagingRow("i"), "0:03"), assignmentLasting(songRow("s"), "3:00"), 2.97, true, 0.0},
        {"overlap short of it", assignmentLasting(imagingRow("i"), "0:03"), assignmentLasting(songRow("s"), "3:00"), 2.9, false, 0},
        {"a very short element, overlap 0.12", [] {
             // The results for both short elements fit a length of 0.15 s: an overlap of 0.15 -
             // 0.03 = 0.12 just covers it, 0.11 does not, and 0.12 - 0.15 gives a start of 0. With
             // the 0.1 s that is audible, 0.11 would already be enough.
             PlayoutItem item = imagingRow("i");
             item.silenceScan = SilenceScanResult{0.05, 0.15, 0.15, 1.0, {}, {}}; // 0.1 s audible
             return item;
         }(), assignmentLasting(songRow("s"), "3:00"), 0.12, true, 0.0},
        {"a very short element, overlap 0.11", [] {
             PlayoutItem item = imagingRow("i");
             item.silenceScan = SilenceScanResult{0.05, 0.15, 0.15, 1.0, {}, {}}; // 0.1 s audible
             return item;
         }(), assignmentLasting(songRow("s"), "3:00"), 0.11, false, 0},
        {"song into imaging never", assignmentLasting(songRow("s"), "0:03"), assignmentLasting(imagingRow("i"), "0:10"), 5.0, false, 0},
        {"a cut never", assignmentLasting(imagingRow("i"), "0:03"), assignmentLasting(songRow("s"), "3:00"), 0.0, false, 0},
        {"a negative overlap never", assignmentLasting(imagingRow("i"), "0:03"), assignmentLasting(songRow("s"), "3:00"), -1.0, false, 0},
    };
    for (const auto& c : cases) {
        PlayoutItem first = c.first;
        first.segueToNext.overlapSeconds = 1.25; // kept by an overlay
        // The third row shows how far an edit reaches: its segue must stay managed in each case.
        startWith({first, c.second, assignmentLasting(songRow("after"), "3:00")});

        engine.segues().setSegue(assignmentTransition(c.overlap), 0);

        EXPECT_EQ(titlesOf(engine.items()), (QStringList{first.title, c.second.title, "after"})) << c.name;
        if (c.becomesOverlay) {
            EXPECT_EQ(segueOf(0).mode, Mode::overlay) << c.name;
            // The edit's overlap went into the overlay's start; the row keeps the overlap it had
            // before.
            EXPECT_DOUBLE_EQ(segueOf(0).overlapSeconds, 1.25) << c.name;
            EXPECT_NEAR(segueOf(0).overlayStartSeconds, c.overlayStart, 1e-9) << c.name;
            // Turning into an overlay frees the row beneath as well, while an ordinary edit frees
            // just the edited row.
            EXPECT_FALSE(isManaged(1)) << c.name;
        } else {
            EXPECT_EQ(segueOf(0).mode, Mode::transition) << c.name;
            // Stored as given, also for 0 and -1, which are cuts.
            EXPECT_EQ(segueOf(0).overlapSeconds, c.overlap) << c.name;
            EXPECT_TRUE(isManaged(1)) << c.name;
        }
        EXPECT_FALSE(isManaged(0)) << c.name;
        EXPECT_TRUE(isManaged(2)) << c.name;
    }
}

TEST_F(SegueAssignmentTest, EditedSeguesAreSanitizedBeforeTheyAreStoredAndSaved)
{
    startWith({assignmentLasting(songRow("a"), "3:00"), assignmentLasting(songRow("b"), "3:00")});
    // Apart from the overlap, each value set here is out of range or not finite, to show what is
    // stored in its place.
    SegueSettings edited = assignmentTransition(-2);
    edited.trackAGain = 25;
    edited.trackBGain = -3;
    edited.overlayDuckingReduction = 1.5;
    edited.overlayDuckingFadeSeconds = 0;
    edited.trimTrackBStartSeconds = -1;
    edited.trackAVolumeEnd = kInfinity;
    edited.trackBFadeInSeconds = kNaN;

    engine.segues().setSegue(edited, 0);

    const SegueSettings& stored = segueOf(0);
    EXPECT_EQ(stored.overlapSeconds, -2); // a negative overlap stays: it is a cut
    // Finite values go to the nearest bound: gains lie within 0 to 10, so 25 becomes 10 and -3
    // becomes 0. The ducking fade has a lower bound of 0.01 rather than 0.
    EXPECT_EQ(stored.trackAGain, 10);
    EXPECT_EQ(stored.trackBGain, 0);
    EXPECT_EQ(stored.overlayDuckingReduction, 0.9);
    EXPECT_EQ(stored.overlayDuckingFadeSeconds, 0.01);
    EXPECT_EQ(stored.trimTrackBStartSeconds, 0);
    // Infinity ends up as full volume and the NaN fade as no fade, so neither is stored.
    EXPECT_EQ(stored.trackAVolumeEnd, 1.0);
    EXPECT_EQ(stored.trackBFadeInSeconds, 0);
    EXPECT_FALSE(isManaged(0));
    EXPECT_TRUE(isManaged(1));

    // A NaN overlap takes the default instead of reaching the file.
    SegueSettings notANumber = assignmentTransition(kNaN);
    notANumber.trackAGain = kNaN;
    // Row 1 is the last one; its segue can be edited although no row follows.
    engine.segues().setSegue(notANumber, 1);
    EXPECT_EQ(segueOf(1).overlapSeconds, 0);
    // A NaN gain becomes 1.0, which leaves the level alone, not one of the bounds 0 or 10.
    EXPECT_EQ(segueOf(1).trackAGain, 1.0);

    // Edits are not saved at once: the two above end in a single save when the clock moves on by
    // 0.2 s.
    ASSERT_TRUE(saves.logs.isEmpty());
    clock.advance(0.2);
    ASSERT_EQ(saves.logs.size(), 1);
    for (const PlayoutItem& item : saves.logs.last()) {
        EXPECT_TRUE(allFinite(item.segueToNext)) << item.title.toStdString();
    }

    engine.segues().setSegue(assignmentTransition(3), 7); // outside the log
    engine.segues().setSegue(assignmentTransition(3), -1);
    // Time enough for a save to run, so the unchanged count means that neither call asked for one.
    clock.advance(1);
    EXPECT_EQ(saves.logs.size(), 1);
}

TEST_F(SegueAssignmentTest, TheLongerRowCarriesTheOverlayWhichMovesRightBeforeIt)
{
    // The songs are titled "0" to "6"; rows 3 and 5 are replaced, which leaves "4" standing
    // between the two.
    QList<PlayoutItem> log = numberedSongs(7);
    log[3] = assignmentLasting(songRow("song"), "3:20");
    log[5] = assignmentLasting(imagingRow("sweeper"), "0:04");
    // Of these three values the carrier must lose the overlap and the overlay start and keep the
    // fade-out.
    log[3].segueToNext.overlapSeconds = 4;
    log[3].segueToNext.overlayStartSeconds = 9;
    log[3].segueToNext.trackAFadeOutSeconds = 2;
    startWith(log);
    engine.setIsPlaying(true);
    // The current row lies between the two, so it shifts when the sweeper moves from 5 to 3.
    engine.setCurrentIndex(4);

    SegueSettings overlay;
    overlay.mode = Mode::overlay;
    overlay.overlayStartSeconds = -2;
    overlay.overlayDuckingReduction = 1.5;
    overlay.trackAGain = 25;
    overlay.trackBGain = 0.5;
    // The longer row comes first here and the shorter one first in the next test, yet the 3:20
    // song is the carrier both times: the durations decide, not the order of the arguments.
    engine.segues().setOverlaySegue(overlay, 3, 5);

    // The sweeper leaves 5 and enters at 3, pushing the song to 4 and "4" to 5. The current index
    // must follow the row, or playback would seem to have jumped to the song.
    EXPECT_EQ(titlesOf(engine.items()), (QStringList{"0", "1", "2", "sweeper", "song", "4", "6"}));
    EXPECT_EQ(engine.currentIndex(), 5); // still row "4"
    const SegueSettings& sweeper = segueOf(3);
    EXPECT_EQ(sweeper.mode, Mode::overlay);
    EXPECT_EQ(sweeper.overlayStartSeconds, 0);
    EXPECT_EQ(sweeper.overlayDuckingReduction, 0.9);
    // The overlay's track A gain belongs to the sweeper and is clamped from 25 to 10; its track B
    // gain of 0.5 is also written to the song's own segue, checked below.
    EXPECT_EQ(sweeper.trackAGain, 10);
    EXPECT_EQ(sweeper.trackBGain, 0.5);
    const SegueSettings& song = segueOf(4);
    // The carrier becomes a plain transition without overlap, as its old values were set for the
    // row that used to follow.
    EXPECT_EQ(song.mode, Mode::transition);
    EXPECT_EQ(song.overlapSeconds, 0);
    EXPECT_EQ(song.overlayStartSeconds, 0);
    EXPECT_EQ(song.trackAFadeOutSeconds, 2); // the rest of the carrier's segue stays
    EXPECT_EQ(song.trackAGain, 0.5);          // the carrier's gain
    EXPECT_FALSE(isManaged(3));
    EXPECT_FALSE(isManaged(4));
    // A row that was merely shifted keeps its mark.
    EXPECT_TRUE(isManaged(5));

    clock.advance(0.2);
    EXPECT_EQ(saves.logs.size(), 1);
}

TEST_F(SegueAssignmentTest, AnOverlayStandingBeforeItsCarrierStaysWhereItIs)
{
    QList<PlayoutItem> log = numberedSongs(4);
    log[0] = assignmentLasting(imagingRow("sweeper"), "0:04");
    log[2] = assignmentLasting(songRow("song"), "3:20");
    startWith(log);

    SegueSettings overlay;
    overlay.mode = Mode::overlay;
    overlay.overlayStartSeconds = 3;
    engine.segues().setOverlaySegue(overlay, 0, 2);

    // Row "1" stands between the two and stays there: an overlay that is already ahead of its
    // carrier is not moved up to it.
    EXPECT_EQ(titlesOf(engine.items()), (QStringList{"sweeper", "1", "song", "3"}));
    EXPECT_EQ(segueOf(0).mode, Mode::overlay);
    EXPECT_EQ(segueOf(0).overlayStartSeconds, 3);
    EXPECT_EQ(segueOf(2).mode, Mode::transition);

    // A assignmentTransition given here is stored as an ordinary segue edit.
    engine.segues().setOverlaySegue(assignmentTransition(2), 1, 3);
    EXPECT_EQ(segueOf(1).mode, Mode::transition);
    EXPECT_EQ(segueOf(1).overlapSeconds, 2);
}

TEST_F(SegueAssignmentTest, NormalizingPlacementTurnsACoveringCrossFadeIntoAnOverlay)
{
    QList<PlayoutItem> log{assignmentLasting(songRow("a"), "3:00"), assignmentLasting(imagingRow("i"), "0:03"), assignmentLasting(songRow("b"), "3:00")};
    log[1].segueToNext.overlapSeconds = 4;
    startWith(log);

    // The return value is the row's index after the call, here unchanged since nothing moved.
    EXPECT_EQ(engine.segues().normalizeOverlayPlacement(0), 0); // a song: nothing to do
    EXPECT_EQ(segueOf(0).mode, Mode::transition);
    // The overlap of 4 s covers the 3 s element, so the overlay starts at 4 - 3 = 1 s.
    EXPECT_EQ(engine.segues().normalizeOverlayPlacement(1), 1);
    EXPECT_EQ(segueOf(1).mode, Mode::overlay);
    EXPECT_DOUBLE_EQ(segueOf(1).overlayStartSeconds, 1.0);
    // An index outside the log comes back as it was given.
    EXPECT_EQ(engine.segues().normalizeOverlayPlacement(9), 9);
}

TEST_F(SegueAssignmentTest, AGainBelongsToTheFileInEveryRowAndEverySegueIntoIt)
{
    // "x" stands three times; the sweeper at 3 is laid over row 4, so row 2 hands over to row 4.
    QList<PlayoutItem> log{songRow("x"), songRow("y"), songRow("z"), imagingRow("sweeper"), songRow("x"),
        songRow("w"), songRow("x")};
    log[3].segueToNext.mode = Mode::overlay;
    // This path cleans to /music/x.mp3, so the row must count as the same file although its text
    // differs.
    log[6].url = QUrl::fromLocalFile("/music/./sub/../x.mp3");
    startWith(log);

    engine.segues().applyTrackGain(25, log[0].id);

    // Track A gains change in the rows that play "x", which are 0, 4 and 6, and 25 is clamped to
    // 10.
    const QList<double> trackA{10, 1, 1, 1, 10, 1, 10};
    // Track B gains change where "x" comes next: row 5 leads into row 6, the sweeper at 3 lies
    // over row 4, and row 2 reaches row 4 past the sweeper.
    const QList<double> trackB{1, 1, 10, 10, 1, 10, 1};
    for (int i = 0; i < log.size(); ++i) {
        EXPECT_EQ(segueOf(i).trackAGain, trackA[i]) << i;
        EXPECT_EQ(segueOf(i).trackBGain, trackB[i]) << i;
    }

    // NaN becomes 1.0 and a negative gain 0, the same rules as for an edited segue.
    engine.segues().setItemGain(kNaN, log[1].id);
    EXPECT_EQ(segueOf(1).trackAGain, 1.0);
    engine.segues().setItemGain(-4, log[1].id);
    EXPECT_EQ(segueOf(1).trackAGain, 0.0);
}

TEST_F(SegueAssignmentTest, ARowsScanWaitsItsDelayAndALaterRequestReplacesIt)
{
    QList<QUrl> requested;
    QList<std::function<void(std::optional<SilenceScanResult>)>> pending;
    // The loader just keeps the callbacks, so the test decides when each scan ends and can change
    // the log before that.
    engine.segueAnalysis().setLoadSilenceScan([&](const QUrl& url, std::function<void(std::optional<SilenceScanResult>)> done) {
        requested.append(url);
        pending.append(std::move(done));
    });
    QList<PlayoutItem> log{songRow("a"), imagingRow("i"), songRow("b")};
    startWith(log);
    const SilenceScanResult scan{0.5, 170, 180, 0.95, {}, {}};

    engine.segueAnalysis().scheduleSegueScan(0);
    clock.advance(0.2);
    // The wait starts again at 0.2 s, so the scan is due at 0.55: nothing at 0.5, one request at
    // 0.6. Had the first request stayed, the loader would have been called at 0.35.
    engine.segueAnalysis().scheduleSegueScan(0); // within 0.35 s: the first request never runs
    clock.advance(0.3);
    EXPECT_TRUE(requested.isEmpty());
    clock.advance(0.1);
    EXPECT_EQ(requested, (QList<QUrl>{log[0].url}));

    engine.segueAnalysis().scheduleSegueScan(1);
    clock.advance(0.05);
    EXPECT_EQ(requested.size(), 1);
    clock.advance(0.02);
    EXPECT_EQ(requested.size(), 2); // imaging waits 0.06 s only

    // The row moved meanwhile: the scan goes to it by id.
    engine.moveItem(log[0].id, 3);
    // A request stays pending after its delay, until the loader's callback has been called.
    EXPECT_TRUE(engine.segueAnalysis().hasPendingSegueScan(log[0].id));
    pending[0](scan);
    EXPECT_FALSE(engine.segueAnalysis().hasPendingSegueScan(log[0].id));
    EXPECT_EQ(engine.items()[2].silenceScan, scan);
    EXPECT_FALSE(engine.items()[0].silenceScan);

    // A scan that arrives after its row left the log changes nothing.
    engine.removeItems({0});
    clock.advance(0.5); // the removal's save, and the first scan's maintenance pass and its save
    // Cleared after the clock has run, so a save found later could come only from the late scan.
    saves.clear();
    pending[1](scan);
    EXPECT_FALSE(engine.segueAnalysis().hasPendingSegueScan(log[1].id));
    EXPECT_EQ(titlesOf(engine.items()), (QStringList{"b", "a"}));
    EXPECT_FALSE(engine.items()[0].silenceScan);
    clock.advance(1);
    EXPECT_TRUE(saves.logs.isEmpty());
}

TEST_F(SegueAssignmentTest, ScanRequestsWithoutAResultOrCancelledLeaveNothingBehind)
{
    QList<PlayoutItem> log{songRow("a"), songRow("b")};
    startWith(log);

    engine.segueAnalysis().setLoadSilenceScan({});
    engine.segueAnalysis().scheduleSegueScan(0); // no loader: the scan gives none
    // The request runs at exactly 0.35 s and must end as no longer pending, even with nothing to
    // load the scan.
    clock.advance(0.35);
    EXPECT_FALSE(engine.segueAnalysis().hasPendingSegueScan(log[0].id));
    EXPECT_FALSE(engine.items()[0].silenceScan);

    int scans = 0;
    engine.segueAnalysis().setLoadSilenceScan([&](const QUrl&, std::function<void(std::optional<SilenceScanResult>)> done) {
        ++scans;
        done(std::nullopt);
    });
    engine.segueAnalysis().scheduleSegueScan(0);
    engine.segueAnalysis().scheduleSegueScan(1);
    // Index 5 lies outside the log of two rows; asking for it must do no harm.
    engine.segueAnalysis().scheduleSegueScan(5);
    engine.segueAnalysis().cancelPendingSegueScans();
    clock.advance(1);
    // The clock has passed both rows' delays, so a count of 0 shows that cancelling stopped the
    // requests before the loader was called.
    EXPECT_EQ(scans, 0);
    EXPECT_FALSE(engine.segueAnalysis().hasPendingSegueScan(log[0].id));
}
