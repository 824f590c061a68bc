// The segue editor window: its title, sizes and lifetime, the footer's Save and Cancel, the
// preview button, and what closing leaves behind.
#include "SegueEditorWindowTestSupport.h"

#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/views/NamedColor.h"
#include "segues/views/SegueLaneCaption.h"
#include "segues/views/SegueTrackHeaderRow.h"

#include <QFile>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

namespace kestovane::test {
namespace {

using Mode = SegueSettings::Mode;
using Phase = SeguePreviewEngine::PreviewPhase;

// Adds nothing to the rig; the separate class gives these tests a suite name of their own. The
// items they open are Alpha (12 s), Bravo (10 s) and, where a partner is asked for, Xray (3 s).
class SegueEditorWindowTest : public SegueEditorWindowRig {};

TEST_F(SegueEditorWindowTest, theTitleNamesTheHandOverAndTheSizeFollowsThePartner)
{
    SegueEditorWindow& plain = open(false);
    EXPECT_EQ(plain.windowTitle(), QString::fromUtf8("Segue Editor — Alpha → Bravo"));
    // 940 wide and at least 540 high: taller where the controls under the timeline need it.
    EXPECT_EQ(plain.width(), 940);
    EXPECT_GE(plain.height(), 540);
    EXPECT_EQ(plain.minimumWidth(), 760);
    EXPECT_GE(plain.minimumHeight(), 470);
    EXPECT_TRUE(plain.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(plain.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(plain.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(plain.isModal());
    // The window frees itself once closed, so the tests below hold it in a QPointer wherever they
    // look at it after closing.
    EXPECT_TRUE(plain.testAttribute(Qt::WA_DeleteOnClose));

    SegueEditorWindow& partnered = open(true);
    EXPECT_EQ(partnered.windowTitle(), QString::fromUtf8("Segue Editor — Alpha → Bravo + Xray"));
    EXPECT_EQ(partnered.width(), 940);
    EXPECT_GE(partnered.height(), 700);
    EXPECT_GT(partnered.height(), plain.height()) << "the third lane and its ducking block";
    // However tall the bands, the least height fits a 1280 x 720 screen with a title bar; the
    // bands under the header scroll, the footer stays in the window.
    for (SegueEditorWindow* window : {&plain, &partnered}) {
        EXPECT_LE(window->minimumHeight(), SegueEditorWindow::kLeastHeightCeiling);
        // The new size has to pass through the event loop before geometry is read; otherwise the
        // save button would still report its old place.
        window->resize(window->width(), window->minimumHeight());
        QCoreApplication::processEvents();
        saveScreenshot(*window, window == &plain ? QStringLiteral("segue-editor-least") : QStringLiteral("segue-editor-least-partnered"));
        // The button's rectangle is mapped into window coordinates and must lie inside completely,
        // so a footer cut at the lower edge fails as well as one pushed out.
        EXPECT_TRUE(window->rect().contains(QRect(window->saveButton().mapTo(window, QPoint()), window->saveButton().size())));
    }

    // Empty titles leave the fixed parts of the text standing, separators and spaces included.
    // titleFor() needs just the request, so no window is opened. The partner may be dereferenced
    // because request(true) supplies one.
    SegueEditorRequest untitled = request(true);
    untitled.trackA.title.clear();
    untitled.trackB.title.clear();
    untitled.incomingOverlayPartner->title.clear();
    EXPECT_EQ(SegueEditorWindow::titleFor(untitled), QString::fromUtf8("Segue Editor —  →  + "));

    SegueEditorRequest marked = request();
    // Qt reads "[*]" in a window title as the place of its modified marker and takes it out of the
    // displayed text. The check therefore reads the native window's title, which is what the
    // operator sees, instead of windowTitle(), which returns the string as it was set.
    marked.trackA.title = QStringLiteral("Mix [*] edit");
    SegueEditorWindow& literal = open(marked);
    ASSERT_TRUE(literal.windowHandle());
    EXPECT_EQ(literal.windowHandle()->title(), QString::fromUtf8("Segue Editor — Mix [*] edit → Bravo"))
        << "a title's [*] is shown as written, not taken as the modified marker";
}

// At its least size every control under the header (track B's gain, the fade buttons, the status
// row) is whole in the scrolling bands, and what lies beyond the window's edge can be scrolled to.
TEST_F(SegueEditorWindowTest, atItsLeastSizeEveryControlIsWholeOrScrolledTo)
{
    for (const bool partnered : {false, true}) {
        SegueEditorWindow& window = open(partnered);
        window.resize(window.minimumSize());
        window.show();
        QCoreApplication::processEvents();
        saveScreenshot(window, partnered ? QStringLiteral("segue-editor-least-size-partnered") : QStringLiteral("segue-editor-least-size"));
        // Looked up by object name, so renaming the scroll area in the window breaks this test at
        // the assertion below.
        auto* body = window.findChild<QScrollArea*>(QStringLiteral("segueEditorBody"));
        ASSERT_NE(body, nullptr);
        // The faults are looked for in the scrolled content, not in the window: a control beyond
        // the visible edge is fine here as long as it is whole within the bands. An empty list of
        // faults joins to "", and a failing one prints itself.
        QWidget* bands = body->widget();
        EXPECT_EQ(layoutGeometryFaults(*bands).join(u'\n').toStdString(), "") << partnered;
        // A scroll bar the operator can take wherever the bands are larger than the window shows.
        EXPECT_EQ(body->horizontalScrollBar()->isVisible(), bands->width() > body->viewport()->width()) << partnered;
        EXPECT_EQ(body->verticalScrollBar()->isVisible(), bands->height() > body->viewport()->height()) << partnered;
    }
}

TEST_F(SegueEditorWindowTest, closingOrCancellingNeverSavesAndFreesTheWindow)
{
    // The three ways out are the window's close, the Cancel button and the Escape key. Each starts
    // from a running preview, the state with the most to release.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        QPointer<SegueEditorWindow> window = &open();
        startPreview(*window);
        ASSERT_TRUE(window->previewEngine().isPlaying());
        // Taken while the window still exists; after the flush the engine can be reached through
        // nothing else.
        QPointer<SeguePreviewEngine> engine = &window->previewEngine();
        if (way == 0) {
            window->close();
        } else if (way == 1) {
            window->cancelButton().click();
        } else {
            QTest::keyClick(window.data(), Qt::Key_Escape);
        }
        flushDeletes();
        EXPECT_TRUE(saves.empty());
        EXPECT_TRUE(window.isNull()) << "deleted on close";
        EXPECT_TRUE(engine.isNull());
        // A preview timer that outlived its window would still be counted by the clock here.
        EXPECT_EQ(clock.pendingTimerCount(), 0);
    }
}

TEST_F(SegueEditorWindowTest, saveHandsTheSettingsOnceAndClosesItsOwnWindow)
{
    QPointer<SegueEditorWindow> first = &open(true);
    QPointer<SegueEditorWindow> second = &open(true);
    // Different overlaps in the two windows make a mix-up visible: the click must save 4.0 and the
    // later Return 2.0. Only the second window's offset is edited, so the first has to save 1.0,
    // the one it was opened with.
    first->model().setOverlapSeconds(2.0);
    second->model().setOverlapSeconds(4.0);
    second->model().setIncomingOverlayStartSeconds(2.5);

    first->activateWindow();
    second->saveButton().click();
    flushDeletes();
    EXPECT_TRUE(second.isNull());
    // Asserted because the lines below go on using the first window.
    ASSERT_FALSE(first.isNull()) << "Save closes its own window, not the active one";
    EXPECT_TRUE(first->isVisible());
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.at(0).settings.overlapSeconds, 4.0);
    EXPECT_EQ(saves.at(0).offset, 2.5);

    QTest::keyClick(first.data(), Qt::Key_Return);
    flushDeletes();
    EXPECT_TRUE(first.isNull()) << "Return saves";
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves.at(1).settings.overlapSeconds, 2.0) << "each window saves its own values";
    EXPECT_EQ(saves.at(1).offset, 1.0);
}

TEST_F(SegueEditorWindowTest, thePreviewButtonFollowsThePreviewAlsoWhenItEndsByItself)
{
    SegueEditorWindow& window = open();
    EXPECT_EQ(window.previewButton().text(), "Preview Segue");
    EXPECT_TRUE(window.previewButton().isEnabled());
    window.setPlayheadSeconds(5.0);
    window.previewButton().click();
    clock.runDue();
    EXPECT_TRUE(window.previewEngine().isPlaying());
    EXPECT_EQ(window.previewButton().text(), "Pause Preview");
    EXPECT_NEAR(window.previewEngine().timelinePositionSeconds(), 5.0, 0.1) << "a start begins at the playhead";

    // Two seconds of play take the preview to about second 7. A next start within 0.1 s of 5.0 can
    // therefore not be a resume from where it stopped.
    clock.advance(2.0);
    window.previewButton().click();
    EXPECT_FALSE(window.previewEngine().isPlaying());
    EXPECT_EQ(window.previewButton().text(), "Preview Segue");
    EXPECT_EQ(window.model().playheadSeconds(), 5.0) << "stopping leaves the playhead where it was";
    startPreview(window);
    EXPECT_NEAR(window.previewEngine().timelinePositionSeconds(), 5.0, 0.1)
        << "the next start begins at the playhead again, not where the preview stopped";

    // The whole timeline plus two seconds is more than enough from a start at second 5, so the
    // preview reaches its end without anyone stopping it and the button has to follow the engine
    // rather than its own clicks.
    clock.advance(window.model().totalVisibleSeconds() + 2.0);
    EXPECT_FALSE(window.previewEngine().isPlaying()) << "the preview ended by itself";
    EXPECT_EQ(window.previewButton().text(), "Preview Segue");
}

TEST_F(SegueEditorWindowTest, theToggleWaitsForEveryAnalysisThePreviewNeeds)
{
    SegueEditorWindow& window = open(true);
    SegueEditorModel& model = window.model();
    // Copies kept so that each analysis can be taken away and put back. That way just one is
    // missing at a time: first B's, then the third item's.
    const std::optional<AudioAnalysis> analysisB = model.analysisB();
    const std::optional<AudioAnalysis> analysisX = model.analysisIncomingOverlayPartner();

    model.setLoadingB(true);
    model.setAnalysisB(std::nullopt);
    EXPECT_FALSE(window.previewButton().isEnabled());
    window.togglePreview();
    clock.runDue();
    EXPECT_FALSE(window.previewEngine().isPlaying()) << "B still loading: nothing happens";

    model.setAnalysisB(analysisB);
    model.setLoadingB(false);
    model.setAnalysisIncomingOverlayPartner(std::nullopt);
    window.togglePreview();
    clock.runDue();
    EXPECT_FALSE(window.previewEngine().isPlaying()) << "a third item without its analysis: nothing happens";

    model.setAnalysisIncomingOverlayPartner(analysisX);
    startPreview(window);
    EXPECT_TRUE(window.previewEngine().isPlaying());
    // The analysis is removed while the preview runs. The toggle checks for the analyses before it
    // looks at whether to start or stop, so it does nothing in either direction.
    model.setAnalysisB(std::nullopt);
    window.togglePreview();
    EXPECT_TRUE(window.previewEngine().isPlaying()) << "missing an analysis, the toggle does not even stop";
}

TEST_F(SegueEditorWindowTest, inOverlayModeTheItemOnTopPlaysAsItemA)
{
    SegueSettings overlay;
    overlay.mode = Mode::overlay;
    // With lengths of 12 s and 10 s the shorter B is the item on top, so the engine's player A
    // gets B's file and player B gets A's. Code that reads the players must not take their letters
    // for the tracks' in overlay mode.
    overlay.overlayStartSeconds = 2.0;
    SegueEditorWindow& window = open(false, overlay);
    ASSERT_TRUE(window.model().isTrackBOverlay()) << "B (10 s) is shorter than A (12 s)";
    startPreview(window);
    EXPECT_EQ(window.previewEngine().playerA().currentItemPath(), itemB.url.toLocalFile());
    EXPECT_EQ(window.previewEngine().playerB().currentItemPath(), itemA.url.toLocalFile());

    // The counterpart with default settings: here player A plays track A itself.
    SegueEditorWindow& transition = open();
    startPreview(transition);
    EXPECT_EQ(transition.previewEngine().playerA().currentItemPath(), itemA.url.toLocalFile());
}

TEST_F(SegueEditorWindowTest, theStatusLineFollowsThePhaseAndShowsAFailureUntilTheNextStart)
{
    // The texts are checked through the static mapping, which covers all listed phases without
    // having to bring a live preview into each one.
    const struct {
        Phase phase;
        const char* text;
    } cases[] = {
        {Phase::idle, "Press SPACE to preview"},
        {Phase::playingA, "Playing track A tail..."},
        {Phase::overlap, "Overlapping..."},
        {Phase::playingB, "Playing track B head..."},
        {Phase::done, "Preview complete"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(SegueTrackHeaderRow::previewStatusText(row.phase), row.text);
    }

    SegueEditorWindow& window = open();
    EXPECT_EQ(window.headerRow().statusText(), "Press SPACE to preview");
    startPreview(window);
    EXPECT_EQ(window.headerRow().statusText(), "Playing track A tail...");

    // Stopped first, because the file is about to be replaced and the next start has to open the
    // new one.
    window.togglePreview();
    const QString pathB = itemB.url.toLocalFile();
    QFile::remove(pathB);
    {
        // The block closes the file, and so writes its bytes out, before the preview tries to read
        // it.
        QFile broken(pathB);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // The file exists under its .wav name but holds no audio, so this is a file that cannot be
        // decoded, not one that is missing.
        broken.write(QByteArray(4096, 'x'));
    }
    startPreview(window);
    // The failure shows up after some clock time, not within the start. B's file alone is broken,
    // yet the whole preview stops, although track A is the one that plays first.
    clock.advance(1.0);
    EXPECT_EQ(window.headerRow().statusText(), "Could not play Bravo");
    EXPECT_FALSE(window.previewEngine().isPlaying());

    QFile::remove(pathB);
    // Writes a good tone under the same title again, so the path the window already holds is
    // playable once more and nothing has to be reopened.
    toneItem(QStringLiteral("Bravo"), sineExpression(660.0, 0.5, 0.5), 10.0);
    startPreview(window);
    EXPECT_EQ(window.headerRow().statusText(), "Playing track A tail...") << "the next start clears the failure";
}

TEST_F(SegueEditorWindowTest, theCaptionsNameTheLanesAndShowLengthsOnceLoaded)
{
    // Built directly instead of through open(), so that the captions can be read before the
    // analyses arrive. Adding it to `windows` puts it among those the rig keeps track of.
    auto* window = new SegueEditorWindow(request(true), offlineOptions());
    windows.push_back(window);
    const SegueTrackHeaderRow& header = window->headerRow();
    EXPECT_EQ(header.firstCaption().durationText(), "") << "no length before the analysis";
    waitForAnalyses(*window);

    EXPECT_EQ(header.firstCaption().wordText(), "TRACK A");
    EXPECT_EQ(header.firstCaption().titleText(), "Alpha");
    EXPECT_EQ(header.firstCaption().durationText(), "12s");
    EXPECT_EQ(header.secondCaption().wordText(), "TRACK B");
    EXPECT_EQ(header.secondCaption().titleText(), "Bravo");
    EXPECT_EQ(header.secondCaption().durationText(), "10s");
    EXPECT_EQ(header.thirdCaption().wordText(), "OVERLAY");
    EXPECT_EQ(header.thirdCaption().titleText(), "Xray");
    EXPECT_EQ(header.thirdCaption().durationText(), "3s");
    EXPECT_EQ(header.thirdCaption().titleColor(), namedColor(NamedColor::pink));

    // The captions follow what lies on top, not the track letters. In overlay mode the first names
    // the shorter Bravo and the second Alpha, the reverse of the order before the change.
    window->model().setMode(Mode::overlay);
    EXPECT_EQ(header.firstCaption().wordText(), "OVERLAY");
    EXPECT_EQ(header.firstCaption().titleText(), "Bravo") << "the shorter B lies on top";
    EXPECT_EQ(header.secondCaption().wordText(), "UNDERLAY");
    EXPECT_EQ(header.secondCaption().titleText(), "Alpha");
}

TEST_F(SegueEditorWindowTest, fiftyEditorsWithAPreviewEachLeaveNothingBehind)
{
    // The baseline for each round: the count has to return to this number every time, so one
    // leaked timer fails in the round that leaked it.
    const int timersBefore = clock.pendingTimerCount();
    for (int i = 0; i < 50; ++i) {
        // Two alternations run side by side: even rounds have a partner, and every third round
        // closes while the others cancel. Rounds 0 to 3 already go through all four combinations,
        // and the rest repeat them.
        QPointer<SegueEditorWindow> window = &open(i % 2 == 0);
        startPreview(*window);
        clock.advance(0.1);
        ASSERT_TRUE(window->previewEngine().isPlaying());
        SeguePreviewEngine& engine = window->previewEngine();
        // Collected before the window closes. The plain reference `engine` is invalid after the
        // flush, whereas these pointers turn null and can still be checked.
        const std::vector<QPointer<QObject>> parts{&engine, &engine.playerA(), &engine.playerB(), &engine.playerOverlay()};
        // Makes sure an output really exists while playing; without one the round would show
        // nothing about its release.
        ASSERT_NE(engine.output(), nullptr);
        if (i % 3 == 0) {
            window->close();
        } else {
            window->cancelButton().click();
        }
        flushDeletes();
        ASSERT_TRUE(window.isNull());
        for (const QPointer<QObject>& part : parts) {
            EXPECT_TRUE(part.isNull()) << "the engine, its three players and, with it, its output are gone";
        }
        EXPECT_EQ(clock.pendingTimerCount(), timersBefore);
    }
}

TEST_F(SegueEditorWindowTest, screenshotOfThreeLanesWhilePlaying)
{
    SegueEditorWindow& window = open(true);
    // With track A 12 s long and untrimmed, a 3 s overlap begins at second 9, which is where the
    // playhead is put. Two seconds later the preview stands near 11, still inside the overlap, so
    // the picture shows the lanes in the midst of the hand-over.
    window.model().setOverlapSeconds(3.0);
    window.setPlayheadSeconds(9.0);
    startPreview(window);
    clock.advance(2.0);
    ASSERT_TRUE(window.previewEngine().isPlaying());
    ASSERT_EQ(window.canvas().lanes().size(), 3u);
    window.model().setTrimSelection(SegueEditorModel::TrimSelection::trackA);
    // Lets the layout and the painting catch up with the new selection before the picture is taken
    // and the geometry measured.
    processEvents();
    saveScreenshot(window, QStringLiteral("segue-editor-three-lanes-playing"));
    EXPECT_EQ(layoutGeometryFaults(window).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    window.model().setMode(Mode::overlay);
    window.model().setOverlayDuckingEnabled(true);
    window.model().setTrackAGain(1.25);
    processEvents();
    // The height needed depends on the width, so the layout is asked for the window's present one.
    // Overlay mode with ducking on is what the window must have grown for.
    EXPECT_GE(window.height(), window.layout()->totalHeightForWidth(window.width()))
        << "the window grows to show every band whole";
    saveScreenshot(window, QStringLiteral("segue-editor-overlay-ducking"));
}

} // namespace
} // namespace kestovane::test
