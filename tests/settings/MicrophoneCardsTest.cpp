// The Audio page's three microphone cards over a microphone service whose inputs are fakes and
// whose permission the test sets: which rows are live, what they say, what each control stores,
// and that a click is announced once.

#include "../microphone/FakeCaptureInput.h"
#include "Screenshot.h"
#include "TestHome.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/NamedColor.h"
#include "settings/MicrophoneCardsPresenter.h"
#include "settings/views/AudioDevicePicker.h"
#include "settings/views/AudioPage.h"
#include "settings/views/BufferSizePicker.h"
#include "settings/views/LevelSliderRow.h"
#include "settings/views/MicrophoneChannelsCard.h"
#include "settings/views/MicrophoneInputCard.h"
#include "settings/views/MicrophoneProcessingCard.h"
#include "settings/views/ValueReadout.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <cstdlib>
#include <functional>
#include <memory>

namespace kestovane::test {
namespace {

using Permission = MicrophoneService::PermissionState;

// The service with its permission and its meter publications in the test's hands (the permission
// is always granted on Linux).
class PermissionSettableService : public MicrophoneService {
public:
    // The base is built on fake inputs, so no sound hardware is needed. The two using declarations
    // make base members callable from the tests, and the calls still run the base's own code.
    PermissionSettableService()
        : MicrophoneService(fakeInputOptions())
    {
    }
    using MicrophoneService::publishMeters;
    using MicrophoneService::setPermissionState;
};

// Compared as a whole with the card's status for a refused permission, so a change of the wording
// there has to be made here too.
const QString kBlockedText = QStringLiteral(
    "Microphone access is blocked or the system has not refreshed Kestovane's permission yet. Check Privacy settings, then click Try Again.");

// Settings, service and page share one process and one test clock: a test changes a setting or
// clicks a control, then reads the other side. The page stays unshown unless a test shows it,
// since enabled state, text and isHidden() can be read without a window on screen.
class MicrophoneCardsTest : public KestovaneTest {
protected:
    MicrophoneCardsTest()
    {
        // Notifications are counted, not just noted, so a click announced twice shows up as 2.
        // Changes made while a test prepares its settings count as well, which is why tests set
        // the counter back to 0 before the click they measure.
        NotificationCenter::defaultCenter().observe(NotificationName::microphoneSettingsDidChange, &observer,
            [this](const Notification&) { ++microphoneNotifications; });
        page->resize(820, 1100);
    }

    MicrophoneInputCard& input() { return *page->microphoneInputCard(); }
    MicrophoneProcessingCard& processing() { return *page->microphoneProcessingCard(); }
    MicrophoneChannelsCard& channels() { return *page->microphoneChannelsCard(); }
    // Lets the coalesced notification of what was just changed go out.
    void settle()
    {
        // The settings run on the test clock, so a delayed notification waits until that clock is
        // advanced. The step has to cover the coalescing delay, and the event loop then delivers
        // what is due.
        clock.advance(0.05);
        processEvents();
    }
    // No server listens at this address, so the sound devices of the machine running the test
    // cannot get into the pickers. The retry interval of 3600 seconds keeps reconnect attempts out
    // of a test's run.
    static AudioDevices::Options noServer()
    {
        AudioDevices::Options options;
        options.serverAddress = QStringLiteral("unix:/nonexistent/kestovane-test");
        options.reconnectSeconds = 3600;
        return options;
    }

    // The order of these members matters: the page is given the settings, the engine and the
    // service, so it is declared after them, built last of the four and destroyed before them.
    AudioSettings settings{UserDefaults::standard(), &clock};
    PermissionSettableService service;
    AudioEngine engine{noServer()};
    int micEditorRequests = 0;
    std::unique_ptr<AudioPage> page = std::make_unique<AudioPage>(settings, engine, nullptr, nullptr, &service,
        [this] { ++micEditorRequests; });
    QObject observer;
    int microphoneNotifications = 0;
};

TEST_F(MicrophoneCardsTest, RowsTitlesAndStatusFollowTheInputDuckingFoldbackAndPermission)
{
    struct Case {
        const char* name;
        bool inputOn;
        bool ducking;
        bool foldback;
        Permission permission;
        bool talkover;
        // Expected:
        bool inputRows;
        bool foldbackPicker;
        bool duckingSliders;
        // Empty: the service's status and device, "<status>. Using <device>."
        QString status;
    };
    const QString running;
    // Switching the input off wins over a refused permission: the last row expects the plain
    // disabled text, not the blocked one. With the input on, a missing permission changes only the
    // status text and leaves the rows live.
    const Case cases[] = {
        {"input off", false, true, true, Permission::authorized, false, false, true, false, "Audio input is disabled."},
        {"input on", true, true, true, Permission::authorized, false, true, true, true, running},
        {"ducking off", true, false, true, Permission::authorized, false, true, true, false, running},
        {"foldback off", true, true, false, Permission::authorized, true, true, false, true, running},
        {"never asked", true, true, true, Permission::unknown, false, true, true, true, "Click Try Again to request microphone permission."},
        {"refused", true, true, true, Permission::denied, false, true, true, true, kBlockedText},
        {"refused, input off", false, true, true, Permission::denied, false, false, true, false, "Audio input is disabled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setInputEnabled(c.inputOn);
        settings.setMicDuckingEnabled(c.ducking);
        settings.setInputMonitorEnabled(c.foldback);
        service.setPermissionState(c.permission);
        service.publishMeters(c.talkover, c.talkover, false, -30, -20);
        processEvents();

        // Reading the state back from the service first shows that the published talkover flag
        // arrived, so a wrong Live or Standby word further down points at the card.
        const MicrophoneServiceState state = MicrophoneServiceState::of(service);
        EXPECT_EQ(state.isTalkoverActive, c.talkover);
        const QString status = c.status.isEmpty()
            ? service.statusText() + QStringLiteral(". Using ") + service.activeInputDeviceName() + QStringLiteral(".")
            : c.status;
        // The text is checked in the presenter and then in the widget, so a failure tells a wrong
        // rule from a card that did not refresh.
        EXPECT_EQ(MicrophoneCardsPresenter::inputStatusText(c.inputOn, state), status);
        EXPECT_EQ(input().statusText(), status) << status.toStdString();
        EXPECT_EQ(input().inputToggle().text(), c.inputOn ? "On" : "Off");
        EXPECT_TRUE(input().inputToggle().isEnabled()) << "the input row is always live";
        // The two buttons are cast because a braced list in a range-for has to deduce a single
        // element type.
        for (QWidget* row : {&input().deviceRow(), &input().recoveryRow(), &input().makeupBlock(), &input().meterBlock(),
                 static_cast<QWidget*>(&input().tryAgainButton()), static_cast<QWidget*>(&input().mutedToggle()),
                 &processing().foldbackRow(), &processing().duckingRow()}) {
            // In Qt a widget inside a disabled parent also reports itself disabled, so a child
            // passes here whether it or its row was switched off.
            EXPECT_EQ(row->isEnabled(), c.inputRows) << row->metaObject()->className();
        }
        EXPECT_TRUE(processing().foldbackToggle().isEnabled() == c.inputRows) << "the Enable box follows its row only";
        // The picker needs both the input and foldback. In the "input off" case foldback is on,
        // but true and false gives a disabled picker; in "foldback off" the row is live and the
        // picker still is not.
        EXPECT_EQ(processing().foldbackPicker().isEnabled(), c.inputRows && c.foldbackPicker);
        EXPECT_EQ(processing().strengthBlock().isEnabled(), c.duckingSliders);
        EXPECT_EQ(processing().fadeBlock().isEnabled(), c.duckingSliders);
        EXPECT_TRUE(processing().resetButton().isEnabled());
        EXPECT_EQ(processing().talkoverWord().text(), c.talkover ? "Live" : "Standby");
        EXPECT_EQ(processing().talkoverWord().palette().color(QPalette::WindowText),
            namedColor(c.talkover ? NamedColor::orange : NamedColor::secondaryLabel));
        // findChildren() searches the whole tree and returns hidden widgets too, so this shows
        // that no button with that text exists, not merely that none is visible.
        for (QPushButton* button : page->findChildren<QPushButton*>()) {
            EXPECT_NE(button->text(), "Open Privacy Settings");
        }
    }
}

TEST(MicrophoneCardsPresenterTest, TryAgainIsOfferedOnlyWhileTheSwitchedOnMicrophoneHasFailed)
{
    using Permission = MicrophoneService::PermissionState;
    struct Case {
        const char* name;
        bool inputOn;
        Permission permission;
        bool running;
        bool offered;
    };
    // The rule behind the table: the input is on, and either the permission is not authorized or
    // capture is not running. "refused" has running set to true and is still offered, while "input
    // off, refused" is not.
    const Case cases[] = {
        {"input off", false, Permission::authorized, false, false},
        {"input off, refused", false, Permission::denied, false, false},
        {"a working microphone", true, Permission::authorized, true, false},
        {"capture failed", true, Permission::authorized, false, true},
        {"never asked", true, Permission::unknown, true, true},
        {"refused", true, Permission::denied, true, true},
    };
    for (const Case& c : cases) {
        // The state is filled in by hand, without a service, so that combinations such as refused
        // but running can be tried.
        MicrophoneServiceState state;
        state.permission = c.permission;
        state.isRunning = c.running;
        EXPECT_EQ(MicrophoneCardsPresenter::offersTryAgain(c.inputOn, state), c.offered) << c.name;
    }
}

TEST_F(MicrophoneCardsTest, EachControlStoresItsKeyAndOneClickIsAnnouncedOnce)
{
    // The helpers return the action without running it. They refer to the page's own widgets,
    // which outlive the table, and the slider's maximum is read when the action runs.
    const auto click = [](QAbstractButton& button) { return [&button] { button.click(); }; };
    const auto slideToEnd = [](LevelSliderRow& row) { return [&row] { row.slider().setValue(row.slider().maximum()); }; };
    struct Case {
        const char* control;
        std::function<void()> act;
        QString key;
        QString value;
    };
    // The rows run in order on one page and build on each other. Input comes first because click()
    // does nothing on a disabled button, and the rows below it need the input on. Muted starts as
    // true, so one click stores "false". Ducking is clicked twice and ends where it began. The
    // mute buttons at the end find both microphones unmuted by earlier rows.
    const Case cases[] = {
        {"Input", click(input().inputToggle()), "inputEngineEnabled", "true"},
        {"Buffer", [this] { input().bufferPicker().choose(2); }, "inputEngineBufferSize", "512"},
        {"Muted", click(input().mutedToggle()), "inputEngineMuted", "false"},
        {"Makeup Gain at its top", slideToEnd(input().makeupGain()), "inputEngineGainDB", "18"},
        {"Foldback", click(processing().foldbackToggle()), "inputEngineMonitorEnabled", "true"},
        {"Ducking", click(processing().duckingToggle()), "micDuckingEnabled", "false"},
        {"Ducking again", click(processing().duckingToggle()), "micDuckingEnabled", "true"},
        {"Strength at its top", slideToEnd(processing().strength()), "micDuckingStrength", "24"},
        {"Fade Time at its end", slideToEnd(processing().fade()), "micDuckingFade", "0.4"},
        {"Double Show", click(channels().doubleShowToggle()), "doubleShowEnabled", "true"},
        {"Mic 2", click(channels().mic2OnToggle()), "secondInputEngineEnabled", "true"},
        {"Mic 2 Buffer", [this] { channels().mic2BufferPicker().choose(2); }, "secondInputEngineBufferSize", "512"},
        {"Mic 2 Mix", click(channels().mic2MutedToggle()), "secondInputEngineMuted", "false"},
        {"Mic 2 Level", [this] { channels().mic2Level().slider().setValue(0); }, "secondInputEngineGainDB", "-18"},
        {"Mute All", click(channels().muteAllButton()), "secondInputEngineMuted", "true"},
        {"Unmute All", click(channels().unmuteAllButton()), "inputEngineMuted", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        microphoneNotifications = 0;
        c.act();
        // Values are compared as text so that one column can hold switches, whole numbers and
        // fractions. The store is read before settle(), which shows that the value is written
        // during the click and only the announcement is delayed.
        EXPECT_EQ(UserDefaults::standard().object(c.key).toString(), c.value);
        EXPECT_EQ(microphoneNotifications, 0) << "announced after the click's work";
        settle();
        // Mute All changes the flags of both microphones in one click and still has to count as 1.
        EXPECT_EQ(microphoneNotifications, 1);
    }
    // The last row of the table looked only at the first microphone's key, so the second one is
    // checked here.
    EXPECT_FALSE(settings.secondInputMuted()) << "Unmute All during a double show clears both";
    EXPECT_EQ(micEditorRequests, 0);
    input().openMicEditorButton().click();
    EXPECT_EQ(micEditorRequests, 1);
    // Compared with the count just before the click, so that requests made earlier in the test do
    // not matter.
    const int requests = service.permissionRequestCount();
    input().tryAgainButton().click();
    EXPECT_EQ(service.permissionRequestCount(), requests + 1) << "Try Again asks the service again";
}

TEST_F(MicrophoneCardsTest, ResetRestoresTheFactoryValuesAndKeepsTheDevicesAndOutputs)
{
    // Values are set away from what the checks after the reset expect, so a key that the reset
    // misses is noticed. The input devices, the preview device, the main volume and the on-air
    // monitor have to survive it.
    settings.setInputDeviceUID("desk_mic");
    settings.setSecondInputDeviceUID("guest_mic");
    settings.setPreviewDeviceUID("phones");
    settings.setMainVolume(64);
    settings.setOnAirMonitorEnabled(true);
    settings.setInputEnabled(true);
    settings.setInputMuted(false);
    settings.setInputMonitorEnabled(true);
    // Unlike the other device choices, the foldback device does not survive: it is expected to be
    // empty after the reset.
    settings.setInputMonitorDeviceUID("wedge");
    settings.setInputBufferSize(AudioInputBufferSize::frames512);
    settings.setInputGainDB(6);
    settings.setDoubleShowEnabled(true);
    settings.setSecondInputEnabled(true);
    settings.setMicDuckingStrength(20);
    settings.setMicDuckingFade(0.3);
    settings.setMicCompressionRatio(8);
    // Sends out the notification for the preparation above, which would otherwise be counted
    // together with the one for the reset.
    settle();
    microphoneNotifications = 0;

    processing().resetButton().click();
    settle();
    EXPECT_EQ(microphoneNotifications, 1);
    EXPECT_FALSE(settings.inputEnabled());
    EXPECT_TRUE(settings.inputMuted());
    EXPECT_FALSE(settings.inputMonitorEnabled());
    EXPECT_EQ(settings.inputMonitorDeviceUID(), "");
    EXPECT_EQ(settings.inputBufferSize(), AudioInputBufferSize::frames256);
    EXPECT_EQ(settings.inputGainDB(), 0);
    EXPECT_FALSE(settings.doubleShowEnabled());
    EXPECT_FALSE(settings.secondInputEnabled());
    EXPECT_EQ(settings.micDuckingStrength(), 12);
    // 0.08 lies between two steps of the fade slider, 0.06 and 0.11. This check therefore also
    // fails if the slider, on being refreshed, writes its own nearest step back to the store.
    EXPECT_EQ(settings.micDuckingFade(), 0.08);
    EXPECT_EQ(settings.micCompressionRatio(), 3.2);
    EXPECT_EQ(settings.inputDeviceUID(), "desk_mic");
    EXPECT_EQ(settings.secondInputDeviceUID(), "guest_mic");
    EXPECT_EQ(settings.previewDeviceUID(), "phones");
    EXPECT_EQ(settings.mainVolume(), 64);
    EXPECT_TRUE(settings.onAirMonitorEnabled());

    EXPECT_EQ(input().statusText(), "Audio input is disabled.");
    EXPECT_FALSE(input().deviceRow().isEnabled());
    EXPECT_FALSE(processing().duckingRow().isEnabled());
    // isHidden() asks whether the strips themselves were hidden. isVisible() would be false either
    // way here, because the page is not on screen.
    EXPECT_TRUE(channels().strips().isHidden());
    EXPECT_EQ(processing().fade().valueText(), "0.08s");
}

TEST_F(MicrophoneCardsTest, SlidersReadTheStoredValueAndStoreTheirGrid)
{
    settings.setInputEnabled(true);
    EXPECT_EQ(processing().strength().valueText(), "12.0 dB");
    EXPECT_EQ(processing().fade().valueText(), "0.08s") << "the stored value, although off the slider's grid";
    EXPECT_EQ(input().makeupGain().tint(), namedColor(NamedColor::accent));
    // The slider counts in whole steps, so the grid turns the gain into a position first.
    input().makeupGain().slider().setValue(input().makeupGain().grid().positionOf(0.5));
    EXPECT_EQ(settings.inputGainDB(), 0.5);
    EXPECT_EQ(input().makeupGain().valueText(), "0.5 dB");
    // The tint changes right above zero: the untouched gain of 0 dB had the accent colour, and 0.5
    // dB is already orange.
    EXPECT_EQ(input().makeupGain().tint(), namedColor(NamedColor::orange));

    // Steps of 0.05 from 0.01, with the last one cut to the top of the range: position 7 gives
    // 0.01 + 7 * 0.05 = 0.36, and position 8 would give 0.41 but stores 0.4.
    const double fadePositions[] = {0.01, 0.06, 0.11, 0.16, 0.21, 0.26, 0.31, 0.36, 0.4};
    QSlider& fade = processing().fade().slider();
    // Guards the array index below: nine values for positions 0 to 8.
    ASSERT_EQ(fade.maximum(), 8);
    // A QSlider reports only a changed value, so every pass has to move it. Counting down leaves
    // it at position 0, which the readout check after the loop relies on.
    for (int position = 8; position >= 0; --position) {
        fade.setValue(position);
        // The tolerant comparison is needed because a sum such as 0.01 + 3 * 0.05 may differ from
        // the literal 0.16 in its last bits.
        EXPECT_DOUBLE_EQ(settings.micDuckingFade(), fadePositions[position]) << position;
    }
    EXPECT_EQ(processing().fade().valueText(), "0.01s");
    QSlider& gain = input().makeupGain().slider();
    gain.setValue(gain.maximum());
    EXPECT_EQ(settings.inputGainDB(), 18) << "the top of the slider is the store's top";
    EXPECT_EQ(input().makeupGain().valueText(), "18.0 dB");
    gain.setValue(gain.minimum());
    EXPECT_EQ(settings.inputGainDB(), -18);
}

TEST_F(MicrophoneCardsTest, DoubleShowStripsAndTheMuteButtons)
{
    struct Case {
        const char* name;
        bool doubleShow;
        bool first;
        bool second;
        bool muteAll;
        bool unmuteAll;
    };
    // Mute All is live when either input is on. Unmute All needs the first input, or the second
    // one during a double show, which is why the two buttons differ only in the third row.
    const Case cases[] = {
        {"both off", false, false, false, false, false},
        {"first on", false, true, false, true, true},
        {"second on, no double show", false, false, true, true, false},
        {"second on, double show", true, false, true, true, true},
        {"both on", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setDoubleShowEnabled(c.doubleShow);
        settings.setInputEnabled(c.first);
        settings.setSecondInputEnabled(c.second);
        EXPECT_EQ(channels().strips().isHidden(), !c.doubleShow) << "only the top row without a double show";
        EXPECT_EQ(channels().doubleShowToggle().text(), c.doubleShow ? "On" : "Off");
        EXPECT_EQ(channels().muteAllButton().isEnabled(), c.muteAll);
        EXPECT_EQ(channels().unmuteAllButton().isEnabled(), c.unmuteAll);
        // The mute box and the level of a microphone follow that microphone's own switch, whether
        // or not there is a double show. The On switches, and the second microphone's device and
        // buffer pickers, stay live while it is off.
        EXPECT_EQ(channels().mic1MutedToggle().isEnabled(), c.first);
        EXPECT_EQ(channels().mic1LevelBlock().isEnabled(), c.first);
        EXPECT_TRUE(channels().mic1OnToggle().isEnabled());
        EXPECT_EQ(channels().mic2MutedToggle().isEnabled(), c.second);
        EXPECT_EQ(channels().mic2LevelBlock().isEnabled(), c.second);
        EXPECT_TRUE(channels().mic2OnToggle().isEnabled());
        EXPECT_TRUE(channels().mic2DevicePicker().isEnabled());
        EXPECT_TRUE(channels().mic2BufferPicker().isEnabled());
    }

    // Mute All with no double show mutes both; Unmute All then leaves the second one muted.
    settings.setDoubleShowEnabled(false);
    // Only the second input is on, yet the click below has to mute the first one too, so both
    // start unmuted.
    settings.setInputEnabled(false);
    settings.setSecondInputEnabled(true);
    settings.setInputMuted(false);
    settings.setSecondInputMuted(false);
    settle();
    microphoneNotifications = 0;
    channels().muteAllButton().click();
    settle();
    EXPECT_TRUE(settings.inputMuted());
    EXPECT_TRUE(settings.secondInputMuted());
    EXPECT_EQ(microphoneNotifications, 1);
    // With only the second input on and no double show, Unmute All is disabled and click() would
    // do nothing, so the first input is switched on before it is used.
    settings.setInputEnabled(true);
    channels().unmuteAllButton().click();
    EXPECT_FALSE(settings.inputMuted());
    EXPECT_TRUE(settings.secondInputMuted());
    EXPECT_EQ(channels().mic2MutedToggle().text(), "Muted");

    // Switching double show off and on keeps what the strips hold.
    settings.setDoubleShowEnabled(true);
    settings.setSecondInputGainDB(4.5);
    settings.setSecondInputBufferSize(AudioInputBufferSize::frames128);
    // The first click hides the strips and the second brings them back, so the values read
    // afterwards have been through a full round.
    channels().doubleShowToggle().click();
    channels().doubleShowToggle().click();
    EXPECT_FALSE(channels().strips().isHidden());
    EXPECT_EQ(channels().mic2Level().valueText(), "4.5 dB");
    EXPECT_EQ(channels().mic2BufferPicker().currentText(), "128 samples");
    // The first microphone is live because Unmute All cleared its flag above and nothing has muted
    // it since.
    EXPECT_EQ(channels().mic1MutedToggle().text(), "Live");
}

TEST_F(MicrophoneCardsTest, BufferPickersOfferThreeSizes)
{
    // The order counts as well as the wording: another test picks 512 samples by its position, 2.
    const QStringList expected{"128 samples", "256 samples", "512 samples"};
    for (BufferSizePicker* picker : {&input().bufferPicker(), &channels().mic2BufferPicker()}) {
        QStringList titles;
        for (int i = 0; i < picker->count(); ++i) {
            titles.append(picker->itemText(i));
        }
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(picker->currentText(), "256 samples");
    }
}

// How many pixels of the image are of the colour's hue, strongly coloured: the filled part of a
// tinted slider.
int pixelsOfHue(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Saturation runs from 0 to 255, so the limit of 120 leaves out greys and faint blends
            // at the edges. Hue is in degrees: for a colour of hue 30, pixels with hues from 19 to
            // 41 count.
            if (pixel.hsvSaturation() > 120 && std::abs(pixel.hsvHue() - color.hsvHue()) < 12) {
                ++count;
            }
        }
    }
    return count;
}

TEST_F(MicrophoneCardsTest, TheMakeupGainSliderPaintsItsTintEachTimeTheGainCrossesZero)
{
    // The makeup block is disabled while the input is off, and the tint is to be judged on a live
    // slider.
    settings.setInputEnabled(true);
    page->show();
    processEvents();
    LevelSliderRow& row = input().makeupGain();
    const QColor accent = namedColor(NamedColor::accent);
    const QColor orange = namedColor(NamedColor::orange);
    // Back and forth: a tint shown before is painted again, not the one shown last.
    const struct {
        double gainDB;
        QColor shown;
        QColor absent;
    } cases[] = {{-6, accent, orange}, {6, orange, accent}, {-6, accent, orange}, {6, orange, accent}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gainDB);
        // Moving the slider stores the gain, and the tint follows from the stored gain. The event
        // loop runs before the grab so that pending updates are done.
        row.slider().setValue(row.grid().positionOf(c.gainDB));
        processEvents();
        const QImage slider = row.slider().grab().toImage();
        // Only a rough lower limit is set for the expected colour, as the filled length depends on
        // style and size. The other colour has to be gone completely, which catches a tint left
        // over from the previous pass.
        EXPECT_GT(pixelsOfHue(slider, c.shown), 20);
        EXPECT_EQ(pixelsOfHue(slider, c.absent), 0);
    }
    // The value box paints its own background, the row's colour, and the text on it.
    ValueReadout* readout = row.findChild<ValueReadout*>();
    ASSERT_NE(readout, nullptr);
    const QImage readoutImage = readout->grab().toImage();
    // rgb() compares plain 8-bit values. Comparing the QColor objects could fail for the same
    // colour held in another colour format.
    EXPECT_EQ(readoutImage.pixelColor(0, 0).rgb(), namedColor(NamedColor::panelBackground).rgb());
    EXPECT_EQ(row.grab().toImage().pixelColor(0, 0).rgb(), namedColor(NamedColor::panelBackground).rgb());
    int textPixels = 0;
    // One line through the middle of the box is enough, since the text crosses it. Each pixel that
    // differs from the corner, which was just shown to be background, counts as text.
    for (int x = 0; x < readoutImage.width(); ++x) {
        textPixels += readoutImage.pixelColor(x, readoutImage.height() / 2) != readoutImage.pixelColor(0, 0) ? 1 : 0;
    }
    EXPECT_GT(textPixels, 0) << "the value text is drawn on the background";
}

TEST_F(MicrophoneCardsTest, ScreenshotsWithTheInputOffAndWithTheInputOnDuringADoubleShow)
{
    page->show();
    // Taken before any setting is changed, so it shows the page with its factory values.
    saveScreenshot(*page, QStringLiteral("AudioPage-input-off"));
    settings.setInputEnabled(true);
    settings.setInputMuted(false);
    settings.setInputGainDB(3.5);
    settings.setDoubleShowEnabled(true);
    settings.setSecondInputEnabled(true);
    // Published so that the second picture has meter levels and an active talkover to show.
    service.publishMeters(true, true, false, -18, -9);
    processEvents();
    // The double show strips make the page taller. The height hint is read after the events have
    // run, so that it includes them, and the width stays as it was.
    page->resize(page->width(), page->sizeHint().height());
    saveScreenshot(*page, QStringLiteral("AudioPage-input-on-double-show"));
    EXPECT_FALSE(channels().strips().isHidden());
}

} // namespace
} // namespace kestovane::test
