// The controls under the segue timeline: mode, ducking, gains, the trim hint and the fades.
#include "SegueEditorTestSupport.h"

#include "platform/views/NamedColor.h"
#include "segues/views/SegueDuckingBlock.h"
#include "segues/views/SegueFadeRow.h"
#include "segues/views/SegueGainCard.h"
#include "segues/views/SegueModeSection.h"
#include "segues/views/SegueValueSlider.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

namespace kestovane::test {
namespace {

using Mode = SegueSettings::Mode;

// Whether the ducking block shows depends on the request: the first section is built without an
// incoming overlay partner, the second with one. Both have tracks of 30 s and 20 s, so the lengths
// play no part in the difference.
TEST(SegueModeSectionTest, theDuckingBlockNeedsAThirdTrackAndItsCardNeedsDuckingOn)
{
    auto plain = analysedEditor(30, 20);
    SegueModeSection plainSection(*plain);
    EXPECT_TRUE(plainSection.transitionDucking().isHidden());

    SegueEditorRequest withPartner = editorRequest();
    withPartner.incomingOverlayPartner = editorItem(QStringLiteral("X"), QStringLiteral("0:03"));
    auto model = analysedEditor(30, 20, withPartner);
    SegueModeSection section(*model);
    SegueDuckingBlock& ducking = section.transitionDucking();
    EXPECT_FALSE(ducking.isHidden());
    EXPECT_EQ(ducking.enabledBox().text(), "Duck songs under attached overlay");

    // The reduction and fade are set while ducking is off and the card is hidden. The labels and
    // slider checked after the click are therefore right only if the model keeps both values and
    // the section reads them again.
    model->setOverlayDuckingEnabled(false);
    EXPECT_TRUE(ducking.card().isHidden());
    model->setOverlayDuckingReduction(0.45);
    model->setOverlayDuckingFadeSeconds(0.5);
    // click() toggles the box, so the model ends up enabled only if the box had already followed
    // setOverlayDuckingEnabled(false) and stood unchecked.
    ducking.enabledBox().click();
    EXPECT_TRUE(model->overlayDuckingEnabled());
    EXPECT_FALSE(ducking.card().isHidden());
    EXPECT_EQ(ducking.amountLabel().text(), "45%");
    EXPECT_EQ(ducking.fadeLabel().text(), "0.50s");
    EXPECT_DOUBLE_EQ(ducking.amountSlider().shownValue(), 0.45) << "the kept values reappear";

    // The ends of the sliders are not 0 and 1: the top amount is a reduction of 0.9, and position
    // 0 of the fade is 0.05 s, so a fade never becomes zero this way.
    ducking.amountSlider().setValue(ducking.amountSlider().maximum());
    EXPECT_DOUBLE_EQ(model->overlayDuckingReduction(), 0.9);
    ducking.fadeSlider().setValue(0);
    EXPECT_DOUBLE_EQ(model->overlayDuckingFadeSeconds(), 0.05);
}

TEST(SegueModeSectionTest, gainCardsShowPercentOrangeAboveFullAndResetToFull)
{
    auto model = analysedEditor(30, 20);
    SegueModeSection section(*model);
    SegueGainCard& card = section.firstGainCard();
    EXPECT_EQ(card.titleLabel().text(), "Track A Gain");
    EXPECT_EQ(card.percentLabel().text(), "100%");
    // QLabel draws its text in the palette's WindowText role, so that is where the colour is read.
    // At exactly 100% it is still the secondary colour.
    EXPECT_EQ(card.percentLabel().palette().color(QPalette::WindowText), namedColor(NamedColor::secondaryLabel));
    // The slider's position counts in percent and the model holds a factor: 125 becomes 1.25, and
    // 1000 further down becomes 10.0, so the range has to reach that far.
    card.slider().setValue(125);
    EXPECT_DOUBLE_EQ(model->trackAGain(), 1.25);
    EXPECT_EQ(card.percentLabel().text(), "125%");
    EXPECT_EQ(card.percentLabel().palette().color(QPalette::WindowText), namedColor(NamedColor::orange));
    card.resetButton().click();
    EXPECT_EQ(model->trackAGain(), 1.0);
    section.secondGainCard().slider().setValue(1000);
    EXPECT_EQ(model->trackBGain(), 10.0);

    // Titles come from files and tags: shown as written, never as markup.
    for (const QLabel* shown : {&card.trackLabel(), &section.overlayStartLabel(), &section.trimHintLabel(),
             &section.fadeOutRow().captionLabel()}) {
        // QLabel starts out with Qt::AutoText, which would render a title that contains tags as
        // rich text.
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    }
}

TEST(SegueModeSectionTest, overlayModeNamesTheItemOnTopFirstAndEndsTheStartSliderAtTheLimit)
{
    struct Case {
        const char* what;
        double lengthA;
        double lengthB;
        QString onTop;
        QString beneath;
        bool movedNote;
        double sliderEnd;
    };
    // The shorter item goes on top, and A wins when the lengths are equal or unknown (-1). The
    // note about moving appears just where B is on top. The slider ends at 60 with 200 s beneath,
    // at 4 when both last 2.5 s and at 20 without lengths.
    const Case cases[] = {
        {"B shorter", 200, 2.5, "B", "A", true, 60},
        {"A shorter", 2.5, 200, "A", "B", false, 60},
        {"equally long, 2.5 s", 2.5, 2.5, "A", "B", false, 4},
        {"lengths unknown", -1, -1, "A", "B", false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = analysedEditor(c.lengthA, c.lengthB);
        SegueModeSection section(*model);
        section.overlayButton().click();
        // An ASSERT, because the checks below describe overlay mode and would mean nothing in
        // another mode.
        ASSERT_EQ(model->mode(), Mode::overlay);
        EXPECT_TRUE(section.transitionDucking().isHidden());
        EXPECT_FALSE(section.overlayDucking().isHidden());
        // The section itself is never shown, so isVisible() would be false for each child.
        // isVisibleTo() asks whether the row would appear along with the section, and also notices
        // a hidden parent in between.
        EXPECT_FALSE(section.fadeOutRow().isVisibleTo(&section));
        EXPECT_EQ(section.firstGainCard().titleLabel().text(), "Overlay Gain");
        EXPECT_EQ(section.firstGainCard().trackLabel().text(), c.onTop);
        EXPECT_EQ(section.secondGainCard().titleLabel().text(), "Underlay Gain");
        EXPECT_EQ(section.secondGainCard().trackLabel().text(), c.beneath);
        // The expected text takes the start from the model, so the test fixes the wording and the
        // single decimal but not the default start.
        EXPECT_EQ(section.overlayStartLabel().text(),
            "Start " + c.onTop + QString::asprintf(" %.1fs into ", model->overlayStartSeconds()) + c.beneath);
        EXPECT_EQ(section.overlayNoteLabel().text().startsWith("Kestovane will move"), c.movedNote);
        EXPECT_DOUBLE_EQ(section.overlayStartSlider().maximumValue(), c.sliderEnd);
    }
}

TEST(SegueModeSectionTest, fadePresetsFitTheTrackAndTheCustomFieldReadsTheLocale)
{
    // Track lengths and what the first preset, 0.5 s, becomes on them: 30 s leaves it whole, 0.4 s
    // cuts it to 0.35, and 0.1 s allows a fade as long as the track.
    const struct {
        double lengthA;
        double expected;
    } cases[] = {{0.4, 0.35}, {0.1, 0.1}, {30, 0.5}};
    for (const auto& c : cases) {
        auto model = analysedEditor(c.lengthA, 20);
        SegueModeSection section(*model);
        section.fadeOutRow().presetButton(0).click();
        EXPECT_NEAR(model->trackAFadeOutSeconds(), c.expected, 1e-9) << c.lengthA;
        // On tracks under a second the 1 s and 2 s presets run into the same limit as the 0.5 s
        // one, so the three give one result.
        if (c.lengthA < 1) {
            for (std::size_t preset : {1u, 2u}) {
                section.fadeOutRow().presetButton(preset).click();
                EXPECT_NEAR(model->trackAFadeOutSeconds(), c.expected, 1e-9) << "1s and 2s alike";
            }
        }
    }

    auto model = analysedEditor(30, 20);
    SegueModeSection section(*model);
    SegueFadeRow& fadeIn = section.fadeInRow();
    fadeIn.presetButton(2).click();
    EXPECT_EQ(model->trackBFadeInSeconds(), 2.0);
    EXPECT_EQ(fadeIn.captionLabel().text(), "Fade in B: 2.00s");
    fadeIn.offButton().click();
    EXPECT_EQ(model->trackBFadeInSeconds(), 0.0);

    // The default locale belongs to the whole process, so it is kept here and put back at the end;
    // otherwise later tests would read and write decimal commas.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        QString typed;
        double expected;
        QString shown;
    } typedCases[] = {{"1,257", 1.26, "1,26"}, {"abc", 1.26, "1,26"}, {"0,5", 0.5, "0,5"}, {"", 0.5, "0,5"}};
    for (const auto& c : typedCases) {
        QLineEdit& field = fadeIn.customField();
        field.setText(c.typed);
        // setText() does not emit editingFinished, so the end of typing is signalled by hand.
        emit field.editingFinished();
        EXPECT_DOUBLE_EQ(model->trackBFadeInSeconds(), c.expected) << c.typed.toStdString();
        EXPECT_EQ(field.text(), c.shown);
    }
    // The checks in the loop are EXPECTs, which do not return early, so a failed one still gets
    // here.
    QLocale::setDefault(before);
}

// The selection goes from A straight to B without being cleared, so the hint must follow each
// change in the model. The button has to reset the model as well as the text.
TEST(SegueModeSectionTest, theTrimHintFollowsTheSelectionAndClearSelectionResetsIt)
{
    auto model = analysedEditor(30, 20);
    SegueModeSection section(*model);
    const QString general = "Drag the orange and green edge grips on the waveform to quickly clip the outro or intro.";
    EXPECT_EQ(section.trimHintLabel().text(), general);
    EXPECT_TRUE(section.clearSelectionButton().isHidden());
    model->setTrimSelection(SegueEditorModel::TrimSelection::trackA);
    EXPECT_EQ(section.trimHintLabel().text(), "Editing A outro trim. Drag the orange edge grip left or right.");
    model->setTrimSelection(SegueEditorModel::TrimSelection::trackB);
    EXPECT_EQ(section.trimHintLabel().text(), "Editing B intro trim. Drag the green edge grip left or right.");
    EXPECT_FALSE(section.clearSelectionButton().isHidden());
    section.clearSelectionButton().click();
    EXPECT_EQ(model->trimSelection(), SegueEditorModel::TrimSelection::none);
    EXPECT_EQ(section.trimHintLabel().text(), general);
    EXPECT_TRUE(section.clearSelectionButton().isHidden());
}

} // namespace
} // namespace kestovane::test
