// The microphone editor over the real AudioSettings and a service fed by the test.

#include "../MicrophoneFixture.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "microphone/views/MicEditorView.h"
#include "microphone/views/MicrophoneStrip.h"
#include "microphone/views/SettingsSliderBlock.h"
#include "microphone/views/ThrottledMicGainReductionMeter.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SwitchToggle.h"

#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

namespace kestovane::test {
namespace {

// The editor is a member and the service and settings belong to the base class, so they exist
// before it and outlive it.
class MicEditorViewTest : public MicrophoneFixture {
protected:
    MicEditorViewTest()
    {
        // The editor is already built when this body runs, so switching the second microphone off
        // reaches it as a change and not as its first state.
        settings.setDoubleShowEnabled(false);
        editor.show();
        // Runs work that is due now, and the events after it, so that a test starts with an editor
        // that has caught up with the settings.
        clock.advance(0);
        processEvents();
    }

    MicEditorView editor{service, settings};
};

// One slider of the editor. It is found by card and title together, because a title can occur
// twice: \"Release\" is in both Dynamics and Limiter.
struct ControlRow {
    const char* card;
    const char* title;
    // Looked up by name at run time, so the compiler does not notice a renamed setting.
    const char* property;
    // In the setting's own unit, which may differ from the one shown: an attack of 0.008 is in
    // seconds and reads \"8 ms\".
    double minimum, maximum, step;
    // Need not lie on the slider's grid: Low Body's 1.6 falls between 1.5 and 2.0, and its text
    // must still say +1.6 dB.
    double example;
    const char* exampleText;
    NamedColor tint;
    // The switch that enables the row, or null for a row that does not depend on one.
    const char* enabledBy;
};

// Every slider row of both control tables, with one of the worked value texts each.
const std::vector<ControlRow> kControls{
    {"Live Input", "Mic Boost", "micBoostDB", -12, 36, 0.5, 0, "+0.0 dB", NamedColor::red, nullptr},
    {"Live Input", "Input Trim", "inputGainDB", -18, 18, 0.5, -6, "-6.0 dB", NamedColor::orange, nullptr},
    {"Dynamics", "Threshold", "micCompressionThresholdDB", -36, -6, 0.5, -18, "-18.0 dB", NamedColor::orange, "micCompressionEnabled"},
    {"Dynamics", "Ratio", "micCompressionRatio", 1, 8, 0.1, 3.2, "3.2:1", NamedColor::orange, "micCompressionEnabled"},
    {"Dynamics", "Attack", "micCompressionAttack", 0.001, 0.08, 0.001, 0.008, "8 ms", NamedColor::pink, "micCompressionEnabled"},
    {"Dynamics", "Release", "micCompressionRelease", 0.03, 0.5, 0.01, 0.16, "160 ms", NamedColor::pink, "micCompressionEnabled"},
    {"Dynamics", "Knee", "micCompressionKneeDB", 0, 18, 0.5, 8, "8.0 dB", NamedColor::orange, "micCompressionEnabled"},
    {"Dynamics", "Output Makeup", "micCompressionMakeupDB", 0, 12, 0.5, 3.5, "+3.5 dB", NamedColor::orange, "micCompressionEnabled"},
    {"Dynamics", "Compression Mix", "micCompressionMix", 0, 100, 1, 92, "92%", NamedColor::pink, "micCompressionEnabled"},
    {"Dynamics", "Output Boost", "micOutputBoostDB", 0, 18, 0.5, 0, "+0.0 dB", NamedColor::red, nullptr},
    {"Limiter", "Ceiling", "micLimiterCeilingDB", -6, -0.3, 0.1, -1.5, "-1.5 dBFS", NamedColor::red, "micLimiterEnabled"},
    {"Limiter", "Release", "micLimiterRelease", 0.02, 0.5, 0.01, 0.12, "120 ms", NamedColor::pink, "micLimiterEnabled"},
    {"Tone", "Low Body", "micLowEQDB", -12, 12, 0.5, 1.6, "+1.6 dB", NamedColor::blue, nullptr},
    {"Tone", "Mid Presence", "micMidEQDB", -12, 12, 0.5, 0, "+0.0 dB", NamedColor::green, nullptr},
    {"Tone", "High Air", "micHighEQDB", -12, 12, 0.5, -2.5, "-2.5 dB", NamedColor::purple, nullptr},
    {"Ambience", "Room Mix", "micReverbMix", 0, 35, 1, 35, "35%", NamedColor::indigo, nullptr},
    {"Ambience", "Room Size", "micReverbTime", 0.08, 1.2, 0.01, 0.1, "0.10 s", NamedColor::indigo, nullptr},
    {"Program Ducking", "Strength", "micDuckingStrength", 0, 24, 0.5, 12.5, "12.5 dB", NamedColor::orange, "micDuckingEnabled"},
    {"Program Ducking", "Ducking Fade", "micDuckingFade", 0.01, 0.4, 0.01, 0.07, "70 ms", NamedColor::orange, "micDuckingEnabled"},
};

TEST_F(MicEditorViewTest, EverySliderShowsWritesAndFollowsItsProperty)
{
    for (const ControlRow& row : kControls) {
        const std::string what = std::string(row.card) + " / " + row.title;
        SettingsSliderBlock* block = editor.slider(QString::fromLatin1(row.card), QString::fromLatin1(row.title));
        // Stops the test at a missing row, since the lines below use the pointer.
        ASSERT_NE(block, nullptr) << what;

        settings.setProperty(row.property, row.example); // changed elsewhere: the control follows
        EXPECT_EQ(block->valueText(), QString::fromLatin1(row.exampleText)) << what;
        EXPECT_EQ(block->slider().palette().color(QPalette::Highlight), namedColor(row.tint)) << what;
        // The slider counts whole steps from the minimum: Mic Boost has (36 + 12) / 0.5 = 96. The
        // quotient is rounded because it can come out a hair below a whole number.
        EXPECT_EQ(block->slider().maximum(), int(std::lround((row.maximum - row.minimum) / row.step))) << what;

        block->moveTo(row.maximum);
        EXPECT_NEAR(settings.property(row.property).toDouble(), row.maximum, 1e-9) << what;
        block->moveTo(row.minimum);
        EXPECT_NEAR(settings.property(row.property).toDouble(), row.minimum, 1e-9) << what;
        // The block stands at its minimum after the previous move, so one slider step must write
        // minimum + step: 0.001 + 0.001 = 0.002 for the attack.
        block->slider().setValue(block->slider().value() + 1);
        EXPECT_NEAR(settings.property(row.property).toDouble(), row.minimum + row.step, 1e-9) << what << ": one step";

        if (row.enabledBy) {
            settings.setProperty(row.enabledBy, false);
            EXPECT_FALSE(block->isEnabled()) << what;
            // Switched back on, because later rows of the same card depend on the same switch.
            settings.setProperty(row.enabledBy, true);
        }
        EXPECT_TRUE(block->isEnabled()) << what;
    }
}

TEST_F(MicEditorViewTest, AValueOffTheGridKeepsItsValueAndTextUntilItsSliderMoves)
{
    // Counted from -12 in steps of 0.5, 1.6 lies at 27.2, so the slider stands at 27, which would
    // be 1.5.
    settings.setMicLowEQDB(1.6);
    SettingsSliderBlock* low = editor.slider(QStringLiteral("Tone"), QStringLiteral("Low Body"));
    EXPECT_EQ(low->valueText(), QStringLiteral("+1.6 dB"));
    EXPECT_DOUBLE_EQ(settings.micLowEQDB(), 1.6) << "not written back at the nearest grid point";
    low->slider().setValue(low->slider().value() + 1);
    // Step 28 is 2.0. The move goes on from the slider's position and not from the stored value,
    // which would have given 2.1.
    EXPECT_DOUBLE_EQ(settings.micLowEQDB(), 2.0);
}

TEST_F(MicEditorViewTest, SwitchesAndMutingEnableTheirControls)
{
    editor.toggle(QStringLiteral("Compression On"))->click();
    EXPECT_FALSE(settings.micCompressionEnabled());
    EXPECT_FALSE(editor.slider(QStringLiteral("Dynamics"), QStringLiteral("Compression Mix"))->isEnabled());
    // Output Boost sits in the same card but works without compression, so the switch leaves it
    // alone.
    EXPECT_TRUE(editor.slider(QStringLiteral("Dynamics"), QStringLiteral("Output Boost"))->isEnabled());
    editor.toggle(QStringLiteral("Limiter On"))->click();
    EXPECT_FALSE(editor.slider(QStringLiteral("Limiter"), QStringLiteral("Ceiling"))->isEnabled());
    ASSERT_NE(editor.findChild<ThrottledMicGainReductionMeter*>(), nullptr);
    EXPECT_TRUE(editor.findChild<ThrottledMicGainReductionMeter*>()->isEnabled()) << "the gain-reduction meter stays";
    editor.toggle(QStringLiteral("Duck On Speech"))->click();
    EXPECT_FALSE(editor.slider(QStringLiteral("Program Ducking"), QStringLiteral("Strength"))->isEnabled());
    EXPECT_FALSE(editor.slider(QStringLiteral("Program Ducking"), QStringLiteral("Ducking Fade"))->isEnabled());
    // Switched back on, as the ducking texts expected below depend on it as well as on muting.
    editor.toggle(QStringLiteral("Duck On Speech"))->click();

    struct Case {
        bool enabled, muted;
        bool controlsEnabled;
        const char* ducking;
    };
    // Muting is what decides: a microphone that is enabled but muted loses its controls, while one
    // that is switched off but not muted keeps them and still reads \"Ducking on\".
    for (const Case& c : {Case{true, true, false, "Ducking off"}, Case{true, false, true, "Ducking on"}, Case{false, false, true, "Ducking on"}}) {
        settings.setInputEnabled(c.enabled);
        settings.setInputMuted(c.muted);
        EXPECT_EQ(editor.setLevelButton().isEnabled(), c.controlsEnabled) << c.enabled << c.muted;
        EXPECT_EQ(editor.toggle(QStringLiteral("Foldback Monitor"))->isEnabled(), c.controlsEnabled) << c.enabled << c.muted;
        EXPECT_EQ(editor.duckingStateText(), QString::fromLatin1(c.ducking)) << c.enabled << c.muted;
    }
}

TEST_F(MicEditorViewTest, PresetsAndResetChainWriteThroughTheSettings)
{
    editor.presetButton(QStringLiteral("Natural Talk"))->click();
    // Read from the sliders and not from the settings, which checks both halves of the way: the
    // preset writes the settings, and the sliders follow them.
    EXPECT_EQ(editor.slider(QStringLiteral("Dynamics"), QStringLiteral("Compression Mix"))->valueText(), QStringLiteral("78%"));
    EXPECT_EQ(editor.slider(QStringLiteral("Dynamics"), QStringLiteral("Ratio"))->valueText(), QStringLiteral("2.4:1"));
    editor.presetButton(QStringLiteral("Shure MV7"))->click();
    // 0.08 s is the lowest value of this slider, so the preset's room size has to be shown right
    // at the end of the range.
    EXPECT_EQ(editor.slider(QStringLiteral("Ambience"), QStringLiteral("Room Size"))->valueText(), QStringLiteral("0.08 s"));

    // The presets before it have changed the chain, so the values below show that the reset really
    // writes.
    editor.presetButton(QStringLiteral("Reset Chain"))->click();
    EXPECT_FALSE(settings.inputEnabled()) << "Reset Chain switches the microphone off";
    EXPECT_TRUE(settings.inputMuted());
    EXPECT_DOUBLE_EQ(settings.micBoostDB(), 0);
    EXPECT_DOUBLE_EQ(settings.micLimiterCeilingDB(), -1.0);
}

TEST_F(MicEditorViewTest, SetLevelListensForFiveSecondsThenOffersASuggestionToApply)
{
    EXPECT_TRUE(editor.showsHint());
    EXPECT_TRUE(editor.applyButton().isHidden());
    editor.setLevelButton().click();
    EXPECT_EQ(editor.setLevelButton().text(), QStringLiteral("Listening..."));
    EXPECT_FALSE(editor.setLevelButton().isEnabled());
    for (int i = 0; i < 60; ++i) {
        // The clock stands still during the loop, so the 60 readings all fall inside the five
        // seconds of listening.
        service.publishMeters(true, false, false, -30, -12);
    }
    clock.advance(5.0);
    // Stops the test if the measurement gave no suggestion, as the rest depends on one.
    ASSERT_TRUE(editor.suggestion());
    EXPECT_EQ(editor.setLevelButton().text(), QStringLiteral("Set Level"));
    EXPECT_FALSE(editor.applyButton().isHidden());
    EXPECT_FALSE(editor.showsHint());

    editor.applyButton().click();
    // The suggestion reaches the settings when it is applied, and the slider below shows that the
    // editor follows.
    EXPECT_DOUBLE_EQ(settings.micCompressionMix(), 92);
    EXPECT_EQ(editor.slider(QStringLiteral("Dynamics"), QStringLiteral("Attack"))->valueText(), QStringLiteral("8 ms"));
    EXPECT_TRUE(editor.suggestion()) << "Apply keeps the suggestion";

    // The clock is not moved after this click, so the suggestion must go when listening starts and
    // not when it ends.
    editor.setLevelButton().click();
    EXPECT_FALSE(editor.suggestion()) << "a new measurement drops the suggestion at once";
    EXPECT_TRUE(editor.applyButton().isHidden());
    EXPECT_TRUE(editor.showsHint());
}

TEST_F(MicEditorViewTest, TheStripsMicEditorButtonOpensTheSheet)
{
    // The strip opens an editor of its own, separate from the fixture's, over the same service and
    // settings.
    MicrophoneStrip strip(service, settings);
    strip.show();
    strip.micEditorButton().click();
    ASSERT_NE(strip.micEditor(), nullptr);
    EXPECT_TRUE(strip.micEditor()->isVisible());
    // The opening size and the smallest size are set separately: the sheet can be made smaller
    // than it opens, but not below the second.
    EXPECT_EQ(strip.micEditor()->size(), MicEditorView::kFirstSize);
    EXPECT_EQ(strip.micEditor()->minimumSize(), MicEditorView::kSmallestSize);
    strip.micEditor()->close();
}

TEST_F(MicEditorViewTest, Screenshot)
{
    // Readings and a little clock time give the meters something to show, as a throttled meter
    // need not redraw at each publication.
    for (int i = 0; i < 12; ++i) {
        service.publishMeters(true, false, false, -20, -8);
    }
    clock.advance(0.12);
    processEvents();
    saveScreenshot(editor, QStringLiteral("mic-editor-top"));
    // The faults are joined into one text so that a failure prints them, one to a line, instead of
    // a bare count.
    EXPECT_EQ(layoutGeometryFaults(editor).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    auto* scroll = editor.findChild<QScrollArea*>();
    // Tall enough to bring the cards that normally need scrolling into one picture.
    editor.resize(820, 2000);
    processEvents();
    saveScreenshot(editor, QStringLiteral("mic-editor-all-cards"));
    EXPECT_NE(scroll, nullptr);
}

} // namespace
} // namespace kestovane::test
