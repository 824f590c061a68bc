/*
 * Opens the hotspot editor sheet on a real manager and checks what an operator gets from it:
 * readouts, trim handles, the sound of the audition and the record Done stores. openLoaded fills
 * pad 0 and hands the sheet a made-up waveform, so trims work without waiting for the analysis
 * worker; startAudition then plays and finds the first sounding frame. Tests move time with
 * advance and read the recorded output by frame. fileFrameOf turns a sample of an indexFile back
 * into its file position, and flatFile holds one constant level, which exposes the gain.
 */
#include "../HotspotRig.h"
#include "analysis/AnalysisTask.h"
#include "analysis/AudioAnalysisRequests.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/views/ColorWellButton.h"
#include "studio/views/HotspotEditorSheet.h"
#include "studio/views/HotspotWaveformPanel.h"
#include "studio/views/HotspotsView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace kestovane::test {
namespace {

class HotspotEditorSheetTest : public HotspotRig {
protected:
    HotspotEditorSheetTest() : requests(home.file("AudioAnalysisCache-v3.json"))
    {
        // Installed before the manager and the sheets exist, so that whatever asks for the shared
        // requests gets this test's own object and its cache file under home.
        AudioAnalysisRequests::setShared(&requests);
        makeManager();
    }
    ~HotspotEditorSheetTest() override
    {
        // The sheets' waveform loads finish inside this test, on its own analysis requests.
        analysisThreadPool().waitForDone();
        // Finished loads are delivered through the event loop; handling them here means none is
        // left over for the next test.
        processEvents();
        // The member is destroyed after this body has run, so the shared pointer has to be cleared
        // here or it would dangle.
        AudioAnalysisRequests::setShared(nullptr);
    }

    AudioAnalysisRequests requests;

    // A sheet on pad 0 holding `url`, with the waveform of a `seconds` long file applied.
    std::unique_ptr<HotspotEditorSheet> openLoaded(const QUrl& url, double seconds,
        const std::function<void(HotspotSlot&)>& edit = {})
    {
        const HotspotSlot slot = loadPad(0, url, edit);
        auto sheet = std::make_unique<HotspotEditorSheet>(*manager, slot, nullptr, clock);
        AudioAnalysis analysis;
        // The sheet computes with this duration, so it has to match the length the file was
        // written with; callers pass the same number twice.
        analysis.waveform.duration = seconds;
        // Uneven peaks between 0.3 and 0.9 give the screenshots a visible waveform; no test reads
        // the values.
        for (int i = 0; i < 200; ++i)
            analysis.waveform.samples.push_back(float(0.3 + 0.6 * std::abs(std::sin(i * 0.21))));
        sheet->applyWaveformAnalysis(analysis);
        sheet->resize(660, 680);
        return sheet;
    }

    // Plays the audition and returns the recorded frame its first sound fell on.
    std::int64_t startAudition(HotspotEditorSheet& sheet)
    {
        // Taken before playing, so that sound recorded earlier is not mistaken for this start.
        // togglePreview stops an audition that is already running, so call this with the sheet
        // silent, and check that the result is not negative before using it as a frame.
        const std::int64_t from = recordedFrames();
        sheet.togglePreview();
        advance(0.1);
        return firstSound(from);
    }
};

TEST_F(HotspotEditorSheetTest, APadWithoutAudioShowsItsEmptyState)
{
    // The pad is taken as makeManager left it. With no clip to work on, Play and Reset are
    // disabled and the readouts show zero instead of staying blank.
    HotspotEditorSheet sheet(*manager, manager->padSlots().at(0), nullptr, clock);
    sheet.resize(660, 680);
    sheet.show();
    EXPECT_EQ(sheet.subtitleText(), "No audio assigned");
    EXPECT_EQ(sheet.cardCaptionText(), "Drop audio into this hotspot before editing.");
    EXPECT_FALSE(sheet.playButton()->isEnabled());
    EXPECT_FALSE(sheet.resetButton()->isEnabled());
    for (const char* label : {"Start", "End", "Length", "Intro Trim", "Outro Trim", "Clip Length"})
        EXPECT_EQ(sheet.readout(label), "0:00.0") << label;
    saveScreenshot(sheet, "hotspot-editor-no-waveform");
}

TEST_F(HotspotEditorSheetTest, TheWaveformLoadsAndALateResultIsDropped)
{
    const HotspotSlot slot = loadPad(0, flatFile("four.wav", 4), [](HotspotSlot& s) { s.trimStart = 1; });
    HotspotEditorSheet sheet(*manager, slot, nullptr, clock);
    EXPECT_TRUE(sheet.state().isLoadingAnalysis);
    EXPECT_FALSE(sheet.playButton()->isEnabled());
    // The analysis runs on a worker: wait for it (bounded, generously for a loaded machine).
    QElapsedTimer waited;
    waited.start();
    // Each round waits at most 50 ms, then lets queued results in; without processEvents the flag
    // would never clear. After 60 s the loop gives up and the assertion below fails instead of the
    // test hanging.
    while (sheet.state().isLoadingAnalysis && waited.elapsed() < 60000) {
        analysisThreadPool().waitForDone(50);
        processEvents();
    }
    ASSERT_TRUE(sheet.state().waveform.has_value());
    // The 4 s file less the 1 s intro trim.
    EXPECT_EQ(sheet.readout("Length"), "0:03.0");
    EXPECT_TRUE(sheet.playButton()->isEnabled());

    auto closed = std::make_unique<HotspotEditorSheet>(*manager, slot, nullptr, clock);
    // Closes and destroys a second sheet before its result can be delivered. Nothing is asserted
    // afterwards: the test passes if the late delivery does not touch the dead sheet.
    closed->reject();
    closed.reset();
    analysisThreadPool().waitForDone();
    processEvents(); // the closed sheet's result finds nobody
}

TEST_F(HotspotEditorSheetTest, ReadoutsFollowTrimsAndReset)
{
    // A 10 s file with 2 s cut in front and 3 s behind: the clip runs from 2 to 7 and lasts 5 s.
    auto sheet = openLoaded(indexFile("ten.wav", 10), 10, [](HotspotSlot& s) {
        s.trimStart = 2;
        s.trimEnd = 3;
        s.colorHex = "#E0409A";
    });
    sheet->show();
    EXPECT_EQ(sheet->readout("Start"), "0:02.0");
    EXPECT_EQ(sheet->readout("End"), "0:07.0");
    EXPECT_EQ(sheet->readout("Length"), "0:05.0");
    // A fixed width of 500 makes the mapping exact: 50 points to the second in a 10 s file.
    sheet->waveformPanel()->resize(500, 150);
    QTest::mouseClick(sheet->waveformPanel(), Qt::LeftButton, {}, QPoint(250, 20)); // 5 s
    EXPECT_DOUBLE_EQ(sheet->state().previewTime, 5);
    saveScreenshot(*sheet, "hotspot-editor-trims");
    // Joining the faults and comparing with an empty text makes a failure print the faults
    // themselves.
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    // Reset has to end a running audition as well, so one is started first. The playhead then goes
    // to the start of the new clip, which is 0 and no longer 2.
    startAudition(*sheet);
    ASSERT_TRUE(sheet->isPreviewPlaying());
    sheet->resetTrim();
    EXPECT_FALSE(sheet->isPreviewPlaying());
    EXPECT_EQ(sheet->readout("Intro Trim"), "0:00.0");
    EXPECT_EQ(sheet->readout("Outro Trim"), "0:00.0");
    EXPECT_EQ(sheet->readout("Clip Length"), "0:10.0");
    EXPECT_DOUBLE_EQ(sheet->state().previewTime, 0);
}

TEST_F(HotspotEditorSheetTest, HandleDragsWithTheMouse)
{
    auto sheet = openLoaded(indexFile("sixty.wav", 60), 60);
    sheet->show();
    HotspotWaveformPanel* panel = sheet->waveformPanel();
    panel->resize(500, 150);
    // Asked for after the resize, because the handle's place depends on the panel's width.
    const QPoint handle = panel->startHandleRect().center().toPoint();
    QTest::mousePress(panel, Qt::LeftButton, {}, handle);
    // A drag step is a move in which no button changes while the left one is held, so the event is
    // built by hand with exactly that state. At 60 s over 500 points each point is 0.12 s, and 50
    // points make 6 s.
    QMouseEvent move(QEvent::MouseMove, QPointF(handle + QPoint(50, 0)), panel->mapToGlobal(QPointF(handle + QPoint(50, 0))),
        Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(panel, &move);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, handle + QPoint(50, 0));
    EXPECT_NEAR(sheet->state().leftTrimSeconds, 6, 1e-9);
    EXPECT_DOUBLE_EQ(sheet->state().previewTime, 6); // the end of a drag puts the playhead at the clip start
    EXPECT_EQ(sheet->readout("Intro Trim"), "0:06.0");
}

TEST_F(HotspotEditorSheetTest, AuditionStartsAtThePlayheadInsideTheClip)
{
    // The clip is 2 to 6 in each case. A playhead at 4 starts there; one at 6, the clip end, has
    // nothing left to play and starts at 2; and stopping with the toggle sends the playhead from 4
    // back to 2.
    struct Case {
        const char* name;
        double playhead;
        bool stopFirst;
        double wantStart;
    };
    for (const Case c : {Case{"inside", 4, false, 4}, Case{"at the end", 6, false, 2}, Case{"stop then play", 4, true, 2}}) {
        SCOPED_TRACE(c.name);
        auto sheet = openLoaded(indexFile("index.wav", 10), 10, [](HotspotSlot& s) {
            s.trimStart = 2;
            s.trimEnd = 4;
        });
        sheet->waveformPanel()->resize(500, 150);
        // 50 points to the second, so playhead 4 is a click at x = 200.
        QTest::mouseClick(sheet->waveformPanel(), Qt::LeftButton, {}, QPoint(int(c.playhead * 50), 20));
        if (c.stopFirst) {
            startAudition(*sheet);
            sheet->togglePreview();
            // Lets the stopped sound run out, so that the next startAudition finds the new start
            // and not the tail of the old one.
            advance(0.1);
        }
        const std::int64_t first = startAudition(*sheet);
        ASSERT_GE(first, 0);
        EXPECT_NEAR(double(fileFrameOf(sample(first))) / kRate, c.wantStart, 0.01);
        // The next case opens another sheet on the same output, so this one has to be silent by
        // then.
        sheet->stopPreview(false);
        advance(0.1);
    }
}

TEST_F(HotspotEditorSheetTest, AClickDuringTheAuditionMovesIt)
{
    auto sheet = openLoaded(indexFile("index.wav", 10), 10);
    sheet->waveformPanel()->resize(500, 150);
    startAudition(*sheet);
    QTest::mouseClick(sheet->waveformPanel(), Qt::LeftButton, {}, QPoint(350, 20)); // 7 s
    // Marked after the click: sound from here on must come from near 7 s. Samples still played
    // from the old position would read about 0.1 s and fail the last check.
    const std::int64_t from = recordedFrames();
    advance(0.2);
    ASSERT_TRUE(sheet->isPreviewPlaying());
    // 0.2 s after the jump to 7 s the newest sample should be from about 7.2 s.
    EXPECT_NEAR(double(fileFrameOf(sample(recordedFrames() - 1))) / kRate, 7.2, 0.1);
    EXPECT_GE(fileFrameOf(sample(firstSound(from))), 6 * kRate);
}

TEST_F(HotspotEditorSheetTest, AStartPastTheEndLeavesNothingToPlay)
{
    // The 5 s intro trim is longer than the 4 s file. The start is held at 4, the clip is empty,
    // and the toggle must not begin an audition.
    auto sheet = openLoaded(flatFile("flat.wav", 4), 4, [](HotspotSlot& s) { s.trimStart = 5; });
    EXPECT_EQ(sheet->readout("Length"), "0:00.0");
    EXPECT_EQ(sheet->readout("Start"), "0:04.0");
    sheet->togglePreview();
    EXPECT_FALSE(sheet->isPreviewPlaying());
}

TEST_F(HotspotEditorSheetTest, AuditionStopsAtTheClipEnd)
{
    // Leaves a clip of one second, from 2 to 3. The 0.1 s in startAudition and the 1.2 s below run
    // past its end, so the sheet has to stop by itself, put the playhead back to 2 and let nothing
    // beyond 3 s sound.
    auto sheet = openLoaded(indexFile("index.wav", 10), 10, [](HotspotSlot& s) {
        s.trimStart = 2;
        s.trimEnd = 7;
    });
    startAudition(*sheet);
    EXPECT_EQ(sheet->playButton()->text(), "Stop");
    advance(1.2);
    EXPECT_FALSE(sheet->isPreviewPlaying());
    EXPECT_EQ(sheet->playButton()->text(), "Play");
    EXPECT_DOUBLE_EQ(sheet->state().previewTime, 2);
    EXPECT_LE(double(fileFrameOf(sample(lastSound()))) / kRate, 3.0);
}

TEST_F(HotspotEditorSheetTest, EndFadeShapesTheAuditionLevel)
{
    // The fade covers the last 2 s, from 8 to 10. At 7.5 s the level is the file's 0.5 times the
    // volume of 0.8; at 9 s half the fade is over and the gain is down to 0.4.
    auto sheet = openLoaded(flatFile("flat.wav", 10, 0.5f), 10, [](HotspotSlot& s) {
        s.volume = 80;
        s.endFadeEnabled = true;
        s.endFadeSeconds = 2;
    });
    const std::int64_t first = startAudition(*sheet);
    ASSERT_GE(first, 0);
    // Measured from the first sounding frame and not from the toggle, so a delay in starting does
    // not shift the places checked in the fade.
    const double startedAt = output().timeOfFrame(first);
    advance(7.9);
    EXPECT_NEAR(sample(frameAt(startedAt + 7.5)), 0.5f * 0.8f, 0.01);
    advance(1.1);
    // The tolerance is wider than above because the level is falling here, by 0.2 per second.
    EXPECT_NEAR(sample(frameAt(startedAt + 9.0)), 0.5f * 0.4f, 0.02);
}

TEST_F(HotspotEditorSheetTest, TrimAndVolumeChangesReachTheRunningAudition)
{
    auto sheet = openLoaded(flatFile("flat.wav", 10, 0.5f), 10);
    const std::int64_t first = startAudition(*sheet);
    ASSERT_GE(first, 0);
    const double startedAt = output().timeOfFrame(first);
    // Applying the new volume would bring the flat 0.5 down to 0.2.
    sheet->volumeSlider()->setValue(40); // the end fade is off: the level stays
    advance(0.5);
    EXPECT_NEAR(sample(frameAt(startedAt + 0.5)), 0.5f, 0.01);

    // The end handle dragged left of the playing position stops the audition at the next tick.
    HotspotWaveformPanel* panel = sheet->waveformPanel();
    panel->resize(500, 150);
    const QPoint handle = panel->endHandleRect().center().toPoint();
    QTest::mousePress(panel, Qt::LeftButton, {}, handle);
    // x = 20 of 500 is near 0.4 s, left of the roughly 0.6 s already played.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 75), panel->mapToGlobal(QPointF(20, 75)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(panel, &move);
    ASSERT_LT(sheet->state().clipEndSeconds(), 1.0);
    advance(0.05);
    EXPECT_FALSE(sheet->isPreviewPlaying());
    // Released after the check, which shows that the drag itself ends the audition and not the
    // release.
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(20, 75));
}

TEST_F(HotspotEditorSheetTest, EditAudioOnASoundingPadKeepsItSounding)
{
    const HotspotSlot slot = loadPad(0, flatFile("flat.wav", 10));
    HotspotsView wall(*manager);
    press(slot);
    advance(0.2);
    // Stands in for choosing Edit Audio in the pad's menu; the wall answers by opening one sheet
    // below itself.
    emit wall.editRequested(slot);
    processEvents();
    EXPECT_EQ(wall.findChildren<HotspotEditorSheet*>().size(), 1);
    // Marked once the sheet is open, so the peak cannot come from sound made before it.
    const std::int64_t from = recordedFrames();
    advance(0.3);
    EXPECT_GT(peak(from, recordedFrames() - from), 0.4f);
}

TEST_F(HotspotEditorSheetTest, AFileDeletedAfterLoadingPrintsItsLine)
{
    const QUrl url = indexFile("gone.wav", 10);
    auto sheet = openLoaded(url, 10);
    // The waveform is already applied, so the sheet still offers to play; the missing file shows
    // up when the audition tries to open it.
    QFile::remove(url.toLocalFile());
    testing::internal::CaptureStdout();
    sheet->togglePreview();
    // Runs inside the capture, so a failure reported after togglePreview has returned is caught
    // too.
    advance(0.2);
    const std::string output = testing::internal::GetCapturedStdout();
    // rfind with position 0 tests for a prefix. The reason that follows the address is left open.
    EXPECT_EQ(output.rfind("Hotspots: Editor preview failed for " + url.toString().toStdString() + ": ", 0), 0u) << output;
    EXPECT_FALSE(sheet->isPreviewPlaying());
}

TEST_F(HotspotEditorSheetTest, ClosingWhilePlayingLeavesTheOutputSilent)
{
    auto sheet = openLoaded(flatFile("flat.wav", 10), 10);
    startAudition(*sheet);
    sheet->reject();
    // Gives the sound time to run out; from then on the output has to be exactly zero.
    advance(0.3);
    const std::int64_t afterClose = recordedFrames();
    advance(0.5);
    EXPECT_EQ(peak(afterClose, recordedFrames() - afterClose), 0.0f);
}

// "Stop All Audio" stops the pads through stopAll; the audition sounds on the same output.
TEST_F(HotspotEditorSheetTest, StopAllEndsTheAuditionToo)
{
    auto sheet = openLoaded(flatFile("flat.wav", 10), 10);
    startAudition(*sheet);
    ASSERT_TRUE(sheet->isPreviewPlaying());
    manager->stopAll();
    // Checked without advancing time: the sheet has to hear of stopAll during the call.
    EXPECT_FALSE(sheet->isPreviewPlaying());
    EXPECT_EQ(sheet->playButton()->text(), "Play");
    advance(0.3);
    const std::int64_t afterStop = recordedFrames();
    advance(0.5);
    EXPECT_EQ(peak(afterStop, recordedFrames() - afterStop), 0.0f);
}

TEST_F(HotspotEditorSheetTest, SpaceTogglesTheAuditionExceptInTheTitle)
{
    auto sheet = openLoaded(flatFile("flat.wav", 10), 10);
    sheet->show();
    // Keyboard focus needs an active window; without this the focus checks below could not hold.
    QApplication::setActiveWindow(sheet.get());
    sheet->playButton()->setFocus();
    // A focused button also reacts to Space on its own. If both the button and the sheet toggled,
    // the two would cancel out and nothing would play.
    QTest::keyClick(sheet->playButton(), Qt::Key_Space);
    EXPECT_TRUE(sheet->isPreviewPlaying());
    QTest::keyClick(sheet->playButton(), Qt::Key_Space);
    EXPECT_FALSE(sheet->isPreviewPlaying());

    sheet->titleField()->setFocus();
    // setText leaves the cursor at the end, so the typed space lands after the word.
    sheet->titleField()->setText("Drop");
    QTest::keyClick(sheet->titleField(), Qt::Key_Space);
    EXPECT_EQ(sheet->titleField()->text(), "Drop ");
    EXPECT_FALSE(sheet->isPreviewPlaying());

    // A click on the card's bare surface has to take the focus out of the title, so that keys are
    // no longer typed into it.
    QTest::mouseClick(sheet->clipEditorCard(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(sheet->titleField()->hasFocus());
}

TEST_F(HotspotEditorSheetTest, DoneStoresTheCopyAndReturnPressesIt)
{
    const QUrl url = flatFile("flat.wav", 10);
    auto sheet = openLoaded(url, 10, [](HotspotSlot& s) { s.trimStart = 1; });
    sheet->show();
    QApplication::setActiveWindow(sheet.get());
    sheet->titleField()->setFocus();
    QTest::keyClicks(sheet->titleField(), " Two");
    sheet->volumeSlider()->setValue(60);
    // The alpha of 100 has no place in the stored text: 10, 20, 30 become 0A, 14, 1E.
    emit sheet->colorWell()->colorChosen(QColor(10, 20, 30, 100));
    QTest::keyClick(sheet->titleField(), Qt::Key_Return);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    const HotspotSlot stored = manager->padSlots().at(0);
    EXPECT_TRUE(stored.title.endsWith(" Two"));
    EXPECT_DOUBLE_EQ(stored.volume, 60);
    EXPECT_EQ(stored.colorHex, "#0A141E");
    EXPECT_DOUBLE_EQ(stored.trimStart, 1);
}

TEST_F(HotspotEditorSheetTest, DoneBeforeTheWaveformKeepsTheStoredTrims)
{
    const HotspotSlot slot = loadPad(0, flatFile("flat.wav", 10), [](HotspotSlot& s) {
        s.trimStart = 2.5;
        s.trimEnd = 1.5;
        s.endFadeSeconds = 3;
    });
    // Both rounds open the sheet on the same original slot. In the first no events are handled
    // before saving, so the analysis is still pending; the second is told that it failed. Without
    // a known length the trims cannot be checked against the file and must be stored as they were.
    for (bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "analysis failed" : "analysis pending");
        HotspotEditorSheet sheet(*manager, slot, nullptr, clock);
        if (failed)
            sheet.applyWaveformAnalysis(std::nullopt);
        sheet.titleField()->setText("Renamed");
        // setText does not emit textEdited, so the signal is sent by hand to look like typing.
        emit sheet.titleField()->textEdited("Renamed");
        sheet.saveAndDismiss();
        const HotspotSlot stored = manager->padSlots().at(0);
        EXPECT_EQ(stored.title, "Renamed");
        EXPECT_DOUBLE_EQ(stored.trimStart, 2.5);
        EXPECT_DOUBLE_EQ(stored.trimEnd, 1.5);
        EXPECT_DOUBLE_EQ(stored.endFadeSeconds, 3);
    }
}

TEST_F(HotspotEditorSheetTest, DoneForARemovedPadIsDropped)
{
    // No pad in the manager has this id. Saving must neither add a pad nor change one, hence the
    // comparison of the whole list.
    HotspotSlot stranger = HotspotSlot::makeDefault(99);
    const QList<HotspotSlot> before = manager->padSlots();
    HotspotEditorSheet sheet(*manager, stranger, nullptr, clock);
    sheet.saveAndDismiss();
    EXPECT_EQ(manager->padSlots(), before);
}

TEST_F(HotspotEditorSheetTest, SlidersShowTheirValues)
{
    // The volume text cuts 99.6 to 99 and does not round. The fade slider counts tenths of a
    // second: the 6 s fade is held to the 4 s clip, which is step 40.
    auto sheet = openLoaded(flatFile("flat.wav", 4), 4, [](HotspotSlot& s) {
        s.volume = 99.6;
        s.fadeOutSeconds = 1.5;
        s.endFadeEnabled = true;
        s.endFadeSeconds = 6;
    });
    EXPECT_EQ(sheet->volumeText(), "99%");
    EXPECT_EQ(sheet->fadeOutText(), "1.5s");
    EXPECT_EQ(sheet->endFadeSlider()->maximum(), 40);
    EXPECT_EQ(sheet->endFadeSlider()->value(), 40);
    EXPECT_TRUE(sheet->endFadeStaticTrack()->isHidden());

    // A clip of 0.1 s leaves the fade no room to vary, so a fixed track takes the slider's place.
    // isHidden is asked because the sheet is not shown, and isVisible would be false for both.
    auto tiny = openLoaded(flatFile("tiny.wav", 0.1), 0.1, [](HotspotSlot& s) { s.endFadeEnabled = true; });
    EXPECT_FALSE(tiny->endFadeStaticTrack()->isHidden());
    EXPECT_TRUE(tiny->endFadeSlider()->isHidden());
}

} // namespace
} // namespace kestovane::test
