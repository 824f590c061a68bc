// What is left when no sound server is reachable: empty device lists that say why, a record
// stream that says why, and playback that runs in real time on the null device.

#include "FloatWavWriter.h"
#include "PulseDaemonFixture.h"

#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/NullAudioOutput.h"

#include <QElapsedTimer>

#include <cmath>
#include <functional>
#include <memory>

namespace kestovane::test {
namespace {

class WithoutSoundServer : public RealTimeTest {
protected:
    QString unreachable() const { return QStringLiteral("unix:") + home.file(QStringLiteral("no-server/native")); }
};

TEST_F(WithoutSoundServer, deviceListsAreEmptyAndSayWhy)
{
    AudioDevices::Options options;
    options.serverAddress = unreachable();
    AudioDevices devices(options);
    int changes = 0;
    QObject::connect(&devices, &AudioDevices::devicesChanged, [&] { ++changes; });
    EXPECT_TRUE(devices.outputDevices().isEmpty());

    ASSERT_TRUE(waitUntil([&] { return devices.serverStatus() == AudioDevices::ServerStatus::unavailable; }));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(devices.outputDevices().isEmpty());
    EXPECT_TRUE(devices.inputDevices().isEmpty());
    EXPECT_TRUE(devices.defaultOutputId().isEmpty());
    EXPECT_FALSE(devices.defaultOutputDevice().has_value());
    EXPECT_TRUE(devices.statusText().startsWith(QStringLiteral("No sound server is reachable"))) << devices.statusText().toStdString();
}

TEST_F(WithoutSoundServer, recordingFailsAndSaysWhy)
{
    AudioCaptureStream::Options options;
    options.serverAddress = unreachable();
    AudioCaptureStream capture(options);
    EXPECT_FALSE(capture.start({}, [](const AudioCaptureStream::Block&) {}));
    EXPECT_FALSE(capture.isRunning());
    EXPECT_TRUE(capture.errorText().startsWith(QStringLiteral("No sound server is reachable"))) << capture.errorText().toStdString();
}

TEST_F(WithoutSoundServer, playbackRunsInRealTimeOnTheNullDevice)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<AudioOutput>(AudioGraph&)> makeOutput;
    };
    const QString address = unreachable();
    const Case cases[] = {
        {"the null device itself", [](AudioGraph& graph) { return std::make_unique<NullAudioOutput>(graph); }},
        {"a device output with no server to play on",
            [address](AudioGraph& graph) {
                DeviceAudioOutput::Options options;
                options.serverAddress = address;
                return std::make_unique<DeviceAudioOutput>(graph, QStringLiteral("main_sink"), options);
            }},
    };
    const double seconds = 0.5;
    const QString file = home.file(QStringLiteral("half-second.wav"));
    ASSERT_TRUE(writeFloatWav(file, 48000, generateFrames(std::llround(seconds * 48000), [](std::int64_t, int) { return 0.25f; })));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioGraph graph;
        std::unique_ptr<AudioOutput> output = c.makeOutput(graph);
        output->start();
        EXPECT_TRUE(output->isRunning());
        if (auto* device = dynamic_cast<DeviceAudioOutput*>(output.get())) {
            EXPECT_TRUE(device->isOnNullDevice());
            EXPECT_TRUE(device->activeDevice().isEmpty());
            EXPECT_TRUE(device->statusText().contains(QStringLiteral("null device"))) << device->statusText().toStdString();
        }
        MediaPlayer player;
        bool ended = false;
        QObject::connect(&player, &MediaPlayer::didPlayToEndTime, [&] { ended = true; });
        player.setOutput(&graph);
        player.replaceCurrentItem(file);
        ASSERT_TRUE(waitUntil([&] { return player.status() == MediaPlayer::Status::readyToPlay; }));
        // Started from rest, as the first song of a quiet studio is, well into the renderer's
        // resting sleep: the silence due by then does not pull the song ahead of the clock.
        ASSERT_TRUE(waitUntil([&] { return graph.isAtRest(); }));
        QElapsedTimer resting;
        resting.start();
        waitUntil([&] { return resting.elapsed() >= qint64(1000 * PacedRenderThread::kRestingSleepSeconds) * 3 / 2; });

        QElapsedTimer elapsed;
        elapsed.start();
        player.play();
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        // Not faster than real time (a block of 10 ms may be rendered ahead), and all of it played.
        EXPECT_GE(double(elapsed.elapsed()) / 1000.0, seconds - 0.03);
        EXPECT_NEAR(player.currentTime(), seconds, 0.001);
    }
}

} // namespace
} // namespace kestovane::test
