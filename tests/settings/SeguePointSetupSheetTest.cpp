/*
 * Checks the segue point editor from its arithmetic up to the whole sheet. The first tests cover
 * the tail window, its texts and the wheel reader without any library. The rest fill the fixture's
 * library, open a sheet over it, wait until the selected file's analysis is in, then click, press
 * keys or save and read the point back from the metadata cache. The library must be filled before
 * the sheet opens, and the wait repeated after a change of selection, except where a test looks at
 * the loading state itself. Sheet and previewer share the fixture's clock and library.
 */
#include "MaintenanceRunFixture.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "audio/AudioPreviewer.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "segues/views/SegueTailPanel.h"
#include "segues/views/SeguePointSetupSheet.h"
#include "segues/views/TimelineScrollZoomReader.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace kestovane::test {
namespace {

// --- The tail window and its texts ---------------------------------------------------------

TEST(SegueTailWindow, WindowPointAndClicksFollowTheDurationAndZoom)
{
    struct Case {
        // The first three are inputs; the last three are what the window must derive from them.
        double duration, zoom, fromEnd, windowSeconds, windowStart, playhead;
    };
    // The window is 15 s divided by the zoom, no longer than the song, and ends at the song's end.
    // The point is the duration minus the distance from the end, held inside the window. At zoom 5
    // the window is 3 s and starts at 197, so a point at 190 moves to 197; at 0.35 it is about
    // 42.9 s and starts near 157.1.
    const Case cases[] = {
        {200, 1.0, 10, 15, 185, 190},          // a 200 s song without a point
        {200, 1.0, 14.7, 15, 185, 185.3},      // with its saved point
        {200, 5.0, 10, 3, 197, 197},           // the window shorter than the point: held at its start
        {200, 0.35, 10, 15 / 0.35, 200 - 15 / 0.35, 190},
        {2, 1.0, 2, 2, 0, 0},                  // a 2 s cart: the point is 0:00
        {0, 1.0, 10, 15, 0, 0},                // no duration at all
    };
    for (const Case& c : cases) {
        const SegueTailWindow window{c.duration, c.zoom, c.fromEnd, std::nullopt};
        EXPECT_NEAR(window.windowSeconds(), c.windowSeconds, 1e-9) << c.duration << " " << c.zoom;
        EXPECT_NEAR(window.windowStart(), c.windowStart, 1e-9) << c.duration << " " << c.zoom;
        EXPECT_NEAR(window.playheadTrackSeconds(), c.playhead, 1e-9) << c.duration << " " << c.zoom;
    }
    // Pixels map linearly: the middle of 600 is half of 15 s, 7.5 from the end. A position left of
    // the panel counts as its left edge, so a drag cannot leave the window.
    const SegueTailWindow song{200, 1.0, 10, std::nullopt};
    EXPECT_EQ(song.secondsFromEndAt(0, 600), 15.0);     // left edge: the window's start
    EXPECT_EQ(song.secondsFromEndAt(600, 600), 0.0);    // right edge: the end
    EXPECT_EQ(song.secondsFromEndAt(-40, 600), 15.0);
    EXPECT_EQ(song.secondsFromEndAt(300, 600), 7.5);
    // Without a duration no position means anything, so the result is empty rather than 0. The
    // extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ((SegueTailWindow{0, 1.0, 10, std::nullopt}.secondsFromEndAt(300, 600)), std::nullopt);
}

TEST(SegueTailWindow, ZoomStepsStopAtTheirLimitsAndScrollingMultiplies)
{
    double zoom = 1.0;
    QList<double> steps;
    // Each step multiplies by 1.25. The eighth gives about 5.96; the ninth would be about 7.45 and
    // stops at 6.0.
    for (int i = 0; i < 9; ++i) {
        zoom = SegueTailWindow::zoomedIn(zoom);
        steps.append(zoom);
    }
    EXPECT_DOUBLE_EQ(steps[0], 1.25);
    EXPECT_DOUBLE_EQ(steps[1], 1.5625);
    EXPECT_EQ(std::llround(steps[7] * 100), 596);
    EXPECT_EQ(steps[8], 6.0);
    // More steps than the range needs, so the lower limit is reached and must then hold exactly.
    for (int i = 0; i < 20; ++i) {
        zoom = SegueTailWindow::zoomedOut(zoom);
    }
    EXPECT_EQ(zoom, 0.35);
    // Scrolling multiplies by 1.012 to the power of the delta, with the delta held to 80 either
    // way, so one violent scroll of 200 counts as 80. The zoom limits apply afterwards: 5.9 times
    // about 2.6 ends at 6.0.
    EXPECT_DOUBLE_EQ(SegueTailWindow::scrollZoomed(1.0, 10), std::pow(1.012, 10));
    EXPECT_DOUBLE_EQ(SegueTailWindow::scrollZoomed(1.0, 200), std::pow(1.012, 80));
    EXPECT_DOUBLE_EQ(SegueTailWindow::scrollZoomed(1.0, -200), std::pow(1.012, -80));
    EXPECT_EQ(SegueTailWindow::scrollZoomed(1.3, 0), 1.3);
    EXPECT_EQ(SegueTailWindow::scrollZoomed(5.9, 80), 6.0);
}

TEST(SegueTailWindow, TimeTexts)
{
    // Seconds are rounded before they are split into minutes: 59.5 becomes 60 and reads "1:00",
    // not "0:60". Negative and NaN times read as zero.
    const std::pair<double, const char*> times[] = {{75.5, "1:16"}, {59.5, "1:00"}, {-3, "0:00"}, {200, "3:20"},
        {std::nan(""), "0:00"}};
    for (const auto& [seconds, text] : times) {
        EXPECT_EQ(formatSegueTime(seconds), QString::fromLatin1(text)) << seconds;
    }
    EXPECT_EQ(secondsFromEndText(10), QStringLiteral("-10.0s"));
    EXPECT_EQ(secondsFromEndText(14.7), QStringLiteral("-14.7s"));
}

TEST(TimelineScrollZoomReader, ANotchCountsTenPixelDeltasPassUnchangedAndTinyOnesPassOn)
{
    // Without a pixel delta the angle is divided by 12, so one notch of 120 counts 10. Where a
    // pixel delta exists it wins: -3 here, although the angle alone would give -10.
    EXPECT_EQ(TimelineScrollZoomReader::verticalDelta(QPoint(), QPoint(0, 120)), 10.0);
    EXPECT_EQ(TimelineScrollZoomReader::verticalDelta(QPoint(0, -3), QPoint(0, -120)), -3.0);

    QWidget panel;
    QList<double> deltas;
    new TimelineScrollZoomReader(&panel, [&](double delta) { deltas.append(delta); });
    // sendEvent delivers before it returns, so the deltas can be compared without running an event
    // loop.
    auto wheel = [&](QPoint pixel, QPoint angle) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), pixel, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&panel, &event);
        return event.isAccepted();
    };
    wheel(QPoint(), QPoint(0, 120));
    wheel(QPoint(0, 4), QPoint(0, 48));
    wheel(QPoint(), QPoint(0, 1)); // 0.083: passes on
    EXPECT_EQ(deltas, (QList<double>{10.0, 4.0}));
}

// --- The sheet over the libraries ----------------------------------------------------------

class SeguePointSetupSheetTest : public MaintenanceRunTest {
protected:
    SeguePointSetupSheetTest()
    {
        AudioPreviewer::Options options;
        // The output runs on the test clock, so a test moves playback on by advancing that clock.
        // The lambda holds this, so the previewer must not outlive the fixture.
        options.makeOutput = [this](AudioGraph& graph) { return std::make_unique<OfflineAudioOutput>(graph, clock); };
        cue = std::make_unique<AudioPreviewer>(options);
    }
    ~SeguePointSetupSheetTest() override
    {
        // The sheet was handed a reference to the previewer, so it goes first. Both go here,
        // before the base fixture's library and clock.
        sheet.reset();
        cue.reset();
    }

    // A tone file of `seconds` as a song with that list duration; with a cache entry unless told.
    Song toneSong(const QString& title, double seconds, bool cached = true)
    {
        // The title doubles as the file name, so titles must be unique within a test and valid in
        // a path.
        const QString path = home.file(title + QStringLiteral(".wav"));
        writeAudioFile(path, AudioFileFormat::wav16, TestSignal{{QStringLiteral("0.3*sin(2*PI*220*t)*(1-t/%1)").arg(seconds)}, seconds, 4000});
        Song song = songNamed(title, path);
        song.durationSeconds = seconds;
        // The entry is built from the song after its duration is set, so the order of these steps
        // matters. Without an entry a save has nowhere to go.
        if (cached) {
            library.setMetadataCacheEntry(path, songCache(song));
        }
        return song;
    }
    // No file stands behind these songs; they suit tests that look at lists, counts and selection,
    // not at analysis.
    static Song listed(const QString& title, std::optional<QString> bucket = std::nullopt)
    {
        Song song = songNamed(title, QStringLiteral("/nowhere/") + title + QStringLiteral(".wav"));
        song.customBucket = std::move(bucket);
        song.durationSeconds = 100;
        return song;
    }
    static MusicCustomBucket bucket(const char* name)
    {
        MusicCustomBucket made;
        made.name = QString::fromLatin1(name);
        return made;
    }
    SeguePointSetupSheet& open()
    {
        // The new sheet is built before the assignment destroys the old one. A test that reopens
        // resets first, so that two sheets never watch the library together.
        sheet = std::make_unique<SeguePointSetupSheet>(library, imaging(), *cue);
        sheet->resize(900, 700);
        sheet->show();
        return *sheet;
    }
    // True at once if nothing is loading, and also after a failed analysis, so it says that
    // loading is over and not that there is a result.
    bool loaded() { return processEventsUntil([this] { return !sheet->isLoadingAnalysis(); }); }
    QStringList listedTitles() const
    {
        QStringList titles;
        for (const Song& song : sheet->filteredMusicSongs()) {
            titles.append(song.title);
        }
        return titles;
    }
    void clickPanelAt(double fraction)
    {
        // A fraction of 1.0 gives an x equal to the width, one past the last pixel, which still
        // has to count as the end. Positions are whole pixels, hence the looser tolerances after
        // clicks.
        const QPoint at(int(fraction * sheet->tailPanel()->width()), 100);
        QTest::mouseClick(sheet->tailPanel(), Qt::LeftButton, Qt::NoModifier, at);
    }

    std::unique_ptr<AudioPreviewer> cue;
    std::unique_ptr<SeguePointSetupSheet> sheet;
};

TEST_F(SeguePointSetupSheetTest, ListsSortByTitleFilterByFolderAndKeepEachSourcesSelection)
{
    // Case is ignored in sorting and in folder matching, but spaces count: "rock" and "ROCK"
    // belong to Rock, " Rock" does not and shows up only in the unfiltered list.
    library.setSongs({listed("beta", "rock"), listed("Alpha", "ROCK"), listed("alpha"), listed("gamma", " Rock"),
        listed("delta", "Jazz")});
    library.setCustomBuckets({bucket("Rock"), bucket("Jazz")});
    open();
    EXPECT_EQ(listedTitles(), (QStringList{"Alpha", "alpha", "beta", "delta", "gamma"}));
    EXPECT_EQ(sheet->selectedTitle(), QStringLiteral("Alpha"));
    EXPECT_EQ(sheet->musicBucketNames(), (QStringList{"Jazz", "Rock"}));

    sheet->setMusicBucket(QStringLiteral("Rock"));
    EXPECT_EQ(listedTitles(), (QStringList{"Alpha", "beta"}));
    // The second entry is chosen on purpose: a filter or source change that fell back to the first
    // song would show.
    sheet->selectMusicID(sheet->filteredMusicSongs()[1].id);
    sheet->setMusicBucket(QStringLiteral("Rock")); // the same filter again changes nothing
    EXPECT_EQ(sheet->selectedTitle(), QStringLiteral("beta"));
    sheet->setSource(SeguePointSetupSheet::Source::imaging);
    EXPECT_EQ(sheet->selectedTitle(), QStringLiteral("No imaging selected"));
    sheet->setSource(SeguePointSetupSheet::Source::music);
    EXPECT_EQ(sheet->selectedTitle(), QStringLiteral("beta")); // restored
    sheet->setMusicBucket(QStringLiteral("Jazz"));
    EXPECT_EQ(sheet->selectedTitle(), QStringLiteral("delta")); // another filter: its first song

    // The Jazz filter stays in force, so the remaining rock song is not listed and the count is 0.
    // With no selection and an empty list there is nowhere to step to.
    library.setSongs({listed("beta", "rock")}); // the selected song leaves the library
    EXPECT_EQ(sheet->selectedTitle(), QStringLiteral("No song selected"));
    EXPECT_EQ(sheet->currentListCount(), 0);
    EXPECT_FALSE(sheet->previousButton()->isEnabled());
    EXPECT_FALSE(sheet->nextButton()->isEnabled());
}

TEST_F(SeguePointSetupSheetTest, OnlyCachedPointsCountAndABucketNameHeldTwiceIsListedTwice)
{
    Song cachedPoint = listed("one");
    Song songOnlyPoint = listed("two");
    // A point held by the song alone does not count; only the one in the metadata cache does,
    // hence 1 of 3.
    songOnlyPoint.seguePointSeconds = 90;
    library.setSongs({cachedPoint, songOnlyPoint, listed("three")});
    SongCache entry = songCache(cachedPoint);
    entry.seguePointSeconds = 95;
    library.setMetadataCacheEntry(cachedPoint.url.path(), entry);
    library.setCustomBuckets({bucket("Rock"), bucket("Rock")});
    open();
    EXPECT_EQ(sheet->savedPointCount(), 1);
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("1 / 3 saved"));
    EXPECT_EQ(sheet->musicBucketNames(), (QStringList{"Rock", "Rock"}));
}

TEST_F(SeguePointSetupSheetTest, TheTailOfA200SecondSongWithAndWithoutASavedPoint)
{
    const Song song = toneSong(QStringLiteral("Two Hundred"), 200);
    library.setSongs({song});
    open();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(sheet->tailAnalysis());
    EXPECT_NEAR(sheet->tailWindow().windowStart(), 185, 0.01);
    // Without a saved point the playhead starts 10 s before the end: 200 - 10 = 190.
    EXPECT_NEAR(sheet->tailWindow().playheadTrackSeconds(), 190, 0.01);
    EXPECT_EQ(sheet->startsLabel()->text(), QStringLiteral("Starts -10.0s from end"));
    EXPECT_EQ(sheet->pointLabel()->text(), QStringLiteral("Point 3:10 of 3:20"));
    EXPECT_EQ(sheet->savedPointLabel()->text(), QStringLiteral("No saved point yet"));
    EXPECT_EQ(sheet->zoomResetButton()->text(), QStringLiteral("100%"));
    sheet->repaint();
    saveScreenshot(*sheet, QStringLiteral("segue-setup-tail"));
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    // The stored entry is read, changed and put back, so its other fields survive. The sheet is
    // then opened anew to show that a saved point is picked up on opening: 200 - 185.3 = 14.7.
    SongCache entry = library.metadataCache().value(song.url.path());
    entry.seguePointSeconds = 185.3;
    library.setMetadataCacheEntry(song.url.path(), entry);
    sheet.reset();
    open();
    ASSERT_TRUE(loaded());
    EXPECT_NEAR(sheet->playheadSecondsFromEnd(), 14.7, 0.01);
    EXPECT_EQ(sheet->startsLabel()->text(), QStringLiteral("Starts -14.7s from end"));
    EXPECT_EQ(sheet->savedPointLabel()->text(), QStringLiteral("Saved point 3:05"));

    for (int i = 0; i < 9; ++i) {
        sheet->zoomIn();
        if (i == 7) {
            EXPECT_EQ(sheet->zoomResetButton()->text(), QStringLiteral("596%"));
        }
    }
    EXPECT_EQ(sheet->zoomResetButton()->text(), QStringLiteral("600%"));
    // At 600% the window would be 15 / 6 = 2.5 s but goes no shorter than 3 s, so it starts at
    // 197. The point at 185.3 lies before it and is saved as 197.
    sheet->savePoint(sheet->tailWindow().playheadTrackSeconds()); // held at the 3 s window's start
    EXPECT_NEAR(*library.metadataCache().value(song.url.path()).seguePointSeconds, 197, 0.01);
}

TEST_F(SeguePointSetupSheetTest, ClicksPlaceThePointAndSaveOnTheLastItemStays)
{
    library.setSongs({toneSong(QStringLiteral("Only"), 20)});
    open();
    ASSERT_TRUE(loaded());
    clickPanelAt(0);
    // The 20 s file shows its last 15 s, so the left edge is at 5.
    EXPECT_NEAR(sheet->tailWindow().playheadTrackSeconds(), 5, 0.01);
    clickPanelAt(1.0);
    EXPECT_NEAR(sheet->playheadSecondsFromEnd(), 0, 0.05);
    clickPanelAt(0.5);
    // Read before the save, as the reference for it; the tight tolerance below means the point is
    // stored without rounding to the displayed second.
    const double placed = sheet->tailWindow().playheadTrackSeconds();
    QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_NEAR(*library.metadataCache().value(sheet->selectedURL()->path()).seguePointSeconds, placed, 1e-9);
    // With no next item the text reports the save itself instead of the move to another song.
    EXPECT_EQ(sheet->recentlySavedText(), QStringLiteral("Saved Only at ") + formatSegueTime(placed));
    EXPECT_EQ(sheet->selectedTitle(), QStringLiteral("Only"));
    EXPECT_FALSE(sheet->previousButton()->isEnabled());
    EXPECT_FALSE(sheet->nextButton()->isEnabled());
}

// After an advance from a long song to a shorter one, the longer waveform no longer sets the
// window: nothing is saved until the new file's analysis is in, and never past its end.
TEST_F(SeguePointSetupSheetTest, SavingRightAfterAnAdvanceWaitsForTheNewFileAndStaysWithinIt)
{
    const Song longSong = toneSong(QStringLiteral("A long"), 300);
    const Song shortSong = toneSong(QStringLiteral("B short"), 200);
    library.setSongs({longSong, shortSong});
    open();
    ASSERT_TRUE(loaded());
    // Stores 300 - 10 = 290 and moves on, since another song follows in the list.
    sheet->savePoint(sheet->tailWindow().playheadTrackSeconds());
    EXPECT_EQ(sheet->selectedTitle(), QStringLiteral("B short"));
    EXPECT_EQ(sheet->recentlySavedText(), QStringLiteral("Moved to B short"));
    // No events run between the save and these checks, so the sheet is seen while the new file is
    // still loading.
    ASSERT_TRUE(sheet->isLoadingAnalysis());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(sheet->playButton()->isEnabled());
    EXPECT_FALSE(sheet->tailPanel()->isEnabled());
    EXPECT_TRUE(sheet->tailPanel()->picture().dimmed);
    EXPECT_LE(sheet->tailWindow().trackDurationSeconds, 200.0);
    // 290 was valid in the long song but lies past the end of this one. While loading, the save is
    // refused and the cache stays without a point; once loaded, the same value is held to the
    // file's length.
    sheet->savePoint(290);
    EXPECT_FALSE(library.metadataCache().value(shortSong.url.path()).seguePointSeconds);

    ASSERT_TRUE(loaded());
    sheet->savePoint(290);
    EXPECT_LE(*library.metadataCache().value(shortSong.url.path()).seguePointSeconds, 200.0);
    // The later saves must not have touched the first song's point.
    EXPECT_NEAR(*library.metadataCache().value(longSong.url.path()).seguePointSeconds, 290, 0.01);
}

TEST_F(SeguePointSetupSheetTest, OnlyTheLastSelectedItemsAnalysisLandsAndAnEmptyFilterShowsNone)
{
    const Song first = toneSong(QStringLiteral("A"), 30);
    const Song second = toneSong(QStringLiteral("B"), 40);
    Song third = toneSong(QStringLiteral("C"), 50);
    third.customBucket = QStringLiteral("Rock");
    library.setSongs({first, second, third});
    library.setCustomBuckets({bucket("Rock"), bucket("Empty")});
    open();
    // Moves on before A is analysed. Whatever A's analysis delivers later must not replace B's,
    // which the 40 s length tells from A's 30.
    sheet->selectAdjacentItem(1);
    EXPECT_EQ(sheet->recentlySavedText(), QStringLiteral("Selected B"));
    ASSERT_TRUE(loaded());
    EXPECT_NEAR(sheet->tailAnalysis()->waveform.duration, 40, 0.05);

    sheet->setMusicBucket(QStringLiteral("Rock"));
    sheet->setMusicBucket(QStringLiteral("Empty")); // while C loads
    ASSERT_TRUE(loaded());
    // Nothing is loading for the empty folder, so the wait above may end at once. This one gives
    // C's abandoned analysis time to arrive and be ignored.
    processEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(sheet->tailAnalysis());
    EXPECT_EQ(sheet->selectedTitle(), QStringLiteral("No song selected"));
}

TEST_F(SeguePointSetupSheetTest, ACorruptFileShowsTheIdleCaptionAndAClickStillSaves)
{
    const QString path = home.file("corrupt.wav");
    // Starts like a WAV file but holds no audio, so the analysis ends without a result.
    putFile(path, QByteArray("RIFF not really audio"));
    Song broken = songNamed(QStringLiteral("Corrupt"), path);
    broken.durationSeconds = 100;
    library.setSongs({broken});
    library.setMetadataCacheEntry(path, songCache(broken));
    open();
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(sheet->tailAnalysis());
    EXPECT_FALSE(sheet->tailPanel()->picture().loading);
    sheet->repaint();
    saveScreenshot(*sheet, QStringLiteral("segue-setup-corrupt"));
    clickPanelAt(0.5);
    sheet->saveButton()->click();
    // The window falls back to the song's listed 100 s: it spans 85 to 100, and its middle is
    // 92.5.
    EXPECT_NEAR(*library.metadataCache().value(path).seguePointSeconds, 92.5, 0.1);
}

TEST_F(SeguePointSetupSheetTest, ASongWithoutALibraryEntryIsNotSavedAndStaysSelected)
{
    // Zed gives the sheet somewhere to go. A save that went through would have moved there, so
    // staying on Uncached shows that it was refused.
    library.setSongs({toneSong(QStringLiteral("Uncached"), 20, false), toneSong(QStringLiteral("Zed"), 20)});
    open();
    ASSERT_TRUE(loaded());
    sheet->savePoint(sheet->tailWindow().playheadTrackSeconds());
    EXPECT_EQ(sheet->recentlySavedText(), QStringLiteral("Not saved: Uncached has no library entry."));
    EXPECT_EQ(sheet->selectedTitle(), QStringLiteral("Uncached"));
}

TEST_F(SeguePointSetupSheetTest, PlayAndSpacePreviewFromThePointAndSaveKeepsThePlacedPoint)
{
    const Song song = toneSong(QStringLiteral("Cue"), 30);
    library.setSongs({song});
    open();
    ASSERT_TRUE(loaded());
    sheet->playButton()->click();
    EXPECT_TRUE(cue->isPlaying());
    EXPECT_EQ(cue->currentlyPlayingURL(), song.url);
    // Playback starts at the point, 30 - 10 = 20, not at the start of the file.
    EXPECT_NEAR(cue->currentlyPlayingStartTime(), 20, 0.01);
    EXPECT_EQ(sheet->playButton()->text(), QStringLiteral("Pause"));
    EXPECT_EQ(sheet->recentlySavedText(), QStringLiteral("Previewing Cue"));
    clock.advance(2.0);
    processEvents();
    // Two seconds on, the live playhead is near 22; the looser bound leaves room for buffering.
    EXPECT_GT(sheet->livePlayheadTrackSeconds(), 21.0);
    sheet->saveButton()->click();
    // Saving during playback stores the placed point at 20, not the moving playhead.
    EXPECT_NEAR(*library.metadataCache().value(song.url.path()).seguePointSeconds, 20, 0.01);

    // Space acts on the same preview as the button, so the button's text must follow the key too.
    QTest::keyClick(sheet.get(), Qt::Key_Space);
    EXPECT_FALSE(cue->isPlaying());
    EXPECT_EQ(sheet->playButton()->text(), QStringLiteral("Play"));
}

} // namespace
} // namespace kestovane::test
