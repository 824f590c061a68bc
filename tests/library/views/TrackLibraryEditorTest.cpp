/*
 * Drives the track editor sheet through its model, its widgets and synthetic mouse and key events,
 * and checks the trims, intro point, playback requests and saved edits against hand-worked
 * numbers. Each fixture test first opens a sheet on a song; in most of them a fake player records
 * what the sheet asks for, and the last test uses a real cue player on an offline output. The
 * waveform analysis arrives through a callback that the fixture holds back until a test delivers
 * it. Throttles, tickers and delayed restarts move on when a test advances the fixture's clock.
 */
#include "audio/AudioPreviewer.h"
#include "library/views/EditorTimeField.h"
#include "platform/views/ClipTimeText.h"
#include "platform/views/TimeReadoutPill.h"
#include "library/views/TrackLibraryEditorSheet.h"
#include "library/views/TrackTrimWaveformEditor.h"
#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "PixelChecks.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "TestHome.h"

#include "platform/audio/OfflineAudioOutput.h"
#include "platform/views/NamedColor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// The cue player as the sheet sees it: what it was asked to play, and what it plays now.
struct FakePreviewer {
    // One call of play. An empty `end` means the caller named no stopping point, which differs
    // from an end of 0.
    struct Play {
        QUrl url;
        double start = 0;
        std::optional<double> end;
    };
    QList<Play> plays;
    // Counts each stop request, even one made while nothing plays. Like `plays`, it is not reset
    // when a test opens a second sheet.
    int stops = 0;
    QUrl url;
    bool playing = false;
    // Stays where play or a test put it: the fake has no running time, so a test writes the
    // position it wants the next tick to read.
    double time = 0;

    // The returned functions capture this object by address, so it must stay in place and outlive
    // each sheet that holds them.
    TrackLibraryEditorModel::Previewer seam()
    {
        TrackLibraryEditorModel::Previewer previewer;
        previewer.play = [this](const QUrl& played, double start, std::optional<double> end) {
            plays.append({played, start, end});
            url = played;
            playing = true;
            time = start;
        };
        // Clears the URL together with the playing flag but keeps `time`, so a late position read
        // still gets the last value.
        previewer.stop = [this] {
            ++stops;
            url.clear();
            playing = false;
        };
        previewer.isPlaying = [this] { return playing; };
        previewer.currentlyPlayingURL = [this] { return url; };
        previewer.currentPlaybackTime = [this] { return time; };
        return previewer;
    }
};

// The arguments of one applyEdits call, copied, so they can be examined after the sheet has
// closed.
struct SavedEdits {
    TrackLibraryEdits edits;
    Song song;
    std::optional<double> analysedDuration;
};

// Builds an analysis result of the given length with its audio running to the very end. The sample
// count is 1600 whatever the duration, so a 0.1 s file has as many bars to draw from as a 200 s
// one.
WaveformData makeWaveform(double duration)
{
    WaveformData waveform;
    waveform.duration = duration;
    waveform.audioEndSeconds = duration;
    for (int i = 0; i < 1600; ++i) {
        // The absolute sine runs from 0 to 1, so the samples stay between 0.25 and 0.85: never
        // silent, never at full scale.
        waveform.samples.push_back(float(0.25 + 0.6 * std::abs(std::sin(i / 37.0))));
    }
    return waveform;
}

// Stores no trims and no intro point, so a test that needs them sets them on its copy.
Song makeSong()
{
    Song song;
    song.url = QUrl::fromLocalFile(QStringLiteral("/music/Night Drive - Long Radio Edit.mp3"));
    song.title = QStringLiteral("Night Drive");
    song.artist = QStringLiteral("The Lanterns");
    song.albumName = QStringLiteral("Coastlines");
    song.genre = QStringLiteral("Synth Pop");
    // The expected values build on these 200 s: an end trim of 10 puts the end point at 190, and
    // an untrimmed end reads 3:20.0.
    song.durationSeconds = 200;
    return song;
}

// Delivers one left-button event synchronously, so its effects can be checked as soon as this
// returns.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF position)
{
    // Qt separates the button that caused an event from the buttons held during it. A move is
    // caused by no button but still has the left one held; a release is caused by the left button,
    // which is then no longer held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Holds one sheet at a time together with all that the sheet calls back into. Opening again
// replaces the sheet, while the recorded plays, stops and saves carry on.
class TrackLibraryEditorTest : public KestovaneTest {
protected:

    // Opens the sheet on `song`; with a duration the analysis arrives at once, else it stays out
    // until deliverAnalysis.
    TrackLibraryEditorSheet& open(Song song = makeSong(), std::optional<double> analysedDuration = 200.0)
    {
        TrackLibraryEditorSheet::Services services;
        services.previewer = previewer.seam();
        services.applyEdits = [this](const TrackLibraryEdits& edits, const Song& edited, std::optional<double> duration) {
            saved.append({edits, edited, duration});
        };
        // Keeps just the latest handler and ignores the URL, so after a second open the first
        // sheet's analysis can no longer be delivered.
        services.loadAnalysis = [this](const QUrl&, TrackLibraryEditorSheet::AnalysisHandler done) {
            pendingAnalysis = std::move(done);
        };
        // The new sheet is fully built before the assignment destroys the old one, so for a moment
        // both exist.
        sheet = std::make_unique<TrackLibraryEditorSheet>(std::move(song), std::move(services));
        sheet->show();
        clock.runDue();
        // By now the sheet must have asked for its analysis, or the assertion in deliverAnalysis
        // fails. Passing nullopt to open leaves the sheet in its loading state.
        if (analysedDuration) {
            deliverAnalysis(makeWaveform(*analysedDuration));
        }
        return *sheet;
    }

    // An empty waveform stands for a failed analysis: the handler is still called, with no result.
    // A failed ASSERT leaves only this function, so the calling test would run on.
    void deliverAnalysis(std::optional<WaveformData> waveform)
    {
        ASSERT_TRUE(pendingAnalysis);
        std::optional<AudioAnalysis> analysis;
        if (waveform) {
            analysis = AudioAnalysis{*waveform, {}};
        }
        pendingAnalysis(analysis);
    }

    // A 6 s tone that swells and fades every 1.5 s, analysed by the application's own requests.
    void openOnGeneratedTone(TrackLibraryEditorModel::Previewer cue)
    {
        const QString path = home.file(QStringLiteral("tone.wav"));
        // A 220 Hz sine whose envelope moves between 0.3 and 1.0: quietest at 0, 1.5 and 3 s,
        // loudest at 0.75 and 2.25 s. With the factor 0.7 the peak stays at or below 0.7, clear of
        // clipping.
        ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::wav16,
            {{QStringLiteral("0.7*sin(2*PI*220*t)*(0.3+0.7*abs(sin(PI*t/1.5)))")}, 6.0}));
        Song song = makeSong();
        song.url = QUrl::fromLocalFile(path);
        song.durationSeconds = 6;
        // Only the player is supplied, unlike in open(), so this sheet leaves `saved` and
        // `pendingAnalysis` untouched.
        TrackLibraryEditorSheet::Services services;
        services.previewer = std::move(cue);
        sheet = std::make_unique<TrackLibraryEditorSheet>(song, std::move(services));
        sheet->show();
        clock.runDue();
        // The analysis finishes through the event loop rather than the test clock, so the tone is
        // ready for checks only once the model has a waveform.
        ASSERT_TRUE(processEventsUntil([this] { return model().waveform().has_value(); }));
    }

    // This accessor and the next two dereference the sheet, so they are valid only after one of
    // the open functions has run.
    TrackLibraryEditorModel& model() { return sheet->model(); }
    TrackTrimWaveformEditor& strip() { return *sheet->waveformEditor(); }
    // Goes through the strip's own mapping from seconds to x, which keeps the tests independent of
    // the strip's width.
    QPointF at(double seconds, double y = 20) { return {strip().xOf(seconds), y}; }

    // Declared before `sheet` and therefore destroyed after it, so a stop request made while the
    // sheet is torn down still finds a live object. The same order protects `saved` and
    // `pendingAnalysis`.
    FakePreviewer previewer;
    QList<SavedEdits> saved;
    TrackLibraryEditorSheet::AnalysisHandler pendingAnalysis;
    std::unique_ptr<TrackLibraryEditorSheet> sheet;
};

} // namespace

// Tenths are cut off, not rounded: 59.99 stays 0:59.9 instead of jumping to 1:00.0. Minutes never
// roll over into hours, so 3725.25 s is 62 × 60 + 5.25 and reads 62:05.2. Negative and non-finite
// input reads as zero.
TEST(EditorTimeTextTest, WritesMinutesSecondsAndTenthsWithoutRoundingUp)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {83.47, "1:23.4"},
        {0.05, "0:00.0"},
        {-3, "0:00.0"},
        {60, "1:00.0"},
        {59.99, "0:59.9"},
        {3725.25, "62:05.2"},
        {1.2 - 1.1, "0:00.1"}, // a hair below a tenth still counts it
        {83.47 - 1.2, "1:22.2"},
        {0.3 * 3, "0:00.9"},
        {std::nan(""), "0:00.0"},
        {INFINITY, "0:00.0"},
        {-INFINITY, "0:00.0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(formatClipTime(row.seconds), QString::fromLatin1(row.text));
    }
}

// The readout is the distance from the start trim to the intro point: 83.47 − 1.2 = 82.27 s gives
// 1:22.2. It shows dashes when the intro is missing or not after the start. A stored intro counts
// as enabled even if negative, and a missing one falls back to the start trim, 2.5 in the last
// row.
TEST_F(TrackLibraryEditorTest, OpensFromTheStoredTrimsAndIntroPoint)
{
    const struct {
        const char* name;
        // Empty means the song stores nothing for that value, which is distinct from a stored 0.
        std::optional<double> start, end, intro;
        double trimStart, trimEnd, introPoint;
        bool introEnabled;
        const char* readout;
    } cases[] = {
        {"nothing stored", {}, {}, {}, 0, 0, 0, false, "--:--"},
        {"negative values", -4, -2, -1, 0, 0, 0, true, "--:--"},
        {"intro after the start", 1.2, 3, 83.47, 1.2, 3, 83.47, true, "1:22.2"},
        {"intro not after the start", 5, 0, 5, 5, 0, 5, true, "--:--"},
        {"trims without intro", 2.5, 4, {}, 2.5, 4, 2.5, false, "--:--"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Song song = makeSong();
        song.defaultTrimStartSeconds = row.start;
        song.defaultTrimEndSeconds = row.end;
        song.introPointSeconds = row.intro;
        open(song, std::nullopt); // before the analysis, nothing is normalised
        EXPECT_EQ(model().trimStart(), row.trimStart);
        EXPECT_EQ(model().trimEnd(), row.trimEnd);
        EXPECT_EQ(model().introPoint(), row.introPoint);
        EXPECT_EQ(model().introEnabled(), row.introEnabled);
        EXPECT_EQ(model().playheadTime(), row.trimStart);
        EXPECT_EQ(sheet->introReadoutLabel()->text(), QString::fromLatin1(row.readout));
        // The colour follows whether the intro is enabled, not whether there is a number to show:
        // the row with negative values has dashes in the accent colour.
        EXPECT_EQ(sheet->introReadoutLabel()->palette().color(QPalette::WindowText),
            namedColor(row.introEnabled ? NamedColor::accent : NamedColor::secondaryLabel));
        EXPECT_TRUE(sheet->loadingPanel()->isVisible());
        EXPECT_FALSE(sheet->previewButton()->isEnabled());
        EXPECT_FALSE(sheet->titleField()->hasFocus());
    }
}

TEST_F(TrackLibraryEditorTest, TheAnalysisNormalisesAgainstTheAnalysedLengthOrItsAbsenceKeepsTheSheetUsable)
{
    Song song = makeSong();
    // Without a stored length, the analysed 60 s is the only length the limits can come from.
    song.durationSeconds.reset();
    song.defaultTrimStartSeconds = 30;
    song.defaultTrimEndSeconds = 50;
    song.introPointSeconds = 25;
    open(song, std::nullopt);
    deliverAnalysis(makeWaveform(60));
    EXPECT_DOUBLE_EQ(model().trimStart(), 30);
    EXPECT_DOUBLE_EQ(model().trimEnd(), 60 - 30 - 0.15);
    EXPECT_DOUBLE_EQ(model().introPoint(), 30.05); // raised past the start trim, within E
    EXPECT_TRUE(strip().isVisible());
    EXPECT_FALSE(sheet->loadingPanel()->isVisible());
    // The end point is 30.15 s, and the pill shows it cut to tenths.
    EXPECT_EQ(sheet->endPill()->value(), QStringLiteral("0:30.1"));

    open(makeSong(), std::nullopt);
    deliverAnalysis(std::nullopt);
    saveScreenshot(*sheet, QStringLiteral("TrackLibraryEditorSheetWithoutWaveform"));
    EXPECT_TRUE(sheet->failurePanel()->isVisible());
    EXPECT_FALSE(strip().isVisible());
    EXPECT_FALSE(sheet->previewButton()->isEnabled());
    EXPECT_DOUBLE_EQ(model().effectiveDuration(), 200); // the song's stored length
    // Goes round the disabled button to show that the model itself also refuses to play without a
    // waveform.
    model().startPreview();
    EXPECT_TRUE(previewer.plays.isEmpty());
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
}

// Handles take positions in the file, while the end trim counts back from the file's end. Dragging
// the end to 5 with the start at 20 stops at 20.15, so the trim becomes 200 − 20.15 = 179.85. The
// intro keeps between start + 0.05 and the end point, and a trim handle that passes it takes it
// along.
TEST_F(TrackLibraryEditorTest, HandleDragsKeepTheirClamps)
{
    const struct {
        const char* name;
        double trimStart, trimEnd;
        std::optional<double> intro;
        TrimHandle handle;
        double time;
        double expectStart, expectEnd;
        // Empty where a row stores no intro point; the intro is then left unchecked.
        std::optional<double> expectIntro;
    } cases[] = {
        {"start stops 0.15 s before the end point", 0, 10, {}, TrimHandle::start, 200, 189.85, 10, {}},
        {"start never below 0", 20, 0, {}, TrimHandle::start, -5, 0, 0, {}},
        {"end stops at start + 0.15", 20, 0, {}, TrimHandle::end, 5, 20, 179.85, {}},
        {"end at the file's end", 20, 30, {}, TrimHandle::end, 250, 20, 0, {}},
        {"intro left of the start", 20, 10, 30, TrimHandle::intro, 5, 20, 10, 20.05},
        {"intro right of the end point", 20, 10, 30, TrimHandle::intro, 199, 20, 10, 190},
        {"start pushes the intro", 20, 10, 30, TrimHandle::start, 40, 40, 10, 40.05},
        {"end pulls the intro", 20, 10, 30, TrimHandle::end, 25, 20, 175, 25},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Song song = makeSong();
        song.defaultTrimStartSeconds = row.trimStart;
        song.defaultTrimEndSeconds = row.trimEnd;
        song.introPointSeconds = row.intro;
        open(song);
        model().dragTrimHandle(row.handle, row.time);
        // Compared with a tolerance because values such as 189.85 have no exact binary form.
        EXPECT_NEAR(model().trimStart(), row.expectStart, 1e-9);
        EXPECT_NEAR(model().trimEnd(), row.expectEnd, 1e-9);
        if (row.expectIntro) {
            EXPECT_NEAR(model().introPoint(), *row.expectIntro, 1e-9);
        }
        EXPECT_TRUE(previewer.plays.isEmpty()) << "handles never seek";
    }
}

// The targets keep clear of each other's limits: with the start at 10 and the end at 150, an intro
// at 80 is never pushed, so each drag changes one value. The end trim becomes 200 − 150 = 50 and
// the readout 80 − 10 = 70 s, or 1:10.0.
TEST_F(TrackLibraryEditorTest, PointerDragsOnTheHandlesMoveTheirValues)
{
    Song song = makeSong();
    song.defaultTrimStartSeconds = 20;
    song.defaultTrimEndSeconds = 40;
    song.introPointSeconds = 60;
    open(song);
    const auto drag = [this](TrimHandle handle, double toSeconds) {
        // The rectangle is looked up anew for each drag, as earlier ones have moved the handles.
        // Grabbing the exact centre leaves no offset between pointer and handle, so the value
        // lands on the target.
        const QPointF from = strip().handleRect(handle).center();
        sendMouse(&strip(), QEvent::MouseButtonPress, from);
        sendMouse(&strip(), QEvent::MouseMove, QPointF(strip().xOf(toSeconds), from.y()));
        sendMouse(&strip(), QEvent::MouseButtonRelease, QPointF(strip().xOf(toSeconds), from.y()));
    };
    drag(TrimHandle::intro, 80);
    EXPECT_NEAR(model().introPoint(), 80, 1e-9);
    drag(TrimHandle::start, 10);
    EXPECT_NEAR(model().trimStart(), 10, 1e-9);
    drag(TrimHandle::end, 150);
    EXPECT_NEAR(model().trimEnd(), 50, 1e-9);
    EXPECT_EQ(sheet->endPill()->value(), QStringLiteral("2:30.0"));
    EXPECT_EQ(sheet->startPill()->value(), QStringLiteral("0:10.0"));
    EXPECT_EQ(sheet->introReadoutLabel()->text(), QStringLiteral("1:10.0"));
    EXPECT_TRUE(previewer.plays.isEmpty());
}

TEST_F(TrackLibraryEditorTest, SteppersKeepToTheirRanges)
{
    open(makeSong(), 1.0);
    EditorTimeField& start = *sheet->startField();
    EditorTimeField& endTrim = *sheet->endTrimField();
    // The count bounds the loop, so a button that never became disabled would fail the checks
    // below instead of hanging the test.
    for (int i = 0; i < 20 && start.upButton()->isEnabled(); ++i) {
        start.upButton()->click();
    }
    EXPECT_NEAR(model().trimStart(), 0.85, 1e-9);
    EXPECT_NEAR(model().effectiveEnd() - model().trimStart(), 0.15, 1e-9);
    // The region is already at its shortest, so the end trim has no room to grow until the start
    // steps back.
    EXPECT_FALSE(endTrim.upButton()->isEnabled());
    EXPECT_EQ(start.valueLabel()->text(), QStringLiteral("0:00.8"));

    start.downButton()->click();
    EXPECT_NEAR(model().trimStart(), 0.75, 1e-9);
    EXPECT_TRUE(endTrim.upButton()->isEnabled());
    EXPECT_FALSE(sheet->introField()->isEnabled());

    sheet->introCheckBox()->click();
    ASSERT_TRUE(model().introEnabled());
    EXPECT_TRUE(sheet->introField()->isEnabled());
    // The intro point sat at the start trim, 0.75, so one step brings it to 0.85.
    sheet->introField()->upButton()->click();
    EXPECT_NEAR(model().introPoint(), 0.85, 1e-9);
    // The climb goes on through 0.95, and the step to 1.05 is cut at the end point.
    for (int i = 0; i < 20 && sheet->introField()->upButton()->isEnabled(); ++i) {
        sheet->introField()->upButton()->click();
    }
    EXPECT_NEAR(model().introPoint(), 1.0, 1e-9); // the end point E
}

// Both ways of restoring the full length reset the two trims and leave the intro point alone. The
// checks after the loop use the last sheet opened, whose trims are 0 and whose intro is still at
// 30.
TEST_F(TrackLibraryEditorTest, FullLengthDoubleClickAndClearIntro)
{
    for (const bool byDoubleClick : {false, true}) {
        SCOPED_TRACE(byDoubleClick ? "double-click" : "Full Length");
        Song song = makeSong();
        song.defaultTrimStartSeconds = 20;
        song.defaultTrimEndSeconds = 10;
        song.introPointSeconds = 30;
        open(song);
        if (byDoubleClick) {
            // 100 s lies between the trims and far from the handles at 20, 30 and 190, so the
            // strip itself gets the double-click.
            QTest::mouseDClick(&strip(), Qt::LeftButton, Qt::NoModifier, at(100).toPoint());
        } else {
            sheet->fullLengthButton()->click();
        }
        EXPECT_EQ(model().trimStart(), 0);
        EXPECT_EQ(model().trimEnd(), 0);
        EXPECT_EQ(model().introPoint(), 30);
        EXPECT_EQ(sheet->endPill()->value(), QStringLiteral("3:20.0"));
    }

    sheet->clearIntroButton()->click();
    EXPECT_FALSE(model().introEnabled());
    // Clearing does not keep the old 30: the intro point falls back to the start trim, here 0.
    EXPECT_EQ(model().introPoint(), model().trimStart());
    EXPECT_FALSE(sheet->introCheckBox()->isChecked());
    EXPECT_FALSE(sheet->introField()->isEnabled());
    EXPECT_FALSE(sheet->clearIntroButton()->isEnabled());
    EXPECT_EQ(sheet->introReadoutLabel()->text(), QStringLiteral("--:--"));
}

// The file is shorter than the 0.15 s minimum, so both trims drop to 0 and the end point lies at
// 0.15, past the real end at 0.1.
TEST_F(TrackLibraryEditorTest, AFileOfATenthOfASecondKeepsNoTrims)
{
    Song song = makeSong();
    song.defaultTrimStartSeconds = 0.5;
    song.defaultTrimEndSeconds = 0.5;
    open(song, 0.1);
    EXPECT_EQ(model().trimStart(), 0);
    EXPECT_EQ(model().trimEnd(), 0);
    EXPECT_NEAR(model().effectiveEnd(), 0.15, 1e-12);
    // The end point is beyond the file, yet its handle stays on the strip's right edge.
    EXPECT_DOUBLE_EQ(strip().handleRect(TrimHandle::end).center().x(), strip().width());
    model().startPreview();
    ASSERT_EQ(previewer.plays.size(), 1);
    // The player is handed the same 0.15 s end point, not the file's 0.1 s.
    EXPECT_NEAR(*previewer.plays[0].end, 0.15, 1e-12);
}

// The press and a 2-pixel move neither play nor shift the playhead. The audition starts from where
// the button is released, not where it was pressed, and runs to the end point.
TEST_F(TrackLibraryEditorTest, AClickAuditionsOnceAtReleaseAndShortMovesWaitForIt)
{
    open();
    sendMouse(&strip(), QEvent::MouseButtonPress, at(50));
    sendMouse(&strip(), QEvent::MouseMove, at(50) + QPointF(2, 0));
    EXPECT_TRUE(previewer.plays.isEmpty());
    EXPECT_EQ(model().playheadTime(), 0);
    sendMouse(&strip(), QEvent::MouseButtonRelease, at(50) + QPointF(2, 0));
    ASSERT_EQ(previewer.plays.size(), 1);
    EXPECT_NEAR(previewer.plays[0].start, strip().timeAt(strip().xOf(50) + 2), 1e-9);
    EXPECT_EQ(previewer.plays[0].end, 200.0);
    EXPECT_TRUE(model().isPreviewPlaying());
    EXPECT_EQ(sheet->spaceHint()->text(), QStringLiteral("Space stops preview"));
    EXPECT_EQ(sheet->previewButton()->text(), QStringLiteral("Stop"));
}

// Ten moves, 0.02 s apart, go from 25 to 70 s. An audition restarts no sooner than 80 ms after the
// previous one, while the playhead follows each move.
TEST_F(TrackLibraryEditorTest, ADragRestartsAtMostEveryEightyMillisecondsThenOnceMoreAndAtRelease)
{
    open();
    sendMouse(&strip(), QEvent::MouseButtonPress, at(20));
    QList<double> positions;
    for (int i = 1; i <= 10; ++i) {
        const double seconds = 20 + 5 * i;
        // The expectation takes the same trip through pixels as the drag, so any conversion error
        // is equal on both sides.
        positions.append(strip().timeAt(strip().xOf(seconds)));
        sendMouse(&strip(), QEvent::MouseMove, at(seconds));
        clock.advance(0.02);
    }
    // Moves 1 and 6 restart at once (0.1 s apart); move 10's position follows 80 ms after it,
    // and until then the ticker of the sounding audition leaves the playhead under the pointer.
    ASSERT_EQ(previewer.plays.size(), 2);
    EXPECT_NEAR(model().playheadTime(), positions[9], 1e-9);
    // Move 10 came at 0.18 s on this clock and its restart is due at 0.26; this step goes from 0.2
    // to 0.3.
    clock.advance(0.1);
    ASSERT_EQ(previewer.plays.size(), 3);
    EXPECT_NEAR(previewer.plays[0].start, positions[0], 1e-9);
    EXPECT_NEAR(previewer.plays[1].start, positions[5], 1e-9);
    EXPECT_NEAR(previewer.plays[2].start, positions[9], 1e-9);

    // Moves of 0.015 s or less are dropped; the release restarts at once.
    const double before = model().playheadTime();
    // Waiting 0.2 s after this tiny move shows that it was dropped and not merely queued.
    sendMouse(&strip(), QEvent::MouseMove, QPointF(strip().xOf(before + 0.01), 20));
    clock.advance(0.2);
    EXPECT_EQ(model().playheadTime(), before);
    EXPECT_EQ(previewer.plays.size(), 3);
    // The last restart is long past, so this move plays at once. The release comes at the same
    // clock time and plays all the same, which makes five in total.
    sendMouse(&strip(), QEvent::MouseMove, at(120));
    sendMouse(&strip(), QEvent::MouseButtonRelease, at(121));
    ASSERT_EQ(previewer.plays.size(), 5);
    EXPECT_NEAR(previewer.plays[4].start, strip().timeAt(strip().xOf(121)), 1e-9);
    EXPECT_FALSE(model().hasPendingRestart());
}

// With trims of 20 and 10 the region runs from 20 to 190. A click at 5 seeks to its start, and one
// at 195 to 0.02 s before its end, since a preview counts as finished from that point on.
TEST_F(TrackLibraryEditorTest, ClicksInTheShadedRegionsSeekToTheirEdges)
{
    Song song = makeSong();
    song.defaultTrimStartSeconds = 20;
    song.defaultTrimEndSeconds = 10;
    open(song);
    const struct {
        double clickAt;
        double expected;
    } cases[] = {{5, 20}, {195, 189.98}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.clickAt);
        // Each case reads `plays[0]`, so the plays of the case before must go first.
        previewer.plays.clear();
        QTest::mouseClick(&strip(), Qt::LeftButton, Qt::NoModifier, at(row.clickAt).toPoint());
        ASSERT_EQ(previewer.plays.size(), 1);
        EXPECT_NEAR(previewer.plays[0].start, row.expected, 1e-9);
        EXPECT_NEAR(model().playheadTime(), row.expected, 1e-9);
        // Moves the clock past the 80 ms restart interval, so this case's audition cannot hold up
        // the next one.
        clock.advance(0.2);
    }
}

// Space starts from the playhead and on the second press stops there, without going back to where
// it started. In a focused text field it is typed instead.
TEST_F(TrackLibraryEditorTest, SpaceTogglesThePreviewUnlessATextFieldIsBeingEdited)
{
    open();
    // Keyboard focus needs an active window; without one, the focus checks would say nothing about
    // the sheet.
    QApplication::setActiveWindow(sheet.get());
    clock.advance(TrackLibraryEditorSheet::kSecondFocusClearDelay);
    EXPECT_FALSE(sheet->titleField()->hasFocus());

    model().setPlayheadTime(42);
    QTest::keyClick(sheet.get(), Qt::Key_Space);
    ASSERT_EQ(previewer.plays.size(), 1);
    EXPECT_EQ(previewer.plays[0].start, 42);
    previewer.time = 47.5;
    // One tick of the 60 Hz ticker makes the model read the player's position, so the playhead
    // moves to 47.5 before Space stops it.
    clock.advance(1.0 / 60);
    QTest::keyClick(sheet.get(), Qt::Key_Space);
    EXPECT_FALSE(model().isPreviewPlaying());
    EXPECT_EQ(previewer.stops, 1);
    EXPECT_NEAR(model().playheadTime(), 47.5, 1e-9);
    EXPECT_EQ(sheet->spaceHint()->text(), QStringLiteral("Space previews from the playhead"));

    sheet->titleField()->setFocus();
    QTest::keyClick(sheet->titleField(), Qt::Key_Space);
    EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("Night Drive "));
    EXPECT_EQ(previewer.plays.size(), 1);
}

// Each tick copies the player's position to the playhead. The region ends at 190; at 189.98 the
// model stops the player once and puts the playhead back on the start trim, 10.
TEST_F(TrackLibraryEditorTest, TheTickerFollowsThePreviewerAndStopsAtTheEndOfTheRegion)
{
    Song song = makeSong();
    song.defaultTrimStartSeconds = 10;
    song.defaultTrimEndSeconds = 10;
    open(song);
    model().startPreview(185);
    previewer.time = 186.25;
    clock.advance(1.0 / 60);
    EXPECT_NEAR(model().playheadTime(), 186.25, 1e-9);
    EXPECT_EQ(sheet->playheadPill()->value(), QStringLiteral("3:06.2"));

    previewer.time = 189.98; // E − 0.02
    clock.advance(1.0 / 60);
    EXPECT_FALSE(model().isPreviewPlaying());
    EXPECT_EQ(previewer.stops, 1);
    EXPECT_EQ(model().playheadTime(), 10);
    const int plays = previewer.plays.size();
    clock.advance(1);
    EXPECT_EQ(previewer.plays.size(), plays) << "the ticker ended";

    // Another view's preview ends this one without moving the playhead.
    model().startPreview(100);
    previewer.time = 101.5;
    clock.advance(1.0 / 60);
    // Changing the URL under the model imitates another view taking over the shared player.
    previewer.url = QUrl::fromLocalFile(QStringLiteral("/music/other.mp3"));
    previewer.time = 3;
    clock.advance(1.0 / 60);
    EXPECT_FALSE(model().isPreviewPlaying());
    // A second stop would have silenced the other view's sound. The other track's position, 3,
    // does not reach the playhead either.
    EXPECT_EQ(previewer.stops, 1);
    EXPECT_NEAR(model().playheadTime(), 101.5, 1e-9);
}

// Closing must stop the sheet's own sound and drop the restart still waiting, or audio would start
// after the sheet has gone. When the player has another file, closing leaves it alone.
TEST_F(TrackLibraryEditorTest, ClosingStopsOnlyThisSongsPreviewAndCancelsAWaitingRestart)
{
    open();
    model().seekPreview(50, false);
    model().seekPreview(60, false); // within 0.08 s: waits
    ASSERT_TRUE(model().hasPendingRestart());
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(previewer.stops, 1);
    const int plays = previewer.plays.size();
    clock.advance(1);
    EXPECT_EQ(previewer.plays.size(), plays) << "a cancelled restart never fires";
    EXPECT_TRUE(saved.isEmpty());

    // The counters carry over from the first half, so `stops` is still expected to be 1 after this
    // sheet closes.
    open();
    model().startPreview(10);
    previewer.url = QUrl::fromLocalFile(QStringLiteral("/music/other.mp3"));
    sheet->cancelButton()->click();
    EXPECT_EQ(previewer.stops, 1) << "another view's preview keeps sounding";
}

// Return in the title field saves. Text is passed on as typed, spaces included, and turning the
// intro off yields no intro point even though the song stored 30.
TEST_F(TrackLibraryEditorTest, SaveHandsOverWhatTheSheetShowed)
{
    Song song = makeSong();
    song.durationSeconds.reset();
    song.defaultTrimStartSeconds = 12;
    song.introPointSeconds = 30;
    open(song, 183.5);
    sheet->albumField()->clear();
    sheet->genreField()->setText(QStringLiteral("  Synth  "));
    sheet->introCheckBox()->click(); // intro off
    QTest::keyClick(sheet->titleField(), Qt::Key_Return);
    ASSERT_EQ(saved.size(), 1);
    const TrackLibraryEdits& edits = saved[0].edits;
    EXPECT_EQ(edits.title, QStringLiteral("Night Drive"));
    EXPECT_EQ(edits.albumName, QString());
    // A cleared field is handed over as a present, empty text. Comparing the content alone would
    // not show that the value is there.
    EXPECT_TRUE(edits.albumName.has_value());
    EXPECT_EQ(edits.genre, QStringLiteral("  Synth  "));
    EXPECT_EQ(edits.defaultTrimStartSeconds, 12);
    EXPECT_EQ(edits.defaultTrimEndSeconds, 0);
    EXPECT_FALSE(edits.introPointSeconds.has_value());
    // The song has no stored length, so the measured one travels with the edits.
    EXPECT_EQ(saved[0].analysedDuration, 183.5);
    EXPECT_EQ(saved[0].song.id, song.id);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);

    // A title of nothing but whitespace disables Save, and Return in another field must not get
    // round that: nothing more is saved and the sheet stays open.
    open(song);
    sheet->titleField()->setText(QStringLiteral(" \n "));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->artistField(), Qt::Key_Return);
    EXPECT_EQ(saved.size(), 1);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(TrackLibraryEditorTest, TheStripShadesExactlyTheTrimmedSpans)
{
    openOnGeneratedTone(previewer.seam());
    EXPECT_NEAR(model().waveform()->duration, 6.0, 0.05);

    // Taken before any trim is set, this picture has the same waveform as the next one and serves
    // as its reference pixel by pixel.
    const QImage unshaded = strip().grab().toImage();
    // The trimmed spans become 0 to 1.0 s and 4.5 to 6 s, with the intro marker at 2.2 s between
    // them.
    model().setTrimStart(1.0);
    model().setTrimEnd(1.5);
    model().setIntroEnabled(true);
    model().setIntroPoint(2.2);
    const QImage shaded = strip().grab().toImage();
    saveScreenshot(*sheet, QStringLiteral("TrackLibraryEditorSheet"));
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    saveScreenshot(strip(), QStringLiteral("TrackTrimWaveformEditor"));

    // A grabbed image is measured in device pixels and the strip in logical ones, so positions are
    // scaled: at a ratio of 2, x = 100 is read at 200.
    const double ratio = shaded.devicePixelRatio();
    const auto pixel = [ratio](const QImage& image, double x, double y) {
        return image.pixelColor(int(x * ratio), int(y * ratio));
    };
    for (const double y : {12.0, 59.0, 104.0}) {
        SCOPED_TRACE(y);
        // One point in each trimmed span. The expected colour is the reference pixel under black
        // of alpha 122, with some slack for rounding.
        for (const double seconds : {0.4, 5.0}) {
            const double x = strip().xOf(seconds);
            EXPECT_TRUE(closeColours(pixel(shaded, x, y), composited(QColor(0, 0, 0, 122), pixel(unshaded, x, y)), 3))
                << seconds;
        }
        // 3.5 s lies between the intro and the end point, where the picture must stay as it was.
        const double open = strip().xOf(3.5);
        EXPECT_TRUE(closeColours(pixel(shaded, open, y), pixel(unshaded, open, y), 1));
    }
    // The intro section is highlighted and marked in green.
    const QColor marker = pixel(shaded, strip().xOf(2.2) - 0.5, 59);
    // Only the order of the channels is compared, because the marker may be blended with what lies
    // below it.
    EXPECT_GT(marker.green(), marker.red());
    EXPECT_EQ(sheet->introReadoutLabel()->text(), QStringLiteral("0:01.2"));
}

// The player renders on the test clock, so position and end of playback follow from the amounts
// advanced. The region ends at 6 − 1.5 = 4.5 s, and that is the end time the player must receive.
TEST_F(TrackLibraryEditorTest, ThePlayheadFollowsTheCuePlayerAndStopsWithIt)
{
    AudioPreviewer::Options options;
    options.makeOutput = [this](AudioGraph& graph) { return std::make_unique<OfflineAudioOutput>(graph, clock); };
    AudioPreviewer cue(options);
    openOnGeneratedTone(LibraryPaneModel::PreviewSeam::of(&cue));
    model().setTrimEnd(1.5);
    model().setPlayheadTime(3.0);

    QTest::keyClick(sheet.get(), Qt::Key_Space);
    EXPECT_TRUE(cue.isPlaying());
    EXPECT_EQ(cue.currentlyPlayingURL(), model().song().url);
    EXPECT_EQ(cue.currentlyPlayingEndTime(), 4.5);
    // Half a second from 3.0 should read about 3.5; the tolerance allows for audio that advances
    // in blocks.
    clock.advance(0.5);
    processEvents();
    EXPECT_TRUE(model().isPreviewPlaying());
    EXPECT_NEAR(model().playheadTime(), 3.5, 0.05);

    // Runs the clock to 2.5 s after the start, well past the 1.5 s left in the region, so sheet
    // and player must both have ended.
    clock.advance(2.0);
    processEvents();
    EXPECT_FALSE(model().isPreviewPlaying());
    EXPECT_FALSE(cue.isPlaying());
    EXPECT_EQ(sheet->spaceHint()->text(), QStringLiteral("Space previews from the playhead"));
}
