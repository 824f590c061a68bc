// The hotspot wall on a private pulseaudio daemon with two null sinks: a pad sounds on the
// server's default sink while the log plays on the program sink, and the program mix that feeds
// the stream and the recorder never carries it.

#include "../platform/audio/FloatWavWriter.h"
#include "MonitorListener.h"
#include "PulseDaemonFixture.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/ProgramOutput.h"
#include "streaming/BroadcastService.h"
#include "streaming/ProgramOutputCaptureSink.h"
#include "studio/HotspotManager.h"
#include "studio/OnAirSafetyCenter.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace kestovane::test {
namespace {

// Two tests run real audio through a private PulseAudio daemon. In the first, a deck plays a 1000
// Hz log to one sink while a hotspot pad plays 440 Hz to the default sink; listeners on both sinks
// show that each is heard, and a frequency meter attached to the broadcast service shows which
// tones the program mix carries. The second stops the daemon under a running output and follows
// what the safety centre then reports. The pitches have to differ, because the meter tells log and
// pad apart by frequency alone.
constexpr int kRate = 48000;

// Sums the energy of two frequencies in the program mix handed to the stream's sinks.
class ToneEnergySink : public ProgramOutputCaptureSink {
public:
    // Measures the first channel only. A buffer without float data is skipped and not counted as a
    // block. The lock lets the test read the sums while blocks are still arriving.
    void receiveProgramOutputBuffer(const PcmBuffer& buffer) override
    {
        const float* const* channels = buffer.floatChannelData();
        if (!channels) {
            return;
        }
        std::lock_guard lock(m_mutex);
        m_pad += goertzel(channels[0], buffer, 440.0);
        m_log += goertzel(channels[0], buffer, 1000.0);
        m_blocks += 1;
    }
    double padEnergy() const { std::lock_guard lock(m_mutex); return m_pad; }
    double logEnergy() const { std::lock_guard lock(m_mutex); return m_log; }
    int blocks() const { std::lock_guard lock(m_mutex); return m_blocks; }

private:
    // Goertzel filter: a two-value recurrence gives the power at one frequency without a full
    // transform. Dividing by the squared frame count makes blocks of different lengths comparable:
    // a sine of amplitude 0.5 gives about 0.5 * 0.5 / 4 = 0.0625 per block.
    static double goertzel(const float* samples, const PcmBuffer& buffer, double frequency)
    {
        const int frames = int(buffer.frameLength());
        const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / buffer.format().sampleRate);
        double previous = 0, beforePrevious = 0;
        for (int i = 0; i < frames; ++i) {
            // Neighbouring samples of one channel lie stride() apart, so interleaved buffers are
            // read correctly too.
            const double current = samples[std::size_t(i) * buffer.stride()] + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        // An empty buffer adds nothing instead of dividing by zero.
        return frames > 0 ? power / double(frames) / double(frames) : 0.0;
    }

    mutable std::mutex m_mutex;
    double m_pad = 0;
    double m_log = 0;
    int m_blocks = 0;
};

class HotspotDeviceTest : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("program_sink"), QStringLiteral("Program Output")}, {QStringLiteral("pad_sink"), QStringLiteral("Studio Speakers")}};
    }

    // Twenty seconds outlast each single wait of 8 s below. The generator ignores the channel
    // argument, so the channels are identical and measuring the first one is enough.
    QString toneFile(const QString& name, double frequency)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(writeFloatWav(path, kRate, generateFrames(std::int64_t(20 * kRate), [frequency](std::int64_t n, int) {
            return float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(n) / kRate));
        })));
        return path;
    }
};

TEST_F(HotspotDeviceTest, APadSoundsOnTheDefaultSinkOverTheLogAndStaysOutOfTheProgramMix)
{
    // Set before the wall exists: the wall gets no device name, so it has to find this sink as the
    // server's default.
    daemon.pactl({QStringLiteral("set-default-sink"), QStringLiteral("pad_sink")});
    MonitorListener padMonitor(daemon.address(), QStringLiteral("pad_sink"));
    MonitorListener programMonitor(daemon.address(), QStringLiteral("program_sink"));
    ASSERT_TRUE(padMonitor.started() && programMonitor.started());

    UserDefaults defaults(home.file(QStringLiteral("config/preferences.json")));
    AudioSettings settings(defaults);
    PlayoutEngine engine;
    DeviceAudioOutput::Options programOptions;
    programOptions.serverAddress = daemon.address();
    DeviceAudioOutput engineOutput(engine.audioGraph(), QStringLiteral("program_sink"), programOptions);
    engineOutput.start();
    MicrophoneService microphone;
    BroadcastService broadcast;
    broadcast.configure(&engine, &microphone, &settings);
    const auto mixSink = std::make_shared<ToneEnergySink>();
    // The test keeps its own shared pointer, so it can read the sums while the service feeds the
    // sink.
    broadcast.addProgramOutputSink(mixSink);

    engine.deckA()->replaceCurrentItem(toneFile(QStringLiteral("log.wav"), 1000.0));
    ASSERT_TRUE(waitUntil([&] { return engine.deckA()->status() == MediaPlayer::Status::readyToPlay; }));
    engine.programOutput().installProgramAudioTaps();
    engine.deckA()->play();
    // A quarter of a second of log, 12000 frames, must be heard before the pad starts, so that the
    // pad really plays over it.
    ASSERT_TRUE(waitUntil([&] { return programMonitor.soundFrames() > kRate / 4; }, 8.0)) << "the log is not heard";

    HotspotManager::Options options;
    options.serverAddress = daemon.address();
    options.defaults = &defaults;
    HotspotManager wall(options);
    // The unchecked cast holds because these options set no makeOutput, which could supply another
    // kind of output.
    ASSERT_EQ(static_cast<DeviceAudioOutput*>(wall.output())->activeDevice(), QStringLiteral("pad_sink"));
    HotspotSlot pad = wall.padSlots().at(0);
    pad.url = QUrl::fromLocalFile(toneFile(QStringLiteral("pad.wav"), 440.0));
    wall.updateSlot(pad);
    // The sums have been growing since the log started, so only the rise from here on shows that
    // the mix ran while the pad sounded. At about 0.0625 per block, a rise of 1.0 takes some 16
    // blocks.
    const double logBefore = mixSink->logEnergy();
    wall.play(wall.padSlots().at(0));

    ASSERT_TRUE(waitUntil([&] { return padMonitor.soundFrames() > kRate / 2; }, 8.0)) << "the pad is not heard";
    EXPECT_TRUE(wall.isPlaying(pad.id));
    ASSERT_TRUE(waitUntil([&] { return mixSink->logEnergy() > logBefore + 1.0; }, 8.0)) << "the program mix did not run";
    // A ratio of powers: 1e-4 is one hundredth in amplitude. A pad mixed in at the log's level
    // would bring the two sums to the same order.
    EXPECT_LT(mixSink->padEnergy(), mixSink->logEnergy() * 1e-4) << "the pad reached the program mix";
    broadcast.removeProgramOutputSink(mixSink);
}

// The safety centre asks the program output whether a device takes the program: with the sound
// server gone the program plays on the null device, and the centre says so with the reason.
TEST_F(PulseDaemonTest, WithTheSoundServerGoneTheProgramOutputReportsNoDeviceWithTheReason)
{
    PlayoutEngine engine;
    DeviceAudioOutput::Options options;
    options.serverAddress = daemon.address();
    options.reconnectSeconds = 3600;
    DeviceAudioOutput output(engine.audioGraph(), QString(), options);
    output.start();
    // The output must start on a real device, or the change to the null device below would prove
    // nothing.
    ASSERT_FALSE(output.isOnNullDevice()) << output.statusText().toStdString();
    EXPECT_EQ(OnAirSafetyCenter::programDeviceProblem(engine), std::nullopt);

    daemon.stop();
    // The output notices the loss in its own time, so the test waits for it before asking for the
    // reason.
    ASSERT_TRUE(waitUntil([&] { return output.isOnNullDevice(); }));
    const std::optional<QString> problem = OnAirSafetyCenter::programDeviceProblem(engine);
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->contains(QStringLiteral("sound server"))) << problem->toStdString();

    output.stop();
    // The server is still gone here, yet a stopped output reports its own state first.
    EXPECT_EQ(OnAirSafetyCenter::programDeviceProblem(engine), QStringLiteral("The output is stopped"));
}

} // namespace
} // namespace kestovane::test
