// The previewer on a private pulseaudio daemon: it plays on the sink the settings name, is heard
// on that sink's monitor, moves to another sink when the settings change, and names a device it
// cannot find.

#include "../platform/audio/FloatWavWriter.h"
#include "MonitorListener.h"
#include "PulseDaemonFixture.h"

#include "audio/AudioPreviewer.h"
#include "audio/AudioSettings.h"
#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/foundation/UserDefaults.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace kestovane::test {
namespace {

// The tone files are written at this rate, and the waits for sound use half of it, 24000 frames,
// as proof that a sink really hears the preview and not just a stray click.
constexpr int kRate = 48000;

// Each test builds on a previewer that is connected to the private daemon but not yet attached to
// the settings, so a test can choose the device first and then watch attachSettings apply it.
// Sound is checked from outside, through listeners on the sinks' monitors. The tests count on
// main_sink being the server's default.
class PreviewerOnServer : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("main_sink"), QStringLiteral("Main Output")}, {QStringLiteral("cue_sink"), QStringLiteral("Cue Speakers")}};
    }
    void SetUp() override
    {
        PulseDaemonTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the code
        // below would go on without a daemon.
        if (IsSkipped()) {
            return;
        }
        defaults = std::make_unique<UserDefaults>(home.file(QStringLiteral("config/preferences.json")));
        settings = std::make_unique<AudioSettings>(*defaults);
        AudioPreviewer::Options options;
        options.serverAddress = daemon.address();
        options.reconnectSeconds = 0.2;
        previewer = std::make_unique<AudioPreviewer>(options);
        // Waits until both sinks are listed, because the tests look devices up at once and one
        // dereferences the result without checking it.
        ASSERT_TRUE(waitUntil([this] { return previewer->deviceList()->outputDevices().size() == 2; }));
    }
    void TearDown() override
    {
        // The previewer goes first, while the daemon it is connected to is still there.
        previewer.reset();
        PulseDaemonTest::TearDown();
    }
    // Writes a 440 Hz sine at half scale, the same on every channel. 20 s gives 960000 frames,
    // long enough that no test reaches the end. Each call writes the same path, so a later call
    // replaces the earlier file.
    QUrl toneFile(double seconds)
    {
        const QString path = home.file(QStringLiteral("tone.wav"));
        EXPECT_TRUE(writeFloatWav(path, kRate, generateFrames(std::llround(seconds * kRate), [](std::int64_t n, int) {
            return float(0.5 * std::sin(2 * M_PI * 440.0 * double(n) / kRate));
        })));
        return QUrl::fromLocalFile(path);
    }
    // The device the output is really on, which can be the fallback while the settings name
    // another one. The cast is unchecked and holds only while the previewer's output is a
    // DeviceAudioOutput.
    QString playingOn() const { return static_cast<DeviceAudioOutput*>(previewer->output())->activeDevice(); }

    // Declared in order of dependence: members are destroyed in reverse, so the previewer goes
    // before the settings it is attached to, and the settings before the defaults they refer to.
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AudioSettings> settings;
    std::unique_ptr<AudioPreviewer> previewer;
};

TEST_F(PreviewerOnServer, playsOnThePreviewDeviceAndRestartsTheSegmentOnANewOne)
{
    // Both monitors are listened to before anything plays, so the later check for silence on the
    // main sink covers the whole preview.
    MonitorListener cue(daemon.address(), QStringLiteral("cue_sink"));
    MonitorListener main(daemon.address(), QStringLiteral("main_sink"));
    ASSERT_TRUE(cue.started() && main.started());

    settings->setPreviewDeviceUID(QStringLiteral("cue_sink"));
    testing::internal::CaptureStdout();
    previewer->attachSettings(settings.get());
    std::string printed = testing::internal::GetCapturedStdout();
    // The printed ID is the index the server gave the sink, so it is looked up and not written
    // into the expectation.
    const std::uint32_t cueIndex = previewer->deviceList()->outputDevice(QStringLiteral("cue_sink"))->index;
    EXPECT_EQ(printed, "AudioPreviewer: Output set to UID cue_sink ID " + std::to_string(cueIndex) + "\n");
    EXPECT_EQ(previewer->activeOutputDeviceUID(), QStringLiteral("cue_sink"));

    const QUrl tone = toneFile(20.0);
    previewer->play(tone, 1.0);
    ASSERT_TRUE(waitUntil([&] { return cue.soundFrames() > kRate / 2; })) << "the cue sink did not hear the preview";
    EXPECT_EQ(main.soundFrames(), 0) << "the preview leaked to the main output";
    // The segment starts at 1.0 s, so passing 1.5 s leaves room to recognise a restart: after the
    // device change the position must be below 1.5 again.
    ASSERT_TRUE(waitUntil([&] { return previewer->currentPlaybackTime() > 1.5; }));

    settings->setPreviewDeviceUID(QStringLiteral("main_sink"));
    ASSERT_TRUE(waitUntil([&] { return previewer->activeOutputDeviceUID() == QStringLiteral("main_sink"); }));
    EXPECT_EQ(playingOn(), QStringLiteral("main_sink"));
    EXPECT_EQ(previewer->currentlyPlayingURL(), tone);
    EXPECT_LT(previewer->currentPlaybackTime(), 1.5) << "the segment did not start again from its start";
    EXPECT_TRUE(previewer->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return main.soundFrames() > kRate / 2; })) << "the new sink did not hear the preview";
}

TEST_F(PreviewerOnServer, unknownDeviceIsNamedOnceAndThePreviewPlaysOnTheDefault)
{
    MonitorListener main(daemon.address(), QStringLiteral("main_sink"));
    ASSERT_TRUE(main.started());
    settings->setPreviewDeviceUID(QStringLiteral("studio_cue"));

    testing::internal::CaptureStdout();
    previewer->attachSettings(settings.get());
    // Attaching, setting the device directly and playing each give the previewer a reason to look
    // up the missing device. The exact comparison below allows one line for all three.
    previewer->setOutputDevice(QStringLiteral("studio_cue"));
    previewer->play(toneFile(10.0), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "AudioPreviewer: No device found for UID studio_cue\n");
    // No value means that no chosen device is in use and the sound goes to the server's default.
    EXPECT_FALSE(previewer->activeOutputDeviceUID().has_value());
    ASSERT_TRUE(waitUntil([&] { return main.soundFrames() > kRate / 2; })) << "the default sink did not hear the preview";

    // Once the device exists, the next preview uses it.
    daemon.loadNullSink({QStringLiteral("studio_cue"), QStringLiteral("Studio Cue")});
    // Loading the sink is not enough: play can use the device only once the previewer's own list
    // has it.
    ASSERT_TRUE(waitUntil([&] { return previewer->deviceList()->outputDevice(QStringLiteral("studio_cue")).has_value(); }));
    // Starts at 0.5 because the preview from 0 is still running, and asking for the segment that
    // already plays changes nothing.
    previewer->play(toneFile(10.0), 0.5);
    EXPECT_EQ(previewer->activeOutputDeviceUID(), QStringLiteral("studio_cue"));
    EXPECT_EQ(playingOn(), QStringLiteral("studio_cue"));
}

TEST_F(PreviewerOnServer, previewFollowsItsDeviceAwayAndBackWithoutStopping)
{
    MonitorListener main(daemon.address(), QStringLiteral("main_sink"));
    ASSERT_TRUE(main.started());
    settings->setPreviewDeviceUID(QStringLiteral("cue_sink"));
    previewer->attachSettings(settings.get());
    const QUrl tone = toneFile(20.0);
    previewer->play(tone, 0);
    ASSERT_EQ(playingOn(), QStringLiteral("cue_sink"));

    // Unloading the module removes the sink while it is being played on, as if the device had been
    // unplugged. The setting still names cue_sink.
    daemon.unloadModule(daemon.moduleOfSink(QStringLiteral("cue_sink")));
    ASSERT_TRUE(waitUntil([&] { return playingOn() == QStringLiteral("main_sink"); }));
    ASSERT_TRUE(waitUntil([&] { return main.soundFrames() > kRate / 2; })) << "the default sink did not take over";
    EXPECT_TRUE(previewer->isPlaying());
    EXPECT_EQ(previewer->currentlyPlayingURL(), tone);

    daemon.loadNullSink({QStringLiteral("cue_sink"), QStringLiteral("Cue Speakers")});
    ASSERT_TRUE(waitUntil([&] { return previewer->deviceList()->outputDevice(QStringLiteral("cue_sink")).has_value(); }));
    // Another start than the running preview's 0, so this counts as a new segment and the device
    // is chosen again.
    previewer->play(tone, 2.0);
    ASSERT_TRUE(waitUntil([&] { return playingOn() == QStringLiteral("cue_sink"); })) << "the returned device was not used again";
    EXPECT_EQ(previewer->activeOutputDeviceUID(), QStringLiteral("cue_sink"));
}

TEST_F(PreviewerOnServer, savedSegueGoesOnFromItsPositionOnANewDevice)
{
    MonitorListener main(daemon.address(), QStringLiteral("main_sink"));
    ASSERT_TRUE(main.started());
    settings->setPreviewDeviceUID(QStringLiteral("cue_sink"));
    previewer->attachSettings(settings.get());
    // One clip over the whole timeline, with timeline and source both ending at 20 s. The preview
    // begins at 3.0 s, so a position above 3.5 cannot come from a fresh start, either at 0 or at
    // 3.0.
    SavedSeguePreviewClip clip;
    clip.id = QUuid::createUuid();
    clip.url = toneFile(20.0);
    clip.timelineEnd = 20.0;
    clip.sourceEnd = 20.0;
    previewer->playSavedSeguePreview({clip}, 20.0, 3.0);
    ASSERT_TRUE(waitUntil([&] { return previewer->currentPlaybackTime() > 3.5; }));

    // Unlike a single-file segment, which goes back to its start on a new device, the saved segue
    // has to carry its position over.
    settings->setPreviewDeviceUID(QStringLiteral("main_sink"));
    ASSERT_TRUE(waitUntil([&] { return playingOn() == QStringLiteral("main_sink"); }));
    EXPECT_TRUE(previewer->isPlaying());
    EXPECT_GT(previewer->currentPlaybackTime(), 3.5) << "the saved segue started again from its beginning";
    ASSERT_TRUE(waitUntil([&] { return main.soundFrames() > kRate / 2; })) << "the new sink did not hear the saved segue";
}

} // namespace
} // namespace kestovane::test
