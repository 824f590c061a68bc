// The on-air monitor on a real sound-server device: a private pulseaudio daemon with two null
// sinks, whose monitors record what the program mix played there. The playout engine renders on
// the null device, so whatever the sinks hear came through the mix.

#include "../platform/audio/FloatWavWriter.h"
#include "MonitorListener.h"
#include "OnAirMonitorRig.h"
#include "PulseDaemonFixture.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/ProgramOutput.h"
#include "streaming/BroadcastService.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>
#include <algorithm>

namespace kestovane::test {
namespace {

constexpr int kRate = 48000;

class OnAirMonitorDeviceTest : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("main_sink"), QStringLiteral("Main Output")}, {QStringLiteral("studio_sink"), QStringLiteral("Studio Output")}};
    }

    void SetUp() override
    {
        PulseDaemonTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        std::unique_ptr<AudioOutput> local;
        if (localOnMainSink()) {
            DeviceAudioOutput::Options options;
            options.serverAddress = daemon.address();
            options.streamName = QStringLiteral("Program");
            local = std::make_unique<DeviceAudioOutput>(engine.audioGraph(), QStringLiteral("main_sink"), options);
        }
        rig.start(daemon.address(), std::move(local));
    }
    // Whether the engine plays on main_sink as the application's program output does (else on
    // the null device, so that the sinks hear only the mix).
    virtual bool localOnMainSink() const { return false; }

    void playTone()
    {
        playOnDeckA(20.0, [](std::int64_t n) { return float(0.5 * std::sin(2 * std::numbers::pi * 440.0 * double(n) / kRate)); });
    }
    void playOnDeckA(double seconds, float (*sampleAt)(std::int64_t frame))
    {
        const QString path = home.file(QStringLiteral("program.wav"));
        ASSERT_TRUE(writeFloatWav(path, kRate, generateFrames(std::int64_t(seconds * kRate), [sampleAt](std::int64_t n, int) {
            return sampleAt(n);
        })));
        engine.deckA()->replaceCurrentItem(path);
        ASSERT_TRUE(waitUntil([&] { return engine.deckA()->status() == MediaPlayer::Status::readyToPlay; }));
        engine.programOutput().installProgramAudioTaps();
        engine.deckA()->play();
    }

    OnAirMonitorRig rig{home};
    AudioSettings& settings = rig.settings;
    PlayoutEngine& engine = rig.engine;
    BroadcastService& service = rig.service;
};

TEST_F(OnAirMonitorDeviceTest, HearOnAirPlaysTheMixOnTheProgramDeviceAndFollowsIt)
{
    MonitorListener mainMonitor(daemon.address(), QStringLiteral("main_sink"));
    MonitorListener studioMonitor(daemon.address(), QStringLiteral("studio_sink"));
    ASSERT_TRUE(mainMonitor.started() && studioMonitor.started());
    settings.setMainDeviceUID(QStringLiteral("main_sink"));
    settings.setMainVolume(90);
    playTone();

    settings.setConfidenceSolo(true);
    ASSERT_TRUE(waitUntil([&] { return service.isOnAirMonitorPlaying(); })) << service.statusText().toStdString();
    EXPECT_EQ(engine.deckA()->volume(), 0.0f) << "the players are silent while the monitor plays";
    ASSERT_TRUE(waitUntil([&] { return mainMonitor.soundFrames() >= kRate / 4; }, 8.0)) << "the program device heard nothing";
    EXPECT_EQ(service.activeOutputDeviceUID(), QStringLiteral("main_sink"));

    settings.setMainDeviceUID(QStringLiteral("studio_sink"));
    ASSERT_TRUE(waitUntil([&] { return studioMonitor.soundFrames() >= kRate / 4; }, 8.0)) << "the monitor did not follow";
    EXPECT_EQ(service.activeOutputDeviceUID(), QStringLiteral("studio_sink"));
    const auto* device = dynamic_cast<const DeviceAudioOutput*>(service.mixOutput());
    ASSERT_NE(device, nullptr);
    const auto rendered = device->graph()->currentFrame();
    service.applyOutputDevice(QStringLiteral("studio_sink"));
    EXPECT_TRUE(device->isRunning()) << "the same id again changes nothing";
    ASSERT_TRUE(waitUntil([&] { return device->graph()->currentFrame() > rendered + kRate / 10; }));

    settings.setConfidenceSolo(false);
    EXPECT_FALSE(service.isOnAirMonitorPlaying());
    EXPECT_FALSE(settings.mainMuted()) << "the snapshot came back";
    EXPECT_FLOAT_EQ(engine.deckA()->volume(), 0.9f) << "the players are heard again at once";
    EXPECT_TRUE(waitUntil([&] { return service.monitorVolume() == 0.0f; })) << "the monitor fades out after the hand-back";
}

// The engine plays on the same device as the monitor, each with the program output's buffers.
class HearOnAirHandOverTest : public OnAirMonitorDeviceTest {
protected:
    bool localOnMainSink() const override { return true; }
};

// A capture at the test's rate on the private server, for main_sink's monitor.
std::unique_ptr<AudioCaptureStream> mainSinkCapture(const QString& address)
{
    AudioCaptureStream::Options options;
    options.serverAddress = address;
    options.sampleRate = kRate;
    return std::make_unique<AudioCaptureStream>(options);
}

// What main_sink played from the moment it is armed: its longest stretch without the tone, and the
// largest jump from one sample to the next, the mark of a cut.
class HandOverListener {
public:
    explicit HandOverListener(const QString& address)
    {
        m_capture = mainSinkCapture(address);
        m_started = m_capture->start(QStringLiteral("main_sink.monitor"), [this](const AudioCaptureStream::Block& block) {
            // A capture that fell behind lost audio between its blocks: no step is judged across it.
            const bool continuous = std::abs(block.timestamp - m_nextTimestamp) < 0.003;
            if (!continuous && m_nextTimestamp > 0) {
                m_captureSkips.fetch_add(1, std::memory_order_relaxed);
            }
            m_nextTimestamp = block.timestamp + double(block.frames) / block.sampleRate;
            const bool armed = m_armed.load(std::memory_order_relaxed);
            if (m_resetAsked.exchange(false, std::memory_order_relaxed)) {
                m_longestRun = 0;
                m_largestStep = 0.0f;
            }
            for (int frame = 0; frame < block.frames; ++frame) {
                const float sample = block.samples[frame * block.channels];
                m_run = std::abs(sample) < 0.02f ? m_run + 1 : 0;
                if (frame == 0 && !continuous) {
                    m_previous = sample;
                }
                if (armed) {
                    m_longestRun = std::max(m_longestRun, m_run);
                    m_largestStep = std::max(m_largestStep, std::abs(sample - m_previous));
                }
                m_previous = sample;
            }
            m_longest.store(m_longestRun, std::memory_order_relaxed);
            m_step.store(m_largestStep, std::memory_order_relaxed);
            m_frames.fetch_add(block.frames, std::memory_order_relaxed);
        });
    }
    bool started() const { return m_started; }
    // From the capture's next block on, afresh; until disarmed.
    void arm()
    {
        m_resetAsked.store(true);
        m_armed.store(true);
    }
    void disarm() { m_armed.store(false); }
    double longestGapSeconds() const { return double(m_longest.load()) / kRate; }
    float largestStep() const { return m_step.load(); }
    std::int64_t frames() const { return m_frames.load(); }
    // How often the capture lost audio between its blocks.
    std::int64_t captureSkips() const { return m_captureSkips.load(); }

private:
    std::unique_ptr<AudioCaptureStream> m_capture;
    // Capture thread only.
    double m_nextTimestamp = 0.0;
    std::int64_t m_run = 0;
    std::int64_t m_longestRun = 0;
    float m_largestStep = 0.0f;
    float m_previous = 0.0f;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_resetAsked{false};
    std::atomic<std::int64_t> m_longest{0};
    std::atomic<float> m_step{0.0f};
    std::atomic<std::int64_t> m_frames{0};
    std::atomic<std::int64_t> m_captureSkips{0};
    bool m_started = false;
};

// Hear On-Air from the toolbar's pill (the confidence solo) and from the Broadcasting page's box.
struct HearOnAirSwitch {
    const char* name;
    void (*set)(AudioSettings&, bool on);
    friend void PrintTo(const HearOnAirSwitch& row, std::ostream* out) { *out << row.name; }
};

class HearOnAirSwitchingTest : public HearOnAirHandOverTest, public ::testing::WithParamInterface<HearOnAirSwitch> {};

// Switched on and off over and over under a steady sine, the program device never falls silent
// and never jumps while the program changes paths: the two paths cross-fade, each timed by its own output's latency. A cut of a
// path still sounding jumps by up to the tone's level, ten times the sine's own steepest step;
// both paths heard at once are at most twice as steep. A round in which either output counted a
// dropout of its own, or the recording lost audio (a machine too busy to keep the streams fed),
// tells nothing of the hand-over and is left out; at least one round each way must be free of them.
TEST_P(HearOnAirSwitchingTest, SwitchingHearOnAirOnAndOffLeavesNoGapAndNoStepOnTheProgramDevice)
{
    HandOverListener listener(daemon.address());
    ASSERT_TRUE(listener.started());
    settings.setMainDeviceUID(QStringLiteral("main_sink"));
    settings.setMainVolume(80);
    settings.setOnAirMonitorVolume(80);
    playTone();
    const auto waitHeard = [&](double seconds) {
        const std::int64_t until = listener.frames() + std::int64_t(seconds * kRate);
        return waitUntil([&] { return listener.frames() >= until; }, seconds + 8.0);
    };
    ASSERT_TRUE(waitHeard(1.0));
    const float steadyStep = float(0.5 * 0.8 * 2 * std::numbers::pi * 440.0 / kRate);
    const auto* local = dynamic_cast<const DeviceAudioOutput*>(rig.engineOutput.get());
    ASSERT_NE(local, nullptr);
    // Both outputs' dropouts so far; the monitor's read while it is there.
    std::int64_t monitorDropouts = 0;
    const auto monitor = [&] {
        const auto* device = dynamic_cast<const DeviceAudioOutput*>(service.mixOutput());
        if (device) {
            monitorDropouts = device->underruns().serverUnderflows + device->underruns().ringDryRuns;
        }
        return device;
    };
    const auto dropouts = [&] {
        return local->underruns().serverUnderflows + local->underruns().ringDryRuns + monitorDropouts + listener.captureSkips();
    };

    int cleanRounds[2] = {0, 0};
    for (int round = 0; round < 5; ++round) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << (on ? "switched on, round " : "switched off, round ") << round + 1);
            monitor();
            const std::int64_t before = dropouts();
            listener.arm();
            GetParam().set(settings, on);
            ASSERT_TRUE(waitUntil([&] { return service.isOnAirMonitorPlaying() == on; }));
            ASSERT_TRUE(waitUntil([&] { return (monitor() != nullptr) == on; })) << "the monitor output went after the hand-back";
            // The fades are done; what they sent is heard within the outputs' latencies.
            ASSERT_TRUE(waitHeard(0.2));
            listener.disarm();
            monitor();
            ASSERT_TRUE(waitHeard(0.4));
            if (dropouts() != before) {
                continue;
            }
            ++cleanRounds[on];
            // A sine at its level dips below the floor for a few frames at each crossing; a gap is longer.
            EXPECT_LT(listener.longestGapSeconds(), 0.005) << "the program dropped out for " << listener.longestGapSeconds() << " s";
            EXPECT_LT(listener.largestStep(), 2.5f * steadyStep) << "a step of " << listener.largestStep() / steadyStep
                                                                   << " times the sine's steepest";
        }
        monitorDropouts = 0; // the next monitor output counts afresh
    }
    EXPECT_GT(cleanRounds[true], 0) << "every switch on came with a dropout";
    EXPECT_GT(cleanRounds[false], 0) << "every switch off came with a dropout";
}

// What main_sink played, sample by sample (the left channel), from the listener's start.
class HeardSamples {
public:
    explicit HeardSamples(const QString& address)
    {
        m_capture = mainSinkCapture(address);
        m_started = m_capture->start(QStringLiteral("main_sink.monitor"), [this](const AudioCaptureStream::Block& block) {
            std::lock_guard guard(m_lock);
            for (int frame = 0; frame < block.frames; ++frame) {
                m_samples.push_back(block.samples[frame * block.channels]);
            }
        });
    }
    bool started() const { return m_started; }
    std::int64_t size() const
    {
        std::lock_guard guard(m_lock);
        return std::int64_t(m_samples.size());
    }
    // The mean of the `count` samples that end at `end`.
    double meanBefore(std::int64_t end, std::int64_t count) const
    {
        std::lock_guard guard(m_lock);
        double sum = 0.0;
        for (std::int64_t i = end - count; i < end; ++i) {
            sum += m_samples[std::size_t(i)];
        }
        return sum / double(count);
    }

private:
    std::unique_ptr<AudioCaptureStream> m_capture;
    mutable std::mutex m_lock;
    std::vector<float> m_samples;
    bool m_started = false;
};

// Under a slow ramp the level heard tells which moment of the program is heard. Switched on, the
// program is heard again from the mix, which runs a fixed latency behind the players; switched off,
// that much of it is skipped. The jump is that latency at every switch, whatever the queues held,
// not more at one switch than at the next.
TEST_F(HearOnAirHandOverTest, TheJumpAtEverySwitchIsTheMixsLatency)
{
    HeardSamples heard(daemon.address());
    ASSERT_TRUE(heard.started());
    settings.setMainDeviceUID(QStringLiteral("main_sink"));
    settings.setMainVolume(80);
    settings.setOnAirMonitorVolume(80);
    constexpr double kRampSeconds = 120.0;
    constexpr double kRampFrom = 0.05;
    constexpr double kRampTo = 0.65;
    playOnDeckA(kRampSeconds, [](std::int64_t n) { return float(kRampFrom + (kRampTo - kRampFrom) * double(n) / (kRampSeconds * kRate)); });
    // The program's position, in seconds, from the level heard at 80 %.
    const auto position = [&](double level) { return (level / 0.8 - kRampFrom) / (kRampTo - kRampFrom) * kRampSeconds; };
    const auto waitHeard = [&](double seconds) {
        const std::int64_t until = heard.size() + std::int64_t(seconds * kRate);
        return waitUntil([&] { return heard.size() >= until; }, seconds + 8.0);
    };
    ASSERT_TRUE(waitHeard(1.0));
    const auto* local = dynamic_cast<const DeviceAudioOutput*>(rig.engineOutput.get());
    ASSERT_NE(local, nullptr);
    const std::int64_t window = kRate / 100;
    // What either path lost so far: the local output's and the monitor's dropouts, the mix's holes.
    const auto lostSoFar = [&] {
        const auto* monitor = dynamic_cast<const DeviceAudioOutput*>(service.mixOutput());
        const std::int64_t monitorLost = monitor ? monitor->underruns().serverUnderflows + monitor->underruns().ringDryRuns : 0;
        return local->underruns().serverUnderflows + local->underruns().ringDryRuns + monitorLost + service.mixHoleFrames();
    };

    std::vector<double> jumps[2];
    for (int round = 0; round < 5; ++round) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << (on ? "switched on, round " : "switched off, round ") << round + 1);
            const std::int64_t lost = lostSoFar();
            const std::int64_t before = heard.size();
            settings.setOnAirMonitorEnabled(on);
            ASSERT_TRUE(waitUntil([&] { return service.isOnAirMonitorPlaying() == on; }));
            ASSERT_TRUE(waitUntil([&] { return (service.mixOutput() && dynamic_cast<const DeviceAudioOutput*>(service.mixOutput())) == on; }));
            ASSERT_TRUE(waitHeard(0.6));
            const std::int64_t after = heard.size();
            if (lostSoFar() != lost) {
                continue; // a queue that ran dry on the way moved one path, not the hand-over
            }
            const double played = position(heard.meanBefore(after, window)) - position(heard.meanBefore(before, window));
            jumps[on].push_back(played - double(after - before) / kRate);
        }
    }
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        ASSERT_GE(jumps[on].size(), 2U) << "too few switches without a dropout to compare";
        const auto [least, most] = std::minmax_element(jumps[on].begin(), jumps[on].end());
        // Each switch on starts the monitor's stream afresh, which lands within a block or two.
        EXPECT_LT(*most - *least, 0.05) << "the jump ranged from " << *least << " to " << *most << " s";
        EXPECT_TRUE(on ? *most < 0.0 : *least > 0.0) << "switched on the mix is heard behind the players";
    }
}

INSTANTIATE_TEST_SUITE_P(FromThePillAndTheBox, HearOnAirSwitchingTest,
    ::testing::Values(HearOnAirSwitch{"pill", [](AudioSettings& settings, bool on) { settings.setConfidenceSolo(on); }},
        HearOnAirSwitch{"box", [](AudioSettings& settings, bool on) { settings.setOnAirMonitorEnabled(on); }}),
    [](const ::testing::TestParamInfo<HearOnAirSwitch>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestovane::test
