// The settings window's Audio page moving the log's program output to another device while it
// plays, on a private pulseaudio daemon whose sinks' monitors record what each one heard.

#include "../platform/audio/FloatWavWriter.h"
#include "AppFixture.h"
#include "MonitorListener.h"
#include "PulseDaemonFixture.h"

#include "app/views/SettingsWindow.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "playout/PlayoutItem.h"
#include "settings/views/AudioDevicePicker.h"
#include "settings/views/AudioPage.h"
#include "settings/views/AudioRoutingCard.h"
#include "settings/views/SettingsView.h"

#include <QScopeGuard>

#include <cmath>

namespace kestovane::test {
namespace {

constexpr int kRate = 48000;

class AudioPageMainOutputTest : public PulseDaemonTest {
protected:
    // The output starts on the phones although no device is named for it, so the desk is a real
    // change of device.
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("phones"), QStringLiteral("Studio Headphones")}, {QStringLiteral("desk"), QStringLiteral("Desk Speakers")}};
    }
};

TEST_F(AudioPageMainOutputTest, ChoosingMainOnTheDeskMovesTheLogThereWithoutAStop)
{
    // Both listeners run before the application exists, so nothing either sink plays is missed.
    MonitorListener phones(daemon.address(), QStringLiteral("phones"));
    MonitorListener desk(daemon.address(), QStringLiteral("desk"));
    ASSERT_TRUE(phones.started() && desk.started());
    ScriptedAlerts alerts;
    QStringList made;
    auto app = std::make_unique<KestovaneApp>(std::make_unique<RecordingServiceFactory>(clock, made, [this](AudioGraph& graph) {
        DeviceAudioOutput::Options options;
        options.serverAddress = daemon.address();
        // The empty device name leaves the choice of sink open; the wait below confirms that it is
        // the phones before anything plays.
        return std::make_unique<DeviceAudioOutput>(graph, QString(), options);
    }));
    app->wireServices();
    auto* output = dynamic_cast<DeviceAudioOutput*>(app->programOutput());
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(waitUntil([&] { return output->activeDevice() == QStringLiteral("phones"); }));

    const QString path = home.file(QStringLiteral("tone.wav"));
    // Six seconds of tone leave enough sound to play on after the move, since each listener needs
    // only a quarter of a second of it, 12000 frames.
    ASSERT_TRUE(writeGeneratedWav(path, kRate, 6.0, [](std::int64_t n, int) { return float(0.5 * std::sin(2 * M_PI * 440.0 * double(n) / kRate)); }));
    PlayoutItem row;
    row.url = QUrl::fromLocalFile(path);
    row.title = QStringLiteral("Tone");
    row.duration = QStringLiteral("0:06");
    PlayoutEngine& engine = app->playoutEngine();
    engine.appendItems({row});
    engine.play();
    ASSERT_TRUE(waitUntil([&] { return phones.soundFrames() >= kRate / 4; }));

    // The window's device list reads the server the environment names.
    qputenv("PULSE_SERVER", daemon.address().toUtf8());
    // The guard clears the variable even when an assertion leaves the test early. It is declared
    // before the window, so the window is destroyed first, with the variable still set.
    const auto unsetServer = qScopeGuard([] { qunsetenv("PULSE_SERVER"); });
    SettingsWindow window(*app);
    window.settingsView().model().selectSection(SettingsSection::audio);
    auto* page = dynamic_cast<AudioPage*>(window.settingsView().pageFor(SettingsSection::audio));
    ASSERT_NE(page, nullptr);
    AudioDevicePicker& mainPicker = page->routingCard().mainPicker();
    // Finds the entry by its tag, the sink's name, because the text shown is the sink's
    // description. The result is -1 until the list has the desk, which is why the test waits for
    // it before choosing.
    const auto deskEntry = [&mainPicker] {
        for (int i = 0; i < mainPicker.items().size(); ++i) {
            if (mainPicker.items()[i].tag == QStringLiteral("desk")) {
                return i;
            }
        }
        return -1;
    };
    ASSERT_TRUE(waitUntil([&] { return deskEntry() >= 0; })) << "the page lists the desk";
    mainPicker.choose(deskEntry());
    EXPECT_EQ(app->audioSettings().mainDeviceUID(), "desk");
    EXPECT_EQ(mainPicker.currentText(), "Desk Speakers");
    // The desk's own monitor has to hear the tone; the stored setting and the active device's name
    // alone would not prove that sound arrives there.
    ASSERT_TRUE(waitUntil([&] { return desk.soundFrames() >= kRate / 4; })) << "the desk heard nothing";
    EXPECT_EQ(output->activeDevice(), QStringLiteral("desk"));
    EXPECT_TRUE(engine.isPlaying()) << "moving the output does not stop the log";
    engine.stop();
}

} // namespace
} // namespace kestovane::test
