// The voice-track trim editor: its read-outs, handle drags, taps and preview against a recording
// previewer, the space bar, an unreadable take, saving and cancelling.

#include "../RecordingPreviewer.h"
#include "../VoiceTrackFixture.h"

#include "PixelChecks.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "platform/views/ClipTimeText.h"
#include "platform/views/KeyInterceptors.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TimeReadoutPill.h"
#include "recording/views/VoiceTrackEditorSheet.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace kestovane::test {
namespace {

// Builds the analysis that a decoded file would yield. The length goes in as both duration and
// audio end, so no silent tail is implied. The 1400 samples are a rectified sine between 0.2 and
// 0.8, and their number does not depend on `seconds`.
AudioAnalysis analysisOf(double seconds)
{
    AudioAnalysis analysis;
    analysis.waveform.duration = seconds;
    analysis.waveform.audioEndSeconds = seconds;
    for (int i = 0; i < 1400; ++i) {
        analysis.waveform.samples.push_back(float(0.2 + 0.6 * std::abs(std::sin(i * 0.05))));
    }
    return analysis;
}

class VoiceTrackEditorSheetTest : public VoiceTrackTest {
protected:
    // A kept take that the library says lasts `seconds`, with the stored trims.
    VoiceTrackItem storedTake(double seconds, double trimStart = 0, double trimEnd = 0)
    {
        // The length the library records is the `seconds` argument, not the 0.5 given to
        // sourceTake, so a test can claim ten seconds without producing a ten-second file.
        const auto added = manager.addRecording(sourceTake("take.caf", 0.5), "Weather", std::nullopt, seconds);
        EXPECT_TRUE(added.ok());
        // A failed add is reported by the EXPECT above. The fallback to a default item keeps the
        // helper from reading an empty optional, since a function that returns a value cannot use
        // ASSERT.
        VoiceTrackItem track = added.value.value_or(VoiceTrackItem{});
        track.trimStartSeconds = trimStart;
        track.trimEndSeconds = trimEnd;
        manager.updateTrack(track);
        // Returns the manager's own copy after the update, so a later comparison with items()[0]
        // is against what the library really holds.
        return manager.items().first();
    }

    // Opens the sheet; the analysis answers `decoded` seconds (none: the file cannot be read).
    VoiceTrackEditorSheet& open(const VoiceTrackItem& track, std::optional<double> decoded = 10.0, bool answerAtOnce = true)
    {
        VoiceTrackEditorSheet::Services services;
        services.previewer = previewer.seam();
        // `decoded` and `answerAtOnce` are captured by value because the sheet keeps this loader
        // after open() has returned. The URL is ignored: the answer depends only on what the test
        // asked for.
        services.loadAnalysis = [this, decoded, answerAtOnce](const QUrl&, VoiceTrackEditorSheet::AnalysisHandler done) {
            std::optional<AudioAnalysis> result;
            if (decoded) {
                result = analysisOf(*decoded);
            }
            if (answerAtOnce) {
                done(result);
            } else {
                // Parks the handler together with its result, so the sheet stays in its loading
                // state until the test calls pendingAnalysis().
                pendingAnalysis = [done, result] { done(result); };
            }
        };
        // The save callback copies the whole library at the moment it runs. That lets a test tell
        // whether the manager was updated before the callback or only afterwards. On a second
        // open() the new sheet is built before the assignment destroys the previous one.
        sheet = std::make_unique<VoiceTrackEditorSheet>(manager, track, std::move(services),
            [this](const VoiceTrackItem& item) { saved.push_back({item, manager.items()}); });
        sheet->show();
        // Keyboard focus in Qt belongs to the active window, so the focus and key tests need the
        // sheet to be active first.
        QApplication::setActiveWindow(sheet.get());
        clock.advance(0);
        return *sheet;
    }

    // Drags a handle by `dx` pixels from its centre.
    void dragHandle(VoiceTrackWaveformArea::Handle handle, double dx)
    {
        VoiceTrackWaveformArea& area = *sheet->waveformArea();
        // The handle's rectangle is read afresh on each call, so consecutive drags start from
        // wherever the last one left the handle. The target may lie far outside the widget, which
        // is how the tests push a handle against its limits.
        const QPointF from = area.handleRect(handle).center();
        const QPointF to = from + QPointF(dx, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, area.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // A move carries no button of its own and names the left one only as held, while the
        // release names it as the cause and no longer as held. This is the shape Qt gives real
        // events. sendEvent delivers synchronously, so the trims can be read as soon as the helper
        // returns.
        QMouseEvent move(QEvent::MouseMove, to, area.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, area.mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&area, &press);
        QCoreApplication::sendEvent(&area, &move);
        QCoreApplication::sendEvent(&area, &release);
    }

    // Clicks the waveform at a time, converted to a pixel column by the area's own xOf. Rounding
    // to whole pixels can shift the time slightly, so the callers click outside the clip and check
    // the clip edge that the playhead is held to.
    void clickAt(double seconds)
    {
        VoiceTrackWaveformArea& area = *sheet->waveformArea();
        const QPointF at(area.xOf(seconds), area.height() / 2.0 - 50);
        QTest::mouseClick(&area, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    }

    // Types a padded title and drags the start handle right.
    void retitleAndTrim()
    {
        sheet->titleField()->setText(QString());
        sheet->titleField()->setFocus();
        QTest::keyClicks(sheet->titleField(), "  New title ");
        // The drag distance is in pixels, so the sheet gets a fixed size and the events are
        // processed before the handle's position is read. The seconds trimmed depend on the
        // resulting width, which is why the caller reads the trim back from the sheet.
        sheet->resize(700, 460);
        QCoreApplication::processEvents();
        dragHandle(VoiceTrackWaveformArea::Handle::start, 140);
    }

    // One call of the save callback: the item it was handed and the library as it stood at that
    // moment.
    struct Saved {
        VoiceTrackItem item;
        QList<VoiceTrackItem> library;
    };

    VoiceTrackManager manager;
    RecordingPreviewer previewer;
    // Set only when open() is told not to answer at once. Calling it while empty would throw
    // std::bad_function_call.
    std::function<void()> pendingAnalysis;
    std::vector<Saved> saved;
    // Declared last so that it is destroyed first, while the manager and previewer it works with
    // still exist.
    std::unique_ptr<VoiceTrackEditorSheet> sheet;
};

TEST(ClipTimeTextTest, MinutesSecondsAndTenthsCountedOnce)
{
    // Tenths are cut off, not rounded: 59.99 stays 0:59.9 and does not become 1:00.0. The 2.3 row
    // catches a formatter that splits off the fraction first, since 2.3 - 2 is slightly under 0.3
    // in binary and would show as .2. Minutes run past 60 with no hours, so 3725 = 62 * 60 + 5
    // gives 62:05.0. Negative and non-finite values read as zero.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00.0"}, {2.3, "0:02.3"}, {59.99, "0:59.9"}, {60, "1:00.0"}, {125.46, "2:05.4"}, {3725, "62:05.0"},
        {-3, "0:00.0"}, {std::nan(""), "0:00.0"}, {INFINITY, "0:00.0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(formatClipTime(row.seconds), QString::fromLatin1(row.text));
    }
}

TEST_F(VoiceTrackEditorSheetTest, ReadoutsFollowTheTrimsAndTheDecodedLength)
{
    struct Case {
        const char* name;
        double stored;
        double trimStart;
        double trimEnd;
        std::optional<double> decoded;
        QStringList expected; // header, Start, End, Clip Length
        double rightTrimAfterLoading;
    };
    // The longer of stored and decoded length counts, so 9.5 against 10.2 shows 10.2. In the
    // second row the trims add up to 13 of 10 seconds. The left one is kept at 8, the clip gets
    // its minimum of 0.1, and the right trim shrinks to 10 - 8.1 = 1.9.
    const std::vector<Case> cases = {
        {"untrimmed 10 s", 10, 0, 0, 10.0, {"0:10.0", "0:00.0", "0:10.0", "0:10.0"}, 0},
        {"stored trims 8 and 5 give way on the right", 10, 8, 5, 10.0, {"0:00.1", "0:08.0", "0:08.1", "0:00.1"}, 1.9},
        {"a longer decoded file", 9.5, 0, 0, 10.2, {"0:10.2", "0:00.0", "0:10.2", "0:10.2"}, 0},
        {"an unreadable file uses the stored length", 10, 1, 2, std::nullopt, {"0:07.0", "0:01.0", "0:08.0", "0:07.0"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own home and manager, so items()[0] below can only be that row's take.
        TestHome caseHome;
        VoiceTrackManager caseManager;
        const auto added = caseManager.addRecording(sourceTake("take.caf", 0.2), "Weather", std::nullopt, c.stored);
        ASSERT_TRUE(added.ok());
        VoiceTrackItem track = *added.value;
        // The trims are set on the local copy alone and reach the sheet through its argument. The
        // library first receives them in save().
        track.trimStartSeconds = c.trimStart;
        track.trimEndSeconds = c.trimEnd;
        VoiceTrackEditorSheet::Services services;
        services.previewer = previewer.seam();
        services.loadAnalysis = [&c](const QUrl&, VoiceTrackEditorSheet::AnalysisHandler done) {
            done(c.decoded ? std::optional<AudioAnalysis>(analysisOf(*c.decoded)) : std::nullopt);
        };
        std::vector<VoiceTrackItem> handed;
        VoiceTrackEditorSheet caseSheet(caseManager, track, services, [&](const VoiceTrackItem& item) { handed.push_back(item); });
        caseSheet.show();
        EXPECT_EQ((QStringList{caseSheet.headerLengthLabel()->text(), caseSheet.startPill()->value(),
                      caseSheet.endPill()->value(), caseSheet.lengthPill()->value()}),
            c.expected);
        EXPECT_NEAR(caseSheet.rightTrimSeconds(), c.rightTrimAfterLoading, 1e-9);
        // Without a decoded waveform there is nothing to preview or reset, yet the read-outs still
        // work and save() still stores the take.
        EXPECT_EQ(caseSheet.previewButton()->isEnabled(), c.decoded.has_value());
        EXPECT_EQ(caseSheet.resetButton()->isEnabled(), c.decoded.has_value());

        caseSheet.save();
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].durationSeconds, std::max(c.stored, c.decoded.value_or(0)));
        EXPECT_EQ(caseManager.items()[0].durationSeconds, handed[0].durationSeconds);
        EXPECT_NEAR(caseManager.items()[0].trimEndSeconds, c.rightTrimAfterLoading, 1e-9);
    }
}

TEST_F(VoiceTrackEditorSheetTest, HandleDragsStopAtTheShortestClipAndAtTheEdges)
{
    open(storedTake(10, 0, 2));
    sheet->resize(700, 460);
    QCoreApplication::processEvents();

    // The end handle stands at 10 - 2 = 8 s, so the start handle stops one minimum clip before it,
    // at 7.9 s.
    dragHandle(VoiceTrackWaveformArea::Handle::start, 5000);
    EXPECT_NEAR(sheet->leftTrimSeconds(), 7.9, 1e-9);
    EXPECT_EQ(sheet->startPill()->value(), "0:07.9");
    EXPECT_EQ(sheet->lengthPill()->value(), "0:00.1");

    dragHandle(VoiceTrackWaveformArea::Handle::start, -5000);
    EXPECT_EQ(sheet->leftTrimSeconds(), 0);
    dragHandle(VoiceTrackWaveformArea::Handle::end, 5000);
    EXPECT_EQ(sheet->rightTrimSeconds(), 0);
    // This limit depends on the start being back at 0 from the earlier drag: the end can then come
    // down to 0.1 s, which leaves a right trim of 9.9.
    dragHandle(VoiceTrackWaveformArea::Handle::end, -5000);
    EXPECT_NEAR(sheet->rightTrimSeconds(), 9.9, 1e-9);
}

TEST_F(VoiceTrackEditorSheetTest, PreviewPlaysTheKeptPartAndReturnsToTheClipStart)
{
    // With 2 s and 3 s trimmed from 10 s, the clip runs from 2 to 7 and lasts 5 s. The expected
    // times below come from these numbers.
    open(storedTake(10, 2, 3));
    sheet->resize(700, 460);
    QCoreApplication::processEvents();
    const QUrl take = QUrl::fromLocalFile(manager.storedFilePath(manager.items()[0]));

    sheet->previewButton()->click();
    ASSERT_EQ(previewer.plays.size(), 1u);
    EXPECT_EQ(previewer.plays[0].url, take);
    EXPECT_DOUBLE_EQ(previewer.plays[0].start, 2);
    EXPECT_EQ(previewer.plays[0].end, 7.0);
    EXPECT_EQ(sheet->previewButton()->text(), "Stop");

    // The sheet picks up the previewer's position on its tick, so the clock has to move after the
    // time is set. previewTime counts from the start of the file, while the label counts from the
    // clip start: 4.5 - 2 = 2.5 of 5.0.
    previewer.time = 4.5;
    clock.advance(VoiceTrackEditorSheet::kTickSeconds);
    EXPECT_DOUBLE_EQ(sheet->previewTime(), 4.5);
    EXPECT_EQ(sheet->timeLabel()->text(), "0:02.5 / 0:05.0");

    // A click left of the clip while previewing restarts at the clip start.
    clickAt(0.5);
    ASSERT_EQ(previewer.plays.size(), 2u);
    EXPECT_DOUBLE_EQ(previewer.plays[1].start, 2);
    EXPECT_TRUE(sheet->isPreviewPlaying());

    // Reaching the clip end: back to "Play", the playhead at the clip start.
    previewer.time = 7.0;
    clock.advance(VoiceTrackEditorSheet::kTickSeconds);
    EXPECT_FALSE(sheet->isPreviewPlaying());
    EXPECT_EQ(sheet->previewButton()->text(), "Play");
    EXPECT_DOUBLE_EQ(sheet->previewTime(), 2);

    // A playhead exactly at the clip end plays from the clip start.
    clickAt(9.5);
    EXPECT_DOUBLE_EQ(sheet->previewTime(), 7);
    sheet->previewButton()->click();
    EXPECT_DOUBLE_EQ(previewer.plays.back().start, 2);

    // A handle drag ends the preview.
    dragHandle(VoiceTrackWaveformArea::Handle::end, -10);
    EXPECT_FALSE(sheet->isPreviewPlaying());
    EXPECT_FALSE(previewer.playing);
}

TEST_F(VoiceTrackEditorSheetTest, SpaceTypesIntoTheTitleAndTogglesThePreviewElsewhere)
{
    open(storedTake(10), 10.0, false);
    EXPECT_EQ(sheet->waveformArea()->state().isLoading, true);

    // Before the waveform has loaded, Space still starts the preview.
    QTest::keyClick(sheet.get(), Qt::Key_Space);
    EXPECT_TRUE(sheet->isPreviewPlaying());
    // The waveform arriving must leave the running preview alone. Had it stopped the preview, the
    // next Space would start it again and the check below would fail.
    pendingAnalysis();
    QTest::keyClick(sheet.get(), Qt::Key_Space);
    EXPECT_FALSE(sheet->isPreviewPlaying());

    for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        QTest::keyClick(sheet.get(), Qt::Key_Space, modifier);
        EXPECT_FALSE(sheet->isPreviewPlaying()) << modifier;
    }

    EXPECT_FALSE(sheet->titleField()->hasFocus()) << "the sheet opens with the keyboard on itself";
    sheet->titleField()->setFocus();
    // The text typed next holds two spaces, and two toggles would leave the preview stopped as
    // well. The title check is therefore the one that shows both spaces reached the field.
    sheet->titleField()->setCursorPosition(sheet->titleField()->text().size());
    QTest::keyClicks(sheet->titleField(), " at nine");
    EXPECT_EQ(sheet->titleField()->text(), "Weather at nine");
    EXPECT_FALSE(sheet->isPreviewPlaying());

    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Space);
    EXPECT_FALSE(sheet->isPreviewPlaying());

    // Closing the sheet must detach the interceptor from its window, so that Space is no longer
    // caught on its behalf.
    sheet->reject();
    EXPECT_EQ(sheet->spaceInterceptor()->window(), nullptr);
}

TEST_F(VoiceTrackEditorSheetTest, SaveStoresTheDraftAndCancelStoresNothing)
{
    const VoiceTrackItem stored = storedTake(10);
    open(stored);
    retitleAndTrim();
    // Kept from the cancelled sheet. The second sheet opens on the same stored take at the same
    // size, so the same drag must give the same trim, and this value can be checked against the
    // library.
    const double trim = sheet->leftTrimSeconds();
    ASSERT_GT(trim, 0);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(manager.items()[0], stored);

    open(stored);
    retitleAndTrim();
    QTest::keyClick(sheet->titleField(), Qt::Key_Return);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NEAR(saved[0].item.trimStartSeconds, sheet->leftTrimSeconds(), 1e-9);
    ASSERT_EQ(saved[0].library.size(), 1);
    EXPECT_EQ(saved[0].library[0].title, "New title") << "the callback sees the stored track";
    EXPECT_NEAR(saved[0].library[0].trimStartSeconds, trim, 1e-9);
}

TEST_F(VoiceTrackEditorSheetTest, ScreenshotShowsTheHandlesAtTheTrims)
{
    open(storedTake(10, 2, 3));
    sheet->resize(680, 460);
    QCoreApplication::processEvents();
    // Widget coordinates are used directly as image coordinates below, which needs a screenshot
    // with one image pixel per widget pixel.
    const QImage image = saveScreenshot(*sheet, QStringLiteral("voice-track-editor"));
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    VoiceTrackWaveformArea& area = *sheet->waveformArea();
    const auto pixelAt = [&](VoiceTrackWaveformArea::Handle handle) {
        const QPointF centre = area.handleRect(handle).center() + QPointF(0, 22);
        return image.pixelColor(area.mapTo(sheet.get(), centre.toPoint()));
    };
    EXPECT_TRUE(closeColours(pixelAt(VoiceTrackWaveformArea::Handle::start), namedColor(NamedColor::orange), 8))
        << pixelAt(VoiceTrackWaveformArea::Handle::start).name().toStdString();
    EXPECT_TRUE(closeColours(pixelAt(VoiceTrackWaveformArea::Handle::end), namedColor(NamedColor::green), 8))
        << pixelAt(VoiceTrackWaveformArea::Handle::end).name().toStdString();
    // The area spreads the ten seconds over its full width: the start trim of 2 s lies at 0.2 and
    // the clip end at 7 s lies at 0.7, each within a pixel.
    EXPECT_NEAR(area.handleRect(VoiceTrackWaveformArea::Handle::start).center().x(), area.width() * 0.2, 1);
    EXPECT_NEAR(area.handleRect(VoiceTrackWaveformArea::Handle::end).center().x(), area.width() * 0.7, 1);
}

} // namespace
} // namespace kestovane::test
