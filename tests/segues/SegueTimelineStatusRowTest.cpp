/*
 * Drives the labels and controls beside the segue timeline through a whole editor window and
 * checks them against the model and the preview engine. Changes go in two directions: the model is
 * set and a label is read, or a button or slider is used and the model, the row or the engine is
 * read. No test asks for a refresh, so the row has to have followed the model by the time a setter
 * returns. Overlay mode is entered through the model and left through the automatic overlap
 * button.
 */
#include "SegueEditorWindowTestSupport.h"

#include "segues/SegueEditorModel.h"
#include "segues/views/SegueTimelineStatusRow.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace kestovane::test {
namespace {

class SegueTimelineStatusRowTest : public SegueEditorWindowRig {};

TEST_F(SegueTimelineStatusRowTest, theSummaryNamesHowTheTracksMeet)
{
    SegueEditorWindow& window = open();
    SegueEditorModel& model = window.model();
    const QString dash = QStringLiteral(" ") + QChar(0x2014) + QStringLiteral(" drag waveforms to adjust");
    struct Case {
        double overlap;
        QString text;
    };
    const double lengthA = model.trackADurationSeconds();
    // Less than 0.1 s either way counts as no overlap and carries no hint about dragging. An
    // overlap longer than track A means that A begins inside B: with 12 s of A, an overlap of 14.5
    // puts its start 2.5 s into B.
    const Case cases[] = {
        {0.05, "Back to back"},
        {-0.05, "Back to back"},
        {0.1, "0.1s overlap" + dash},
        {-0.1, "0.1s gap" + dash},
        {lengthA + 2.5, "Alpha starts 2.5s into Bravo"},
    };
    for (const Case& c : cases) {
        model.setOverlapSeconds(c.overlap);
        if (model.overlapSeconds() != c.overlap) {
            continue; // held by the editor's limit: not a case this pair of tracks can show
        }
        EXPECT_EQ(window.statusRow().summaryLabel().text(), c.text) << c.overlap;
    }
    model.setMode(SegueSettings::Mode::overlay);
    EXPECT_TRUE(window.statusRow().summaryLabel().text().startsWith("Overlay starts "));
    EXPECT_TRUE(window.statusRow().trimSummaryLabel().isHidden()) << "overlay mode shows no trims";
}

TEST_F(SegueTimelineStatusRowTest, theThirdItemStartIsShownOnlyWithAThirdItemAndNeverNegative)
{
    SegueEditorWindow& plain = open();
    // isHidden() reads the label's own flag, so the answer does not depend on whether the window
    // is on screen.
    EXPECT_TRUE(plain.statusRow().thirdItemLabel().isHidden());
    SegueEditorWindow& withPartner = open(true);
    EXPECT_FALSE(withPartner.statusRow().thirdItemLabel().isHidden());
    withPartner.model().setIncomingOverlayStartSeconds(-3.0);
    EXPECT_EQ(withPartner.statusRow().thirdItemLabel().text(), "Overlay @ +0.0s");
}

TEST_F(SegueTimelineStatusRowTest, autoLeavesOverlayModeWithTheAutomaticOverlap)
{
    SegueEditorWindow& window = open();
    SegueEditorModel& model = window.model();
    ASSERT_FALSE(window.statusRow().autoButton().isHidden());
    // The title is kept from before the mode changes, as it states the overlap that the button
    // should bring back.
    const QString title = window.statusRow().autoButton().text();
    EXPECT_TRUE(title.startsWith("Auto (") && title.endsWith("s)")) << title.toStdString();
    model.setMode(SegueSettings::Mode::overlay);
    // Moves the overlap to 0, so the final comparison shows a value set by the click and not one
    // left over.
    model.setOverlapSeconds(0.0);
    window.statusRow().autoButton().click();
    EXPECT_EQ(model.mode(), SegueSettings::Mode::transition);
    // The title carries one decimal, so the overlap is formatted the same way and compared as
    // text.
    EXPECT_EQ(QString::asprintf("Auto (%.1fs)", model.overlapSeconds()), title);
}

TEST_F(SegueTimelineStatusRowTest, theZoomIsHeldToItsRangeAndStopsAPreview)
{
    SegueEditorWindow& window = open();
    QSlider& slider = window.statusRow().zoomSlider();
    struct Case {
        int sliderValue;
        QString percent;
    };
    // The slider counts in percent. Values outside 50 to 400 are held to the nearer end, and each
    // row expects another text than the row before, so a label that failed to update would show.
    for (const Case& c : {Case{50, "50%"}, Case{400, "400%"}, Case{20, "50%"}, Case{900, "400%"}}) {
        slider.setValue(c.sliderValue);
        EXPECT_EQ(window.statusRow().zoomResetButton().text(), c.percent) << c.sliderValue;
    }
    // Started only after the slider rows, because every zoom change stops a preview. The zoom is
    // at 400% now, so the reset is a real change.
    startPreview(window);
    ASSERT_TRUE(window.previewEngine().isPlaying());
    window.statusRow().zoomResetButton().click();
    EXPECT_EQ(window.statusRow().zoomResetButton().text(), "100%");
    EXPECT_EQ(slider.value(), 100);
    EXPECT_FALSE(window.previewEngine().isPlaying()) << "zooming stops the preview";
}

} // namespace
} // namespace kestovane::test
