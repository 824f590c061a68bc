// The log on a real sound-server device: a private pulseaudio daemon with a null sink, whose
// monitor records what the engine's graph played there; the time shown is the time heard.

#include "../platform/audio/FloatWavWriter.h"
#include "PlayoutTestItems.h"
#include "PulseDaemonFixture.h"

#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "playout/PlayoutEngine.h"

#include <atomic>
#include <cmath>

namespace kestovane::test {
namespace {

// The test tones are rendered at this rate, and captured frame counts are judged against it, so
// `kRate / 4` stands for a quarter of a second, or 12000 frames.
constexpr int kRate = 48000;

class DevicePlaybackTest : public PulseDaemonTest {
protected:
    // Renders a sine of peak 0.5 into the test's home folder and returns a row pointing at it. The
    // title doubles as the file name, so rows of one test need different titles. The duration text
    // has a fixed minute of 0: 10 seconds gives "0:10".
    PlayoutItem toneRow(const QString& title, double frequency, int seconds = 1)
    {
        const QString path = home.file(title + ".wav");
        EXPECT_TRUE(writeFloatWav(path, kRate, generateFrames(seconds * kRate, [frequency](std::int64_t n, int) {
            return float(0.5 * std::sin(2 * M_PI * frequency * double(n) / kRate));
        })));
        PlayoutItem row = songRow(title);
        row.url = QUrl::fromLocalFile(path);
        row.duration = QStringLiteral("0:%1").arg(seconds, 2, 10, QLatin1Char('0'));
        return row;
    }
};

TEST_F(DevicePlaybackTest, AThreeRowLogPlaysThroughOnTheDeviceAndTheMonitorHearsIt)
{
    AudioCaptureStream::Options captureOptions;
    captureOptions.serverAddress = daemon.address();
    AudioCaptureStream capture(captureOptions);
    // The capture callback adds to these counters while the test polls them, hence the atomics.
    std::atomic<std::int64_t> loudFrames{0};
    std::atomic<std::int64_t> capturedFrames{0};
    ASSERT_TRUE(capture.start(QStringLiteral("main_sink.monitor"), [&](const AudioCaptureStream::Block& block) {
        capturedFrames += block.frames;
        for (int i = 0; i < block.frames; ++i) {
            // Only the first channel of each frame is looked at, so a frame counts once however
            // many channels there are. A sine of peak 0.5 is beyond 0.1 for about 87% of its time.
            loudFrames += std::abs(block.samples[i * block.channels]) > 0.1f ? 1 : 0;
        }
    })) << capture.errorText().toStdString();

    PlayoutEngine engine;
    engine.persistence().setLogWriter([](const QList<PlayoutItem>&) {});
    DeviceAudioOutput::Options options;
    options.serverAddress = daemon.address();
    DeviceAudioOutput output(engine.audioGraph(), QStringLiteral("main_sink"), options);
    output.start();
    // Playing before the output is on the sink and the capture delivers blocks would lose the
    // start of the first tone from the count.
    ASSERT_TRUE(waitUntil([&] { return output.activeDevice() == QStringLiteral("main_sink") && !output.isOnNullDevice()
                                    && capturedFrames.load() > 0; }));
    engine.appendItems({toneRow("first", 440), toneRow("second", 550), toneRow("third", 660)});
    engine.play();

    ASSERT_TRUE(waitUntil([&] { return loudFrames.load() >= kRate / 4; })) << "the monitor heard nothing";
    ASSERT_TRUE(waitUntil([&] { return engine.currentIndex() == 1; }, 4.0));

    ASSERT_TRUE(waitUntil([&] { return !engine.isPlaying(); }, 6.0)) << "the log did not play through";
    EXPECT_EQ(engine.playHistory().size(), 3);
    // Three seconds of tone at full level give about 125000 loud frames, so the bound of 96000
    // leaves room for quiet samples and some loss. It is polled because the last blocks can arrive
    // after the engine has stopped.
    EXPECT_TRUE(waitUntil([&] { return loudFrames.load() > kRate * 2; }, 2.0))
        << "most of the three seconds reached the device: " << loudFrames.load();
    // The callback refers to the counters, which are destroyed before `capture`, so capturing ends
    // here while they still exist.
    capture.stop();
    output.stop();
}

TEST_F(DevicePlaybackTest, ThePlaybackTimeShownIsWhatIsHeardBehindWhatTheDeckRendered)
{
    PlayoutEngine engine;
    engine.persistence().setLogWriter([](const QList<PlayoutItem>&) {});
    DeviceAudioOutput::Options options;
    options.serverAddress = daemon.address();
    DeviceAudioOutput output(engine.audioGraph(), QStringLiteral("main_sink"), options);
    output.start();
    PlayoutItem row = toneRow("long", 440, 10);
    engine.appendItems({row});
    engine.play();
    MediaPlayer* deck = engine.deckA();
    ASSERT_TRUE(waitUntil([&] { return deck->currentTime() > 0.6; }));

    // The engine's clock tick publishes the deck's audible time: behind the render position by the
    // output's latency (the program output renders a few hundred milliseconds ahead).
    ASSERT_TRUE(waitUntil([&] { return engine.currentPlaybackTime() > 0.1; }));
    const double latency = double(output.latencyFrames()) / kRate;
    EXPECT_GT(latency, DeviceAudioOutput::kProgramBufferSeconds / 2);
    // Half the latency is left as slack, since the two times are read at different moments. With a
    // latency of 0.3 s and the deck at 0.9 s, the time shown must be below 0.75 s.
    EXPECT_LT(engine.currentPlaybackTime(), deck->currentTime() - latency / 2);
    engine.stop();
    output.stop();
}

} // namespace
} // namespace kestovane::test
