// The Audio and Broadcast settings pages in the running application: the real KestovaneApp and
// its main window on a private pulseaudio daemon (null sinks "desk" and "phones", a null source as
// the microphone), a real Icecast on 127.0.0.1 and the tests' private keyring. Ctrl+, opens
// Settings; the sidebar leads to each page.

#include "../platform/audio/FloatWavWriter.h"
#include "../streaming/StreamingServiceFixture.h"
#include "AppFixture.h"
#include "IcecastServer.h"
#include "KeyringSession.h"
#include "MonitorListener.h"
#include "PulseDaemonFixture.h"
#include "Screenshot.h"
#include "SettingsWindowDriving.h"
#include "StreamDecoding.h"

#include "app/views/MainWindow.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "app/views/SettingsWindow.h"
#include "playout/PlayoutItem.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/views/AudioDevicePicker.h"
#include "settings/views/AudioPage.h"
#include "settings/views/AudioRoutingCard.h"
#include "settings/views/BroadcastConnectionCard.h"
#include "settings/views/BroadcastLiveStatusCard.h"
#include "settings/views/BroadcastingPage.h"
#include "settings/views/MicrophoneInputCard.h"
#include "settings/views/MicrophoneProcessingCard.h"
#include "streaming/StreamPasswordStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace kestovane::test {
namespace {

// The sample rate of the generated songs, also used to turn seconds into frames for the listeners:
// 0.3 s is 13230 frames.
constexpr int kDevicesRate = 44100;
// The last part of the test searches the saved files for this text, so it must be distinctive
// enough not to occur there by chance.
const QString kStreamPassword = QStringLiteral("desk-Source-7741");

// SetUp builds the surroundings from the outside in: the daemon with its sinks, the microphone
// source, the environment variable, then Icecast and the keyring. The application is created in
// the test body, after all of these, so it finds them when it starts.
class SettingsDevicesEndToEndTest : public PulseDaemonTest {
protected:
    // The first string of a sink is its name, which the pickers use as tag and the listeners
    // connect to; the second is the label people read.
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("desk"), QStringLiteral("Desk Speakers")}, {QStringLiteral("phones"), QStringLiteral("Studio Headphones")}};
    }
    void SetUp() override
    {
        PulseDaemonTest::SetUp();
        // A skip or a failed ASSERT in the base class returns from its SetUp alone. Without this
        // check the code below would go on with no daemon running.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_GE(daemon.loadNullSource(QStringLiteral("studio_mic"), QStringLiteral("Studio Mic")), 0);
        // PulseAudio clients read this variable to find their server. It must be set before the
        // application connects, or the sound would go to the daemon of the desktop session.
        qputenv("PULSE_SERVER", daemon.address().toUtf8());
        // A computer without a usable Icecast or keyring skips the test rather than failing it.
        if (!icecast.start()) {
            GTEST_SKIP() << icecast.failure().toStdString();
        }
        if (!KeyringSession::shared()) {
            GTEST_SKIP() << KeyringSession::failure().toStdString();
        }
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a skipped or failed SetUp too, when the variable may not
        // have been set; removing it then does no harm.
        qunsetenv("PULSE_SERVER");
        PulseDaemonTest::TearDown();
    }

    // Gives the picker's row for a device, or -1 while the device is not listed. Callers wait for
    // a result of 0 or more before they choose.
    static int entryOf(const AudioDevicePicker& picker, const QString& tag)
    {
        for (int i = 0; i < picker.items().size(); ++i) {
            if (picker.items()[i].tag == tag) {
                return i;
            }
        }
        return -1;
    }
    // Two generated songs of a steady tone each.
    QList<PlayoutItem> twoSongLog()
    {
        QList<PlayoutItem> rows;
        for (const int hz : {440, 660}) {
            const QString path = home.file(QStringLiteral("song-%1.wav").arg(hz));
            // Sample n is 0.5 * sin(2π * hz * n / 44100): half of full scale, and at 440 Hz one
            // period in about 100 samples. This is an EXPECT because GoogleTest's ASSERT macros
            // need a function that returns nothing.
            EXPECT_TRUE(writeGeneratedWav(path, kDevicesRate, 20.0, [hz](std::int64_t n, int) {
                return float(0.5 * std::sin(2 * M_PI * hz * double(n) / kDevicesRate));
            }));
            PlayoutItem row;
            row.url = QUrl::fromLocalFile(path);
            row.title = QStringLiteral("Song %1").arg(hz);
            row.duration = QStringLiteral("0:20");
            rows.append(row);
        }
        return rows;
    }
    // Clears first, since typed keys are added to the text already there. Key events raise the
    // field's textEdited signal, which setText would not.
    static void typeInto(QLineEdit* field, const QString& text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }

    // Must stay above `icecast`: members are initialised in order of declaration and the server
    // takes this path. It is also removed after the server object is gone.
    QTemporaryDir icecastFolder; // the server's own config, which holds its password
    IcecastServer icecast{icecastFolder.path(), kStreamPassword};
    ScriptedAlerts alerts;
};

// One application and one window go through the parts in turn, and later parts build on earlier
// ones: the devices chosen in part 1 carry the program while the microphone and the stream are
// tried, and the final count on the phones covers that whole time.
TEST_F(SettingsDevicesEndToEndTest, CueAndProgramGoToTheirDevicesTheMicResetsAndAProfileStreams)
{
    // Both listeners start before the first sound, so a count of zero means silence since the
    // beginning and not a late start.
    MonitorListener desk(daemon.address(), QStringLiteral("desk"));
    MonitorListener phones(daemon.address(), QStringLiteral("phones"));
    ASSERT_TRUE(desk.started() && phones.started());
    auto app = std::make_unique<KestovaneApp>();
    // As the application's start does: the keyring's store, read once.
    StreamPasswordStore passwords(UserDefaults::standard());
    StreamPasswordStore::setShared(&passwords);
    // The shared pointer refers to a local object. The guard is declared after that object and so
    // runs before its destruction, also when an ASSERT ends the test early.
    const auto forgetStore = qScopeGuard([] { StreamPasswordStore::setShared(nullptr); });
    passwords.start();
    app->setForgetStoredSecrets([&passwords] { passwords.forgetAll(); });
    // Declared after `app`, so the window is destroyed before the application object it refers to.
    MainWindow window(*app);
    SettingsWindow* settings = openSettingsWithShortcut(window);
    ASSERT_NE(settings, nullptr) << "Ctrl+, opened no settings window";

    // 1. Audio: the cue's test tone on the phones only; the log plays on the desk.
    auto* audio = dynamic_cast<AudioPage*>(openSettingsPage(*settings, SettingsSection::audio));
    ASSERT_NE(audio, nullptr);
    AudioRoutingCard& routing = audio->routingCard();
    // The device list arrives some time after the page opens; choosing at once could pass -1.
    ASSERT_TRUE(waitUntil([&] { return entryOf(routing.previewPicker(), QStringLiteral("phones")) >= 0; }));
    routing.previewPicker().choose(entryOf(routing.previewPicker(), QStringLiteral("phones")));
    routing.mainPicker().choose(entryOf(routing.mainPicker(), QStringLiteral("desk")));
    EXPECT_EQ(app->audioSettings().previewDeviceUID(), QStringLiteral("phones"));
    EXPECT_EQ(app->audioSettings().mainDeviceUID(), QStringLiteral("desk"));
    routing.testButton().click();
    // The count is of frames that carry sound: more than 13230 of them, about 0.3 s, within 8
    // seconds.
    ASSERT_TRUE(waitUntil([&] { return phones.soundFrames() > kDevicesRate * 0.3; }, 8.0)) << "the tone was not heard on the phones";
    // Checked after the phones have heard the tone; earlier, silence on the desk would prove
    // nothing.
    EXPECT_EQ(desk.soundFrames(), 0) << "the tone reached the desk";
    saveScreenshot(*settings, QStringLiteral("settings-e2e-audio"));

    ASSERT_TRUE(waitUntil([&] { return !app->previewer().isPlaying(); }, 8.0)) << "the tone did not end";
    // What the cue output still held when the tone ended reaches the phones.
    const auto* cue = dynamic_cast<const DeviceAudioOutput*>(app->previewer().output());
    ASSERT_NE(cue, nullptr);
    // A condition that is never true turns this into a plain wait. Its length is the output's
    // latency converted to seconds, plus a tenth of a second.
    waitUntil([] { return false; }, cue->graph()->secondsFor(cue->latencyFrames()) + 0.1);
    // The listener's count keeps growing, so the program is judged by the difference from here.
    // Taken before the tone had drained, the rest of the tone would look like program sound on the
    // phones.
    const std::int64_t phonesBefore = phones.soundFrames();
    PlayoutEngine& engine = app->playoutEngine();
    engine.appendItems(twoSongLog());
    engine.play();
    // The desk had heard nothing until now, so these 22050 frames can come only from the log.
    ASSERT_TRUE(waitUntil([&] { return desk.soundFrames() > kDevicesRate / 2; }, 8.0)) << "the log was not heard on the desk";

    // 2. The microphone on the null source: on, named in the status; Reset switches it off.
    MicrophoneInputCard& mic = *audio->microphoneInputCard();
    // The source has to be listed before it can be chosen, and it is chosen before the input goes
    // on so that the input opens on it.
    ASSERT_TRUE(waitUntil([&] { return entryOf(mic.devicePicker(), QStringLiteral("studio_mic")) >= 0; }));
    mic.devicePicker().choose(entryOf(mic.devicePicker(), QStringLiteral("studio_mic")));
    mic.inputToggle().click();
    MicrophoneService& microphone = app->microphoneService();
    ASSERT_TRUE(waitUntil([&] { return microphone.isRunning(); }, 8.0)) << microphone.statusText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return mic.statusText().contains(QStringLiteral("Studio Mic")); })) << mic.statusText().toStdString();
    saveScreenshot(*settings, QStringLiteral("settings-e2e-audio-microphone"));
    audio->microphoneProcessingCard()->resetButton().click();
    EXPECT_TRUE(waitUntil([&] { return !microphone.isRunning(); })) << "Reset switches the input off";
    // Reset has to clear the stored setting as well as stop the service, or the two would
    // disagree.
    EXPECT_FALSE(app->audioSettings().inputEnabled());

    // 3. Broadcast: the default profile to the local Icecast, live, heard by a listener, disconnected.
    auto* broadcast = dynamic_cast<BroadcastingPage*>(openSettingsPage(*settings, SettingsSection::broadcasting));
    ASSERT_NE(broadcast, nullptr);
    // Nothing was configured beforehand, so the page must offer a profile of its own.
    EXPECT_EQ(broadcast->serverPicker()->currentText(), QStringLiteral("Default Server"));
    ASSERT_NE(broadcast->connectionCard(), nullptr);
    typeInto(broadcast->connectionCard()->hostField(), QStringLiteral("127.0.0.1"));
    typeInto(broadcast->connectionCard()->portField(), QString::number(icecast.port()));
    typeInto(broadcast->connectionCard()->passwordField(), kStreamPassword);
    // Return makes the field report that editing has finished; typed characters alone do not.
    QTest::keyClick(broadcast->connectionCard()->passwordField(), Qt::Key_Return); // the field is done
    broadcast->enabledCheckBox()->click();
    BroadcastService& service = app->broadcastService();
    broadcast->liveStatusCard()->startButton()->click();
    // The text is built from the host typed above and the mount "/live". It appears only once the
    // connection stands, so the wait allows up to 10 seconds.
    ASSERT_TRUE(waitUntil([&] { return service.statusText() == QStringLiteral("Live to 127.0.0.1/live"); }, 10.0))
        << service.statusText().toStdString();
    saveScreenshot(*settings, QStringLiteral("settings-e2e-broadcast"));
    // A status text does not prove sound, so a listener fetches the mount and decodes it as AAC;
    // more than half a second must come out.
    const DecodedStream heard = decodeStream(icecast.get(QStringLiteral("/live"), 2.0), QStringLiteral("aac"), home.path());
    EXPECT_TRUE(heard.ok) << heard.error.toStdString();
    EXPECT_GT(heard.seconds(), 0.5);
    broadcast->liveStatusCard()->disconnectButton()->click();
    // Asked without a wait: disconnecting ends the stream within the click.
    EXPECT_FALSE(service.isStreaming());
    const std::optional<BroadcastServerConfig> profile = settings->broadcastProfiles().selectedBroadcastConfig();
    ASSERT_TRUE(profile.has_value());
    EXPECT_FALSE(profile->enabled) << "Disconnect clears Enabled";
    engine.stop();
    // Read after the log, the microphone and the stream have all run, so sound leaking from any of
    // these onto the phones would show.
    EXPECT_EQ(phones.soundFrames() - phonesBefore, 0) << "the program reached the phones";

    EXPECT_EQ(passwords.password(profile->id), kStreamPassword) << "the password is in the keyring";
    // A second store starts with nothing in memory, so a match proves the keyring holds the
    // password. The value arrives later, hence the wait.
    StreamPasswordStore reread(UserDefaults::standard());
    reread.start();
    EXPECT_TRUE(waitUntil([&] { return reread.password(profile->id) == kStreamPassword; })) << "read back from the keyring";
    // Writes out waiting preferences first, so that the search below sees what would be saved.
    UserDefaults::standard().flush();
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // The server's own configuration has to contain the password and is left out of the
        // search.
        if (file.fileName().startsWith(icecastFolder.path())) {
            continue;
        }
        // Files of 50 MiB or more are not searched, since each file is read into memory whole.
        if (file.size() < 50 * 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(kStreamPassword.toUtf8())) << file.fileName().toStdString();
        }
    }
    settings->close();
}

} // namespace
} // namespace kestovane::test
