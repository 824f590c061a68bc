// The microphone strip over a service fed with publications by the test and the real settings.

#include "../MicrophoneFixture.h"
#include "PixelChecks.h"
#include "Screenshot.h"

#include "microphone/views/MicLevelMeter.h"
#include "microphone/views/MicrophoneStrip.h"
#include "microphone/views/MicrophoneStripRow.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/views/NamedColor.h"

#include <QFrame>
#include <QPushButton>
#include <QSlider>

namespace kestovane::test {
namespace {

// The strip is a member of the derived class, so it is built after the fixture's service and
// settings, which it refers to, and destroyed before them. Each test starts with a strip that is
// shown, laid out and 160 px high, the height used for two rows.
class MicrophoneStripTest : public MicrophoneFixture {
protected:
    MicrophoneStripTest()
    {
        strip.resize(1100, 160);
        strip.show();
        settle();
    }
    // No time passes here. The clock goes first so that events posted by work already due are
    // still handled by processEvents(). Tests call it before they read visibility or geometry,
    // which depend on a finished layout.
    void settle()
    {
        clock.advance(0);
        processEvents();
    }
    static QColor grey() { return namedColor(NamedColor::secondaryLabel); }
    static QColor orange() { return namedColor(NamedColor::orange); }

    MicrophoneStrip strip{service, settings};
};

// The steps build on each other: each one starts from the mute, double show and talkover state the
// previous one left. The clipping check, for example, relies on "Mute All" having just muted both
// microphones, so steps can't be reordered freely.
TEST_F(MicrophoneStripTest, RowsButtonsAndColoursFollowTheMicrophones)
{
    // Double show on (the fixture's), then off.
    EXPECT_TRUE(strip.secondRow().isVisible());
    EXPECT_TRUE(strip.muteAllButton().isVisible());
    settings.setDoubleShowEnabled(false);
    settle();
    EXPECT_FALSE(strip.secondRow().isVisible());
    EXPECT_FALSE(strip.muteAllButton().isVisible());
    // Dividers are recognised by the dynamic property "rowDivider" and other frames are passed
    // over, so a new name for the property has to be changed here too.
    for (QFrame* frame : strip.findChildren<QFrame*>()) {
        if (frame->property("rowDivider").toBool()) {
            EXPECT_FALSE(frame->isVisible()) << "no divider with one row";
        }
    }
    EXPECT_TRUE(strip.micEditorButton().isVisible());
    settings.setDoubleShowEnabled(true);
    settle();

    // Both muted: "Unmute All" unmutes both; one muted: "Mute All" mutes both.
    settings.setInputMuted(true);
    // There is no settle() before the text is read, so the strip has to update its button while
    // the setter runs.
    settings.setSecondInputMuted(true);
    EXPECT_EQ(strip.muteAllButton().text(), QStringLiteral("Unmute All"));
    strip.muteAllButton().click();
    EXPECT_FALSE(settings.inputMuted() || settings.secondInputMuted());
    // With one microphone muted and one open the button mutes the rest instead of toggling each,
    // so both end up muted. It offers to unmute only when both are muted.
    settings.setSecondInputMuted(true);
    EXPECT_EQ(strip.muteAllButton().text(), QStringLiteral("Mute All"));
    strip.muteAllButton().click();
    EXPECT_TRUE(settings.inputMuted() && settings.secondInputMuted());

    // A muted row that clips: grey, "Muted", "Standby" and the red "CLIP".
    service.publishMeters(true, false, false, -3, 0);
    MicrophoneStripRow& first = strip.firstRow();
    EXPECT_EQ(first.rowColor(), grey());
    EXPECT_EQ(first.statusText(), QStringLiteral("Muted"));
    EXPECT_EQ(first.stateBadgeText(), QStringLiteral("Standby"));
    EXPECT_TRUE(first.isClipBadgeShown());
    EXPECT_EQ(first.muteButton().text(), QStringLiteral("Unmute Mic 1"));

    // Talkover with row 2 unmuted: both unmuted rows orange with the "Talkover" badge.
    settings.setInputMuted(false);
    settings.setSecondInputMuted(false);
    service.publishMeters(true, true, false, -20, -10);
    service.updateTalkover(true, false);
    // Talkover was raised once, yet both rows have to show it, because each row's own condition is
    // only that it is unmuted.
    for (MicrophoneStripRow* row : {&strip.firstRow(), &strip.secondRow()}) {
        EXPECT_EQ(row->rowColor(), orange()) << row->isSecond();
        EXPECT_EQ(row->stateBadgeText(), QStringLiteral("Talkover")) << row->isSecond();
        EXPECT_EQ(row->statusText(), QStringLiteral("Mic live, program ducked")) << row->isSecond();
    }

    // Row 2 with its input off.
    settings.setSecondInputEnabled(false);
    // Talkover is still on and row 2 is still unmuted, so this shows that a disabled input takes
    // precedence over both in the status text and the row colour.
    EXPECT_EQ(strip.secondRow().statusText(), QStringLiteral("Input disabled"));
    EXPECT_FALSE(strip.secondRow().muteButton().isEnabled());
    EXPECT_FALSE(strip.secondRow().gainSlider().isEnabled());
    EXPECT_EQ(strip.secondRow().rowColor(), grey());
}

// Opening or closing a microphone changes the buttons' texts but never moves a button the operator
// is about to press.
TEST_F(MicrophoneStripTest, OpeningTheMicrophoneMovesNoButton)
{
    // Positions are mapped into the strip because a button's own geometry is relative to its
    // parent row, and a row that moved would go unnoticed. The lists can be compared entry by
    // entry since findChildren() returns the same order while the widget tree stays the same.
    const auto places = [this] {
        QList<QRect> rects;
        for (QPushButton* button : strip.findChildren<QPushButton*>()) {
            rects.append(QRect(button->mapTo(&strip, QPoint()), button->size()));
        }
        return rects;
    };
    for (const bool doubleShow : {false, true}) {
        // The baseline is taken again for each mode, after settling, since adding or removing the
        // second row moves buttons legitimately. Only the changes after the baseline have to leave
        // every rectangle alone, although a button's text changes between "Mute" and "Unmute".
        settings.setDoubleShowEnabled(doubleShow);
        settings.setInputMuted(true);
        settings.setSecondInputMuted(true);
        settle();
        const QList<QRect> closed = places();
        settings.setInputMuted(false);
        settle();
        EXPECT_EQ(places(), closed) << "mic 1 opened, double show " << doubleShow;
        settings.setSecondInputMuted(false);
        settle();
        EXPECT_EQ(places(), closed) << "both open, double show " << doubleShow;
    }
}

TEST_F(MicrophoneStripTest, GainReadsInHalfDecibelsAndTheSliderSettlesAtTheSettingsLimit)
{
    struct Case {
        double gain;
        const char* text;
        const char* label;
    };
    // The slider counts half decibels, so 0.5 dB is position 1 and -6 dB is position -12. These
    // gains double to whole numbers, so the int conversion drops nothing. "Makeup" appears above 0
    // dB, while 0 and the negative gain read "Unity".
    for (const Case& c : {Case{0.0, "0.0 dB", "Unity"}, Case{0.5, "0.5 dB", "Makeup"}, Case{-6.0, "-6.0 dB", "Unity"}}) {
        settings.setInputGainDB(c.gain);
        EXPECT_EQ(strip.firstRow().gainText(), QString::fromLatin1(c.text));
        EXPECT_EQ(strip.firstRow().gainLabelText(), QString::fromLatin1(c.label));
        EXPECT_EQ(strip.firstRow().gainSlider().value(), int(c.gain * 2)) << "set elsewhere, the slider follows";
    }
    // The slider reaches further than the settings allow. Position 48 asks for 24 dB, the settings
    // hold the gain at 18 dB, and the slider is moved back to 18 * 2 = 36. The stored default has
    // to be the limited value too.
    strip.firstRow().gainSlider().setValue(48); // dragged to +24 dB
    EXPECT_EQ(settings.inputGainDB(), 18);
    EXPECT_EQ(strip.firstRow().gainSlider().value(), 36);
    EXPECT_EQ(defaults.doubleForKey(QStringLiteral("inputEngineGainDB")), 18);
}

TEST_F(MicrophoneStripTest, TheDuckingTextsSayDuckedOnlyWhenTheProgramIsDucked)
{
    struct Case {
        bool enabled;
        double strength;
        const char* status;
        const char* note;
    };
    // A strength of 0 reads the same as ducking switched off, even though it is enabled in that
    // case. The last case keeps a strength of 12 to show that the strength alone doesn't count
    // either.
    for (const Case& c : {Case{true, 12, "Mic live, program ducked", "Program ducked while mic is live"},
             Case{true, 0, "Mic live", "Program normal"}, Case{false, 12, "Mic live", "Program normal"}}) {
        settings.setMicDuckingEnabled(c.enabled);
        settings.setMicDuckingStrength(c.strength);
        service.updateTalkover(true, false);
        service.publishMeters(true, true, false, -20, -10); // the speech the meters report
        EXPECT_EQ(strip.firstRow().statusText(), QString::fromLatin1(c.status)) << c.enabled << " " << c.strength;
        EXPECT_EQ(strip.firstRow().duckingNoteText(), QString::fromLatin1(c.note)) << c.enabled << " " << c.strength;
        EXPECT_EQ(strip.firstRow().stateBadgeText(), QStringLiteral("Talkover")) << "the badge still shows the speech";
    }
}

// A microphone whose recording ended on its own (its device went) reads the service's status before
// any other rule of its row, never "Mic armed".
TEST_F(MicrophoneStripTest, ALostMicrophoneReadsTheServicesStatusFirst)
{
    // The input has to be running first, otherwise there is no recording to lose, hence the
    // ASSERT.
    service.applySettings(true);
    ASSERT_TRUE(service.isRunning());
    const QString reason = QStringLiteral("The recording ended (Entity killed)");
    // Emitting the input's own signal imitates a lost device without touching real hardware. Input
    // 0 belongs to the first row, so the second row must not show the reason.
    emit service.input(0).stopped(reason);
    settle();
    EXPECT_EQ(service.statusText(), reason);
    EXPECT_EQ(strip.firstRow().statusText(), reason);
    EXPECT_NE(strip.secondRow().statusText(), reason) << "only the lost microphone's row";

    // Applying the settings again restarts the lost input and clears the reason, after which the
    // row falls back to its ordinary status rules.
    service.applySettings(true); // the device is back
    settle();
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(strip.firstRow().statusText(), QStringLiteral("Mic armed"));
}

TEST_F(MicrophoneStripTest, EachMuteClickWritesItsKeyAndPostsOneMicrophoneNotification)
{
    // The count is a running total, so an extra notification from either click shows up at the
    // next check. Settling after each click keeps the two apart, so posts can't be taken together
    // as one.
    int notifications = 0;
    NotificationCenter::defaultCenter().observe(QString(NotificationName::microphoneSettingsDidChange), &strip,
        [&](const Notification&) { ++notifications; }, &settings);
    strip.firstRow().muteButton().click();
    settle();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(defaults.boolForKey(QStringLiteral("inputEngineMuted")), true);
    strip.secondRow().muteButton().click();
    settle();
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(defaults.boolForKey(QStringLiteral("secondInputEngineMuted")), true);
    EXPECT_EQ(strip.secondRow().muteButton().text(), QStringLiteral("Unmute Mic 2"));
}

TEST_F(MicrophoneStripTest, Screenshots)
{
    settings.setDoubleShowEnabled(false);
    settings.setInputGainDB(2.5);
    service.updateTalkover(true, false);
    for (int i = 0; i < 12; ++i) { // the readouts settle over a second of publications
        service.publishMeters(true, true, false, -14, -6);
    }
    settle();
    // 80 px is the height for a single row, half of what the two-row picture below uses.
    strip.resize(1100, 80);
    saveScreenshot(strip, QStringLiteral("microphone-strip-live-talking"));

    settings.setDoubleShowEnabled(true);
    service.updateTalkover(false, false);
    service.publishMeters(true, false, true, -3, 0); // the second microphone clips
    settle();
    strip.resize(1100, 160);
    const QImage image = saveScreenshot(strip, QStringLiteral("microphone-strip-two-rows-clipping"));
    // The picture is saved before this check, so it exists even when the badge is missing.
    // Stopping here keeps a missing badge from being reported as a mere colour mismatch.
    ASSERT_TRUE(strip.secondRow().isClipBadgeShown());
    const QColor red = namedColor(NamedColor::red);
    int redPixels = 0;
    // A peak of 0 makes the first microphone clip as well, so only the lower half, where the
    // second row lies, is counted. The first 400 columns limit the search to the left part of that
    // row, and a tolerance of 30 accepts edge pixels blended with the background.
    for (int y = image.height() / 2; y < image.height(); ++y) {
        for (int x = 0; x < 400; ++x) {
            redPixels += closeColours(image.pixelColor(x, y), red, 30) ? 1 : 0;
        }
    }
    EXPECT_GT(redPixels, 20) << "the red CLIP badge on the second row";
}

} // namespace
} // namespace kestovane::test
