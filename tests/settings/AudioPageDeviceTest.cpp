// The Audio page's routing card on a private pulseaudio daemon with two null sinks, "desk" (the
// default) and "phones": what each control stores and announces, where the cue and its test tone
// are heard, and a device unplugged meanwhile.

#include "MonitorListener.h"
#include "PixelChecks.h"
#include "PulseDaemonFixture.h"
#include "Screenshot.h"

#include "audio/AudioEngine.h"
#include "audio/AudioPreviewer.h"
#include "audio/AudioSettings.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SwitchToggle.h"
#include "settings/views/AudioDevicePicker.h"
#include "settings/views/AudioPage.h"
#include "settings/views/AudioRoutingCard.h"
#include "settings/views/SettingsView.h"
#include "settings/views/VolumeSliderRow.h"

#include <QPushButton>
#include <QSlider>

#include <functional>
#include <memory>

namespace kestovane::test {
namespace {

// Runs the routing card against a real sound server, with the page and the previewer sharing one
// settings object. A control on the card stores a setting and notifications follow, which the
// fixture appends to one list in the order they arrive; the previewer's output then changes its
// device or level. Tests that need to know what was audible put a listener on each sink and count
// the frames with sound. Setup waits for the device lists before it builds the page, and teardown
// removes the page before the objects it uses.
class AudioPageDeviceTest : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("desk"), QStringLiteral("Desk Speakers")}, {QStringLiteral("phones"), QStringLiteral("Studio Headphones")}};
    }
    void SetUp() override
    {
        PulseDaemonTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the rest of the set-up would still run for a skipped test.
        if (IsSkipped()) {
            return;
        }
        AudioDevices::Options deviceOptions;
        deviceOptions.serverAddress = daemon.address();
        deviceOptions.reconnectSeconds = 0.2;
        engine = std::make_unique<AudioEngine>(deviceOptions);
        AudioPreviewer::Options previewOptions;
        previewOptions.serverAddress = daemon.address();
        previewOptions.reconnectSeconds = 0.2;
        previewer = std::make_unique<AudioPreviewer>(previewOptions);
        previewer->attachSettings(&settings);
        // The engine and the previewer each keep their own device list, and both must hold the two
        // sinks before the page is built, or a test could look for "phones" in a picker that does
        // not offer it yet. If this fails, SetUp returns with the page still null; googletest then
        // leaves out the test body but still runs TearDown.
        ASSERT_TRUE(waitUntil([this] {
            return engine->outputDevices().size() == 2 && previewer->deviceList()->outputDevices().size() == 2;
        }));
        // The page's apply callback only counts here, forced calls apart from plain ones, so a
        // test can tell whether a control asked for one and of which kind.
        page = std::make_unique<AudioPage>(settings, *engine, previewer.get(), [this](bool force) {
            (force ? forcedApplies : plainApplies) += 1;
        });
        page->resize(760, 300);
        // Registered after the page is built, so anything posted during construction stays out of
        // the list. Each lambda holds its own copy of the name, because the loop variable ends
        // with its round.
        for (const QLatin1String name : {NotificationName::previewOutputSettingsDidChange, NotificationName::programOutputSettingsDidChange,
                 NotificationName::onAirMonitorSettingsDidChange, NotificationName::microphoneSettingsDidChange}) {
            NotificationCenter::defaultCenter().observe(name, &observer, [this, name](const Notification&) { posted.append(name); });
        }
    }
    void TearDown() override
    {
        // The page was given the engine by reference and the previewer by address, so it has to go
        // first. All three are gone before the base class tears down its part.
        page.reset();
        previewer.reset();
        engine.reset();
        PulseDaemonTest::TearDown();
    }

    AudioRoutingCard& card() { return page->routingCard(); }
    // Finds a row by its device tag rather than by a fixed position, since only System Default has
    // a known place, at index 0. A result of -1 means the picker does not offer the device.
    static int indexOf(const AudioDevicePicker& picker, const QString& tag)
    {
        for (int i = 0; i < picker.items().size(); ++i) {
            if (picker.items()[i].tag == tag) {
                return i;
            }
        }
        return -1;
    }
    // The cast is not checked at run time: it relies on the previewer built in SetUp playing
    // through a device output.
    DeviceAudioOutput& cueOutput() { return *static_cast<DeviceAudioOutput*>(previewer->output()); }
    // Presses Test and waits until the tone has ended.
    void pressTestAndWait()
    {
        card().testButton().click();
        EXPECT_TRUE(waitUntil([this] { return !previewer->isPlaying(); }, 3.0)) << "the tone ends by itself";
        // What the output still held when the tone ended reaches the monitor.
        const double unheard = cueOutput().graph()->secondsFor(cueOutput().latencyFrames());
        // A predicate that is never true makes waitUntil use up its whole time, which turns it
        // into a plain pause. With 0.2 seconds still held by the output, the pause is 0.3 seconds;
        // a listener read sooner could miss the end of the tone.
        waitUntil([] { return false; }, unheard + 0.1);
    }

    // Declared before the previewer and the page, which both use it, so it is destroyed after
    // them.
    AudioSettings settings{UserDefaults::standard(), &clock};
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<AudioPreviewer> previewer;
    std::unique_ptr<AudioPage> page;
    int forcedApplies = 0;
    int plainApplies = 0;
    QObject observer;
    // Repeats are kept, because the tests compare the whole list, including how often a name was
    // posted.
    QStringList posted;
};

TEST_F(AudioPageDeviceTest, EachControlStoresItsKeyAndTellsOnlyWhomItShould)
{
    const QString preview = NotificationName::previewOutputSettingsDidChange;
    const QString program = NotificationName::programOutputSettingsDidChange;
    const QString onAir = NotificationName::onAirMonitorSettingsDidChange;
    // An empty previewerDirectly marks a control of the main output; the loop then checks that the
    // cue's device did not change.
    struct Case {
        const char* name;
        std::function<void()> act;
        QString key;
        QString stored;
        QStringList notifications;
        std::function<bool()> previewerDirectly;
    };
    // The rows run in order on one page and lean on each other: "phones" is chosen first so that
    // System Default is a real change, and "mute off" is a second click on the toggle that "mute
    // on" switched. A new main device is announced to the program output and the on-air monitor,
    // but main volume and mute only to the program output.
    const Case cases[] = {
        {"preview device", [&] { card().previewPicker().choose(indexOf(card().previewPicker(), "phones")); }, "previewDeviceUID",
            "phones", {preview, preview}, [&] { return previewer->activeOutputDeviceUID() == QStringLiteral("phones"); }},
        {"preview system default", [&] { card().previewPicker().choose(0); }, "previewDeviceUID", "", {preview, preview},
            [&] { return !previewer->activeOutputDeviceUID() && cueOutput().device().isEmpty(); }},
        {"preview volume", [&] { card().previewVolume().slider().setValue(40); }, "previewVolumef", "40", {preview, preview},
            [&] { return std::abs(previewer->outputVolume() - 0.4f) < 1e-4f; }},
        {"main device", [&] { card().mainPicker().choose(indexOf(card().mainPicker(), "desk")); }, "mainDeviceUID", "desk",
            {program, onAir}, {}},
        {"main system default", [&] { card().mainPicker().choose(0); }, "mainDeviceUID", "", {program, onAir}, {}},
        {"main volume", [&] { card().mainVolume().slider().setValue(65); }, "mainVolumef", "65", {program}, {}},
        {"mute on", [&] { card().muteToggle().click(); }, "mainOutputMuted", "true", {program}, {}},
        {"mute off", [&] { card().muteToggle().click(); }, "mainOutputMuted", "false", {program}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row; the processEvents call at the end of the round lets late reactions
        // run before the next row starts its own list.
        posted.clear();
        const std::optional<QString> cueBefore = previewer->activeOutputDeviceUID();
        c.act();
        // Before any queued reaction of the previewer to the notification has run.
        if (c.previewerDirectly) {
            EXPECT_TRUE(c.previewerDirectly());
        } else {
            EXPECT_EQ(previewer->activeOutputDeviceUID(), cueBefore) << "the main output leaves the cue alone";
        }
        // Reading through toString gives numbers and switches one text form, so a volume of 40
        // compares as "40" and a mute as "true".
        EXPECT_EQ(UserDefaults::standard().object(c.key).toString(), c.stored);
        // The page also sets the cue's settings on the previewer's own settings object (the same
        // one), and the previewer writes its volume back, so the cue's changes are told twice.
        EXPECT_EQ(posted, c.notifications);
        processEvents();
    }
    EXPECT_EQ(forcedApplies + plainApplies, 0) << "routing never reconfigures the microphone";
    EXPECT_FALSE(card().muteToggle().isChecked());
    EXPECT_EQ(card().muteToggle().toolTip(), "Mute main monitor");
    EXPECT_EQ(card().previewVolume().readoutText(), "40%");
}

TEST_F(AudioPageDeviceTest, TestToneIsHeardOnThePreviewDeviceOnlyOnceAtItsVolume)
{
    MonitorListener desk(daemon.address(), QStringLiteral("desk"));
    MonitorListener phones(daemon.address(), QStringLiteral("phones"));
    ASSERT_TRUE(desk.started() && phones.started());
    card().previewPicker().choose(indexOf(card().previewPicker(), "phones"));
    // Muting the main output first shows that the cue does not depend on it: the tone must still
    // reach "phones".
    card().muteToggle().click();
    ASSERT_TRUE(settings.mainMuted());

    // Three presses within half a second: one tone, not three starts.
    card().testButton().click();
    // The pauses put the presses at about 0, 0.15 and 0.3 seconds, so that the later ones come
    // while the first tone should still be sounding.
    waitUntil([] { return false; }, 0.15);
    card().testButton().click();
    waitUntil([] { return false; }, 0.15);
    pressTestAndWait();
    waitUntil([] { return false; }, 0.5); // the server's latency
    const std::int64_t heard = phones.soundFrames();
    // The limits leave room for either sample rate: 44100 * 0.3 is 13230 frames, 0.3 seconds at
    // the lower rate, and 48000 * 0.6 is 28800 frames, 0.6 seconds at the higher one.
    EXPECT_GT(heard, 44100 * 0.3) << "the tone was not heard on the preview device";
    EXPECT_LT(heard, 48000 * 0.6) << "the tone started again";
    EXPECT_EQ(desk.soundFrames(), 0) << "the tone leaked to the main output";

    card().previewVolume().slider().setValue(0);
    waitUntil([] { return false; }, 0.2); // a moment for the operator's hand, as the level settles
    pressTestAndWait();
    // The listener's count is a running total, so an unchanged number means the second tone added
    // no audible frame.
    EXPECT_EQ(phones.soundFrames(), heard) << "at preview volume 0 the tone is silent";
}

TEST_F(AudioPageDeviceTest, SystemDefaultMovesTheCueToTheDefaultDeviceAtOnce)
{
    MonitorListener desk(daemon.address(), QStringLiteral("desk"));
    MonitorListener phones(daemon.address(), QStringLiteral("phones"));
    ASSERT_TRUE(desk.started() && phones.started());
    card().previewPicker().choose(indexOf(card().previewPicker(), "phones"));
    // The cue has to start away from "desk". That is the server's default, so a cue that had never
    // left it would pass the checks below without moving.
    ASSERT_EQ(cueOutput().activeDevice(), "phones");

    card().previewPicker().choose(0);
    EXPECT_EQ(settings.previewDeviceUID(), "");
    EXPECT_EQ(card().previewPicker().currentText(), "System Default");
    // Nothing waits between the choice and this check, so the output must have switched by the
    // time choose() returned.
    EXPECT_EQ(cueOutput().activeDevice(), "desk") << "the cue moved at once";
    pressTestAndWait();
    EXPECT_GT(desk.soundFrames(), 44100 * 0.3);
    EXPECT_EQ(phones.soundFrames(), 0);
}

TEST_F(AudioPageDeviceTest, AnUnpluggedDeviceStaysChosenAndTheListsFollowWithoutRefresh)
{
    card().previewPicker().choose(indexOf(card().previewPicker(), "phones"));
    card().mainPicker().choose(indexOf(card().mainPicker(), "desk"));
    card().mainVolume().slider().setValue(72);
    page->show();
    const QImage twoDevices = saveScreenshot(*page, QStringLiteral("AudioRoutingCard-two-devices"));
    const QRect surface = page->routingCardSurface().geometry();
    // Sampled six pixels in from the left edge at mid-height, so the outline does not colour the
    // result.
    const QColor fill = twoDevices.pixelColor(surface.left() + 6, surface.center().y());
    EXPECT_TRUE(closeColours(fill, namedColor(NamedColor::panelBackground))) << fill.name().toStdString();
    const QColor outline = twoDevices.pixelColor(surface.center().x(), surface.top());
    EXPECT_GT(outline.lightness(), fill.lightness()) << "the faint white outline";
    // Together the two checks bound the outline from both sides: over a fill of lightness 30 it
    // may lie from 31 to 69.
    EXPECT_LT(outline.lightness(), fill.lightness() + 40);

    daemon.unloadModule(daemon.moduleOfSink(QStringLiteral("phones")));
    ASSERT_TRUE(waitUntil([this] { return engine->outputDevices().size() == 1; })) << "the list follows the server";
    EXPECT_EQ(settings.previewDeviceUID(), "phones");
    EXPECT_EQ(card().previewPicker().currentText(), "Current device");
    // The three rows are System Default, the remaining "desk", and "Current device", which stands
    // for the stored choice that the server no longer lists.
    EXPECT_EQ(card().previewPicker().items().size(), 3);
    EXPECT_EQ(card().mainPicker().currentText(), "Desk Speakers");
    saveScreenshot(*page, QStringLiteral("AudioRoutingCard-unplugged"));

    // The sink returns under the same name, so the stored choice matches a listed device again and
    // the picker shows its description without a new choice.
    daemon.loadNullSink({QStringLiteral("phones"), QStringLiteral("Studio Headphones")});
    ASSERT_TRUE(waitUntil([this] { return engine->outputDevices().size() == 2; }));
    EXPECT_EQ(card().previewPicker().currentText(), "Studio Headphones");
}

TEST_F(AudioPageDeviceTest, RefreshDevicesReadsTheListsAndForcesTheMicrophoneOnce)
{
    // The input is off, so the forced call counted below shows that Refresh asks for it regardless
    // of that setting.
    ASSERT_FALSE(settings.inputEnabled());
    int published = 0;
    // Connected only now, so device lists published during set-up are not counted.
    QObject::connect(engine.get(), &AudioEngine::outputDevicesChanged, &observer, [&published] { ++published; });
    const int rebuilds = card().previewPicker().rebuildCount();
    page->refreshDevicesButton().click();
    EXPECT_EQ(forcedApplies, 1);
    EXPECT_EQ(plainApplies, 0);
    EXPECT_TRUE(waitUntil([&published] { return published > 0; })) << "the engine read the devices again";
    EXPECT_EQ(card().previewPicker().rebuildCount(), rebuilds) << "an unchanged list does not rebuild the picker";
}

TEST_F(AudioPageDeviceTest, HidingAndShowingTheWindowKeepsSystemDefaultEmpty)
{
    // Choosing a device first makes the return to System Default a real change that stores an
    // empty string, rather than a key nobody touched.
    card().previewPicker().choose(indexOf(card().previewPicker(), "phones"));
    card().previewPicker().choose(0);
    card().mainPicker().choose(0);
    SettingsView view(UserDefaults::standard(), &settings, {}, [this](SettingsSection section) -> QWidget* {
        return section == SettingsSection::audio ? new AudioPage(settings, *engine, previewer.get(), {}) : nullptr;
    });
    view.model().selectSection(SettingsSection::audio);
    for (int round = 0; round < 2; ++round) {
        view.show();
        view.model().appear();
        processEvents();
        view.hide();
        view.model().disappear();
    }
    // Showing or hiding the window must not write the device in use into these keys; that would
    // tie the output to today's default device.
    EXPECT_EQ(UserDefaults::standard().object("previewDeviceUID"), QVariant(QString()));
    EXPECT_EQ(UserDefaults::standard().object("mainDeviceUID"), QVariant(QString()));
    auto* shown = static_cast<AudioPage*>(view.pageFor(SettingsSection::audio));
    ASSERT_NE(shown, nullptr);
    // This page was built by the view, not by the fixture, so its text has to come from the shared
    // settings and not from the clicks made above.
    EXPECT_EQ(shown->routingCard().previewPicker().currentText(), "System Default");
}

} // namespace
} // namespace kestovane::test
