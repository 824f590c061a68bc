// A graph on a sound-server device: what it plays reaches the device, and it keeps playing when
// its device or the whole server goes away, moving back when they return. Runs against a private
// pulseaudio daemon with null sinks.

#include "AudioTestSupport.h"
#include "FloatWavWriter.h"
#include "PulseDaemonFixture.h"

#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/SerialQueue.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace kestovane::test {
namespace {

constexpr int kRate = 48000;

// Keeps what a record stream delivers, and checks the blocks follow each other.
class Recorder {
public:
    AudioCaptureStream::BlockHandler handler()
    {
        return [this](const AudioCaptureStream::Block& block) {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_gapless = m_gapless && block.firstFrame == m_frames && block.channels == 2;
            m_ordered = m_ordered && block.timestamp >= m_lastTimestamp;
            m_lastTimestamp = block.timestamp;
            m_frames = block.firstFrame + block.frames;
            m_samples.insert(m_samples.end(), block.samples, block.samples + 2 * block.frames);
            for (int i = 0; i < block.frames; ++i) {
                m_soundFrames += std::abs(block.samples[2 * i]) > 0.05f ? 1 : 0;
            }
        };
    }
    std::int64_t soundFrames() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_soundFrames;
    }
    std::vector<float> samples() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_samples;
    }
    bool gapless() const { return m_gapless; }
    bool ordered() const { return m_ordered; }

private:
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    std::int64_t m_frames = 0;
    std::int64_t m_soundFrames = 0;
    double m_lastTimestamp = 0.0;
    bool m_gapless = true;
    bool m_ordered = true;
};

class DeviceOutputOnServer : public PulseDaemonTest {
protected:
    QString toneFile(double frequency, double seconds)
    {
        const QString path = home.file(QStringLiteral("tone-%1.wav").arg(frequency));
        EXPECT_TRUE(writeFloatWav(path, kRate, generateFrames(std::llround(seconds * kRate), [frequency](std::int64_t n, int) {
            return float(0.5 * std::sin(2 * M_PI * frequency * double(n) / kRate));
        })));
        return path;
    }
    DeviceAudioOutput::Options options() const
    {
        DeviceAudioOutput::Options options;
        options.serverAddress = daemon.address();
        options.reconnectSeconds = 0.2;
        return options;
    }
    // Starts `player` on `file` and waits until it is audibly under way.
    bool startPlaying(MediaPlayer& player, AudioGraph& graph, const QString& file)
    {
        player.setOutput(&graph);
        player.replaceCurrentItem(file);
        if (!waitUntil([&] { return player.status() == MediaPlayer::Status::readyToPlay; })) {
            return false;
        }
        player.play();
        return waitUntil([&] { return player.currentTime() > 0.1; });
    }
    // The player is still playing and its time line moves on.
    bool keepsPlaying(const MediaPlayer& player)
    {
        const double from = player.currentTime();
        return player.rate() == 1.0 && waitUntil([&] { return player.currentTime() > from + 0.2; });
    }

    AudioGraph graph{kRate};
};

TEST_F(DeviceOutputOnServer, toneReachesTheSinkMonitorAtItsFrequencyAndLevel)
{
    AudioCaptureStream::Options captureOptions;
    captureOptions.serverAddress = daemon.address();
    AudioCaptureStream capture(captureOptions);
    Recorder recorder;
    ASSERT_TRUE(capture.start(QStringLiteral("main_sink.monitor"), recorder.handler())) << capture.errorText().toStdString();
    EXPECT_EQ(capture.sourceId(), QStringLiteral("main_sink.monitor"));

    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), options());
    output.start();
    EXPECT_EQ(output.activeDevice(), QStringLiteral("main_sink"));
    EXPECT_FALSE(output.isOnNullDevice());
    MediaPlayer player;
    ASSERT_TRUE(startPlaying(player, graph, toneFile(997.0, 3.0)));
    ASSERT_TRUE(waitUntil([&] { return recorder.soundFrames() >= kRate; })) << "the tone did not reach the monitor";
    capture.stop();

    const std::vector<float> samples = recorder.samples();
    const StereoSignal signal{samples};
    const std::int64_t onset = signal.onset(0, 0.05f);
    ASSERT_GE(onset, 0);
    const std::int64_t from = onset + kRate / 20;
    const std::int64_t to = std::min(signal.frames(), from + kRate * 4 / 5);
    ASSERT_GT(to - from, kRate / 2);
    EXPECT_NEAR(signal.frequency(0, from, to, kRate), 997.0, 1.0);
    EXPECT_NEAR(signal.frequency(1, from, to, kRate), 997.0, 1.0);
    EXPECT_NEAR(signal.rms(0, from, to), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_TRUE(recorder.gapless()) << "block positions do not follow each other";
    EXPECT_TRUE(recorder.ordered()) << "block timestamps went backwards";
}

TEST_F(DeviceOutputOnServer, recordingFromAMissingSourceFailsAndSaysWhy)
{
    AudioCaptureStream::Options captureOptions;
    captureOptions.serverAddress = daemon.address();
    AudioCaptureStream capture(captureOptions);
    Recorder recorder;
    EXPECT_FALSE(capture.start(QStringLiteral("no_such_source"), recorder.handler()));
    EXPECT_FALSE(capture.isRunning());
    EXPECT_TRUE(capture.errorText().startsWith(QStringLiteral("The input device could not be opened"))) << capture.errorText().toStdString();
}

TEST_F(DeviceOutputOnServer, choosingADeviceMovesThePlayingGraphAndNoChoiceFollowsTheDefault)
{
    ASSERT_GE(daemon.loadNullSink({QStringLiteral("studio"), QStringLiteral("Studio Desk")}), 0);
    DeviceAudioOutput output(graph, {}, options());
    output.start();
    MediaPlayer player;
    ASSERT_TRUE(startPlaying(player, graph, toneFile(440.0, 20.0)));
    EXPECT_EQ(output.activeDevice(), QStringLiteral("main_sink"));

    struct Step {
        QString chosen;
        QString playsOn;
    };
    const Step steps[] = {
        {QStringLiteral("studio"), QStringLiteral("studio")},
        {QStringLiteral("no_such_device"), QStringLiteral("main_sink")},
        {QString(), QStringLiteral("main_sink")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.chosen.toStdString());
        output.setDevice(step.chosen);
        EXPECT_EQ(output.device(), step.chosen);
        EXPECT_TRUE(waitUntil([&] { return output.activeDevice() == step.playsOn; })) << output.statusText().toStdString();
    }

    daemon.pactl({QStringLiteral("set-default-sink"), QStringLiteral("studio")});
    EXPECT_TRUE(waitUntil([&] { return output.activeDevice() == QStringLiteral("studio"); })) << output.statusText().toStdString();
    EXPECT_TRUE(keepsPlaying(player));
}

TEST_F(DeviceOutputOnServer, lostSinkMovesTheGraphToTheDefaultAndBackWithoutStoppingThePlayer)
{
    const PulseDaemon::Sink studio{QStringLiteral("studio"), QStringLiteral("Studio Desk")};
    int module = daemon.loadNullSink(studio);
    ASSERT_GE(module, 0);
    QStringList moves;
    bool reportedOnMainThread = true;
    DeviceAudioOutput output(graph, studio.name, options());
    QObject::connect(&output, &DeviceAudioOutput::activeDeviceChanged, [&](const QString& device) {
        moves << device;
        reportedOnMainThread = reportedOnMainThread && isMainThread();
    });
    output.start();
    MediaPlayer player;
    ASSERT_TRUE(startPlaying(player, graph, toneFile(440.0, 20.0)));
    EXPECT_EQ(output.activeDevice(), studio.name);

    daemon.unloadModule(module);
    ASSERT_TRUE(waitUntil([&] { return output.activeDevice() == QStringLiteral("main_sink"); })) << output.statusText().toStdString();
    EXPECT_TRUE(keepsPlaying(player));
    EXPECT_TRUE(output.statusText().contains(QStringLiteral("not available"))) << output.statusText().toStdString();

    module = daemon.loadNullSink(studio);
    ASSERT_TRUE(waitUntil([&] { return output.activeDevice() == studio.name; })) << output.statusText().toStdString();
    EXPECT_TRUE(keepsPlaying(player));
    EXPECT_EQ(moves, (QStringList{studio.name, QStringLiteral("main_sink"), studio.name}));
    EXPECT_TRUE(reportedOnMainThread);
    EXPECT_FALSE(output.isOnNullDevice());
}

TEST_F(DeviceOutputOnServer, withNoSinkLeftTheGraphPlaysOnTheNullDeviceUntilASinkAppears)
{
    DeviceAudioOutput output(graph, {}, options());
    output.start();
    MediaPlayer player;
    ASSERT_TRUE(startPlaying(player, graph, toneFile(440.0, 20.0)));
    EXPECT_EQ(output.activeDevice(), QStringLiteral("main_sink"));

    daemon.unloadModule(daemon.moduleOfSink(QStringLiteral("main_sink")));
    ASSERT_TRUE(waitUntil([&] { return output.isOnNullDevice(); }));
    EXPECT_TRUE(output.activeDevice().isEmpty());
    EXPECT_TRUE(output.statusText().contains(QStringLiteral("null device"))) << output.statusText().toStdString();
    EXPECT_TRUE(keepsPlaying(player));

    daemon.loadNullSink({QStringLiteral("spare"), QStringLiteral("Spare Output")});
    ASSERT_TRUE(waitUntil([&] { return output.activeDevice() == QStringLiteral("spare"); })) << output.statusText().toStdString();
    EXPECT_FALSE(output.isOnNullDevice());
    EXPECT_TRUE(keepsPlaying(player));
}

TEST_F(DeviceOutputOnServer, lostServerFallsBackToTheNullDeviceAndReturnsWhenItIsBack)
{
    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), options());
    AudioDevices::Options deviceOptions;
    deviceOptions.serverAddress = daemon.address();
    deviceOptions.reconnectSeconds = 0.2;
    AudioDevices devices(deviceOptions);
    output.start();
    MediaPlayer player;
    ASSERT_TRUE(startPlaying(player, graph, toneFile(440.0, 20.0)));
    ASSERT_TRUE(waitUntil([&] { return devices.outputDevice(QStringLiteral("main_sink")).has_value(); }));

    daemon.stop();
    ASSERT_TRUE(waitUntil([&] { return output.isOnNullDevice(); }));
    ASSERT_TRUE(waitUntil([&] { return devices.serverStatus() == AudioDevices::ServerStatus::unavailable; }));
    EXPECT_TRUE(devices.outputDevices().isEmpty());
    EXPECT_TRUE(keepsPlaying(player));

    ASSERT_TRUE(daemon.start(initialSinks())) << daemon.failure().toStdString();
    ASSERT_TRUE(waitUntil([&] { return output.activeDevice() == QStringLiteral("main_sink"); })) << output.statusText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return devices.outputDevice(QStringLiteral("main_sink")).has_value(); }));
    EXPECT_TRUE(keepsPlaying(player));
}

} // namespace
} // namespace kestovane::test
