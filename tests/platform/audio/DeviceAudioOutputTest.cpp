// A graph on a sound-server device: what it plays reaches the device, and it keeps playing when
// its device or the whole server goes away, moving back when they return; the render thread runs
// ahead of the server, which never waits for it, and the times shown follow what is heard. Runs
// against a private pulseaudio daemon with null sinks.

#include "AudioTestSupport.h"
#include "BusyCores.h"
#include "FloatWavWriter.h"
#include "PulseDaemonFixture.h"

#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/PulseConnection.h"
#include "platform/audio/RealTimePriority.h"
#include "platform/audio/SourceNode.h"
#include "platform/foundation/SerialQueue.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace kestovane::test {
namespace {

constexpr int kDeviceOutputRate = 48000;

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
                const bool sound = std::abs(block.samples[2 * i]) > 0.05f;
                if (sound && m_soundFrames == 0) {
                    m_onsetTime = block.timestamp + double(i) / block.sampleRate;
                }
                m_soundFrames += sound ? 1 : 0;
            }
        };
    }
    std::int64_t soundFrames() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_soundFrames;
    }
    // When the first sound was heard, on AudioCaptureStream::monotonicSeconds()'s time line.
    double onsetTime() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_onsetTime;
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
    double m_onsetTime = 0.0;
    bool m_gapless = true;
    bool m_ordered = true;
};

class DeviceOutputOnServer : public PulseDaemonTest {
protected:
    QString toneFile(double frequency, double seconds)
    {
        const QString path = home.file(QStringLiteral("tone-%1.wav").arg(frequency));
        EXPECT_TRUE(writeFloatWav(path, kDeviceOutputRate, generateFrames(std::llround(seconds * kDeviceOutputRate), [frequency](std::int64_t n, int) {
            return float(0.5 * std::sin(2 * M_PI * frequency * double(n) / kDeviceOutputRate));
        })));
        return path;
    }
    // An output that keeps most of its buffer at the server, where a stall of the whole machine
    // cannot drain it.
    DeviceAudioOutput::Options longServerBuffer() const
    {
        DeviceAudioOutput::Options longBuffer = options();
        longBuffer.bufferSeconds = 0.1;
        longBuffer.serverBufferSeconds = 0.6;
        return longBuffer;
    }
    // Options whose real-time scheduling is asked of `priority`.
    DeviceAudioOutput::Options optionsAsking(std::shared_ptr<RealTimePriority> priority) const
    {
        DeviceAudioOutput::Options asking = options();
        asking.realTimePriority = std::move(priority);
        return asking;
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
    // Loads `player` on the graph with a song of `frames` frames at a steady 0.5 (each frame exact on
    // a monitor), and waits until it is ready to play.
    bool loadLevelSong(MediaPlayer& player, std::int64_t frames)
    {
        const QString file = home.file(QStringLiteral("level.wav"));
        if (!writeFloatWav(file, kDeviceOutputRate, generateFrames(frames, [](std::int64_t, int) { return 0.5f; }))) {
            return false;
        }
        player.setOutput(&graph);
        player.replaceCurrentItem(file);
        return waitUntil([&] { return player.status() == MediaPlayer::Status::readyToPlay; });
    }
    // The player is still playing and its time line moves on.
    bool keepsPlaying(const MediaPlayer& player)
    {
        const double from = player.currentTime();
        return player.rate() == 1.0 && waitUntil([&] { return player.currentTime() > from + 0.2; });
    }

    // A recorder on a sink's monitor, started.
    std::unique_ptr<AudioCaptureStream> record(const QString& sink, Recorder& recorder)
    {
        AudioCaptureStream::Options captureOptions;
        captureOptions.serverAddress = daemon.address();
        auto capture = std::make_unique<AudioCaptureStream>(captureOptions);
        EXPECT_TRUE(capture->start(sink + QStringLiteral(".monitor"), recorder.handler())) << capture->errorText().toStdString();
        return capture;
    }

    AudioGraph graph{kDeviceOutputRate};
};

// Refuses real-time scheduling, as a system without the kit and without the right to SCHED_FIFO does.
class RefusedPriority : public RealTimePriority {
public:
    RefusedPriority()
    {
        setDiagnosticSink([this](const QString& line) { lines << line; });
    }
    QStringList lines;

protected:
    std::optional<QString> askRealtimeKit(pid_t, int) override { return QStringLiteral("no system bus"); }
    std::optional<QString> askFifo(pid_t, int) override { return QStringLiteral("Operation not permitted"); }
};

// Grants every thread real-time scheduling through the kit and remembers which it was asked for
// (without changing any thread's scheduling).
class GrantingPriority : public RealTimePriority {
public:
    std::vector<pid_t> promoted;

protected:
    std::optional<QString> askRealtimeKit(pid_t thread, int) override
    {
        promoted.push_back(thread);
        return std::nullopt;
    }
    std::optional<QString> askFifo(pid_t, int) override { return QStringLiteral("not asked"); }
};

// A 440 Hz tone that the render thread renders, unless it is held: then the render thread waits
// inside the graph until it is let go (10 s at most).
class HeldTone {
public:
    explicit HeldTone(AudioGraph& graph)
        : m_node(graph.addSourceNode([this](float* interleaved, int frames) { fill(interleaved, frames); }, kDeviceOutputRate))
    {
        graph.connectNode(m_node);
    }
    void hold() { m_held.store(true); }
    void release() { m_held.store(false); }
    // The tone keeps sounding, but its source tells the graph it rests while `resting` is set.
    void restWhile(const std::atomic<bool>& resting)
    {
        m_node->setRestsWhen([&resting] { return resting.load(); });
    }

private:
    void fill(float* interleaved, int frames)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_held.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < frames; ++i, ++m_frame) {
            interleaved[2 * i] = interleaved[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 440.0 * double(m_frame) / kDeviceOutputRate));
        }
    }

    SourceNode* m_node;
    std::atomic<bool> m_held{false};
    std::int64_t m_frame = 0;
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
    ASSERT_TRUE(waitUntil([&] { return recorder.soundFrames() >= kDeviceOutputRate; })) << "the tone did not reach the monitor";
    capture.stop();

    const std::vector<float> samples = recorder.samples();
    const StereoSignal signal{samples};
    const std::int64_t onset = signal.onset(0, 0.05f);
    ASSERT_GE(onset, 0);
    // On a machine whose every core is busy the server may play a moment of silence when the
    // render thread is late; the tone is measured where nothing cut it.
    const auto [from, to] = signal.longestUnbrokenStretch(0, onset + kDeviceOutputRate / 20, signal.frames(), 0.05f,
        kDeviceOutputRate / 500);
    ASSERT_GT(to - from, kDeviceOutputRate * 2 / 5);
    EXPECT_NEAR(signal.frequency(0, from, to, kDeviceOutputRate), 997.0, 1.0);
    EXPECT_NEAR(signal.frequency(1, from, to, kDeviceOutputRate), 997.0, 1.0);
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

TEST_F(DeviceOutputOnServer, aStalledRenderThreadNeverHoldsUpTheServerOrTheConnectionAndItsRingRecovers)
{
    ASSERT_GE(daemon.loadNullSink({QStringLiteral("studio"), QStringLiteral("Studio Desk")}), 0);
    Recorder recorder;
    const auto capture = record(QStringLiteral("studio"), recorder);
    HeldTone tone(graph);
    DeviceAudioOutput::Options shortRing = options();
    shortRing.bufferSeconds = 0.05;
    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), shortRing);
    output.start();
    ASSERT_EQ(output.activeDevice(), QStringLiteral("main_sink"));
    ASSERT_TRUE(waitUntil([&] { return graph.currentFrame() > kDeviceOutputRate / 2; }));

    // The render thread is stuck inside the graph: the server's callback keeps being served
    // (from a dry ring), and the connection still answers the main thread.
    tone.hold();
    // Once the server has played out the tone it held, it is fed the dry ring's silence only.
    const std::int64_t queued = graph.framesFor(shortRing.bufferSeconds + shortRing.serverBufferSeconds);
    ASSERT_TRUE(waitUntil([&] { return output.underruns().ringDryFrames > queued; })) << "the write callback stopped with the renderer";
    output.setDevice(QStringLiteral("studio"));
    EXPECT_TRUE(waitUntil([&] { return output.activeDevice() == QStringLiteral("studio"); })) << output.statusText().toStdString();
    EXPECT_EQ(recorder.soundFrames(), 0) << "a dry ring plays silence";

    tone.release();
    EXPECT_TRUE(waitUntil([&] { return recorder.soundFrames() > kDeviceOutputRate / 2; })) << "the tone came back by itself";
    EXPECT_GT(output.underruns().ringDryFrames, 0);
    EXPECT_EQ(output.underruns().missingDecodedData, 0);
}

TEST_F(DeviceOutputOnServer, aWholeMachineStallLongerThanTheRingIsRiddenOutOnTheServersBuffer)
{
    // After a stall the server asks at once for all it played meanwhile, more than the short ring
    // holds. It still holds plenty itself, so the ring's audio goes out and the rest follows at the
    // next request: no silence is played for the part the render thread had not yet caught up on.
    DeviceAudioOutput::Options shortRing = longServerBuffer();
    shortRing.bufferSeconds = 0.03;
    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), shortRing);
    output.start();
    MediaPlayer player;
    ASSERT_TRUE(startPlaying(player, graph, toneFile(440.0, 20.0)));
    ASSERT_TRUE(waitUntil([&] { return output.latencyFrames() > kDeviceOutputRate / 5; }));

    for (int stall = 0; stall < 3; ++stall) {
        daemon.pause();
        waitUntil([] { return false; }, 0.1);
        daemon.resume();
        waitUntil([] { return false; }, 0.4);
    }
    EXPECT_EQ(output.underruns().ringDryRuns, 0);
    EXPECT_EQ(output.underruns().missingDecodedData, 0);
    EXPECT_TRUE(keepsPlaying(player));
}

TEST_F(DeviceOutputOnServer, theTimeShownFollowsWhatIsHeardNotWhatIsRenderedAhead)
{
    Recorder recorder;
    const auto capture = record(QStringLiteral("main_sink"), recorder);
    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), options());
    output.start();
    // Two seconds of silence, then a tone: the monitor tells when the tone was heard. (The monitor's
    // capture times settle only a while after the sink mixed in the resumed stream.)
    const QString file = home.file(QStringLiteral("late-tone.wav"));
    ASSERT_TRUE(writeFloatWav(file, kDeviceOutputRate, generateFrames(3 * kDeviceOutputRate, [](std::int64_t n, int) {
        return n < 2 * kDeviceOutputRate ? 0.0f : float(0.5 * std::sin(2 * M_PI * 440.0 * double(n) / kDeviceOutputRate));
    })));
    MediaPlayer player;
    player.setOutput(&graph);
    player.replaceCurrentItem(file);
    ASSERT_TRUE(waitUntil([&] { return player.status() == MediaPlayer::Status::readyToPlay; }));

    struct Reading {
        double at;
        double audible;
        double rendered;
    };
    std::vector<Reading> readings;
    bool neverBeforeTheStart = true;
    player.play();
    ASSERT_TRUE(waitUntil([&] {
        const double audible = player.audibleTime();
        const double rendered = player.currentTime();
        readings.push_back({AudioCaptureStream::monotonicSeconds(), audible, rendered});
        neverBeforeTheStart = neverBeforeTheStart && audible >= 0.0 && audible <= rendered;
        return recorder.soundFrames() > kDeviceOutputRate / 10;
    }, 2 * kWaitSeconds));
    EXPECT_TRUE(neverBeforeTheStart);
    EXPECT_GT(output.latencyFrames(), 0);

    // What the player said at the moment the monitor heard the tone begin (item time 2.0).
    const double heardAt = recorder.onsetTime();
    const auto after = std::find_if(readings.begin(), readings.end(), [&](const Reading& r) { return r.at >= heardAt; });
    ASSERT_TRUE(after != readings.begin() && after != readings.end());
    const Reading& before = *(after - 1);
    const double share = (heardAt - before.at) / (after->at - before.at);
    const double audibleThen = before.audible + share * (after->audible - before.audible);
    const double renderedThen = before.rendered + share * (after->rendered - before.rendered);
    EXPECT_NEAR(audibleThen, 2.0, 0.1) << "rendered then: " << renderedThen;
    EXPECT_GT(renderedThen, 2.0 + DeviceAudioOutput::kProgramBufferSeconds) << "the render position runs ahead by the output's latency";
}

// At rest the stream is paused at the server while the graph's time line keeps the real pace; a
// play resumes it before its first frame: the song is heard whole, after nothing but silence, and
// the time shown follows what is heard. Its end rests the graph again.
TEST_F(DeviceOutputOnServer, atRestTheStreamPausesAndAPlayResumesItWithTheSongWhole)
{
    Recorder recorder;
    const auto capture = record(QStringLiteral("main_sink"), recorder);
    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), options());
    output.start();
    const std::int64_t songFrames = kDeviceOutputRate / 2;
    MediaPlayer player;
    ASSERT_TRUE(loadLevelSong(player, songFrames));

    ASSERT_TRUE(waitUntil([&] { return output.isPausedAtRest(); }));
    EXPECT_TRUE(daemon.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).contains(QStringLiteral("Corked: yes")));
    EXPECT_FALSE(graph.playedTimeline()->isGated()) << "nothing waits for a paused device";
    const std::int64_t pausedFrame = graph.currentFrame();
    const double pausedAt = AudioCaptureStream::monotonicSeconds();
    ASSERT_TRUE(waitUntil([&] { return AudioCaptureStream::monotonicSeconds() > pausedAt + 0.5; }));
    const double renderedSeconds = graph.secondsFor(graph.currentFrame() - pausedFrame);
    EXPECT_NEAR(renderedSeconds, AudioCaptureStream::monotonicSeconds() - pausedAt, 0.15) << "the time line keeps the real pace";

    struct Reading {
        double at;
        double audible;
    };
    std::vector<Reading> readings;
    player.play();
    EXPECT_FALSE(output.isPausedAtRest());
    EXPECT_TRUE(graph.playedTimeline()->isGated());
    ASSERT_TRUE(waitUntil([&] {
        readings.push_back({AudioCaptureStream::monotonicSeconds(), player.audibleTime()});
        return recorder.soundFrames() >= songFrames;
    })) << recorder.soundFrames();
    ASSERT_TRUE(waitUntil([&] { return output.isPausedAtRest(); })) << "the song's end rests the graph again";
    EXPECT_EQ(recorder.soundFrames(), songFrames);

    const std::vector<float> samples = recorder.samples();
    const auto onset = std::find_if(samples.begin(), samples.end(), [](float sample) { return sample != 0.0f; });
    ASSERT_TRUE(onset != samples.end());
    const auto frames = std::distance(onset, samples.end()) / 2;
    ASSERT_GE(frames, songFrames);
    EXPECT_TRUE(std::all_of(onset, onset + 2 * songFrames, [](float sample) { return sample == 0.5f; })) << "the song, whole";
    EXPECT_TRUE(std::all_of(onset + 2 * songFrames, samples.end(), [](float sample) { return sample == 0.0f; }));
    EXPECT_TRUE(recorder.gapless());

    const auto heard = std::find_if(readings.begin(), readings.end(), [&](const Reading& r) { return r.at >= recorder.onsetTime(); });
    ASSERT_TRUE(heard != readings.end());
    EXPECT_NEAR(heard->audible, 0.0, 0.1) << "the time shown follows what is heard";
}

// A queue grown deep has the sink render far ahead of what it plays, and a resumed stream is mixed in
// over all of that at once. Each play after a rest, with every core busy, is heard whole: the first
// write covers what the sink takes at once, so the start never breaks off into the silence of a
// server that ran out and waits for a full buffer again.
TEST_F(DeviceOutputOnServer, aPlayAfterARestOnADeepQueueIsHeardWholeWithEveryCoreBusy)
{
    Recorder recorder;
    const auto capture = record(QStringLiteral("main_sink"), recorder);
    DeviceAudioOutput::Options deepQueue = options();
    deepQueue.serverBufferSeconds = 0.6;
    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), deepQueue);
    output.start();
    const std::int64_t songFrames = kDeviceOutputRate / 2;
    MediaPlayer player;
    ASSERT_TRUE(loadLevelSong(player, songFrames));

    BusyCores busy(1);
    constexpr int kPlays = 2;
    for (int play = 1; play <= kPlays; ++play) {
        bool atStart = false;
        player.seek(0.0, [&atStart](bool finished) { atStart = finished; });
        ASSERT_TRUE(waitUntil([&] { return atStart && output.isPausedAtRest(); }, 2 * kWaitSeconds));
        player.play();
        ASSERT_TRUE(waitUntil([&] { return recorder.soundFrames() >= play * songFrames; }, 2 * kWaitSeconds))
            << "play " << play << ": " << recorder.soundFrames();
    }

    // Each play one unbroken stretch of the song on the monitor.
    const std::vector<float> samples = recorder.samples();
    std::vector<std::int64_t> stretches;
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        if (samples[i] == 0.0f) {
            continue;
        }
        if (i == 0 || samples[i - 2] == 0.0f) {
            stretches.push_back(0);
        }
        ++stretches.back();
    }
    EXPECT_EQ(stretches, std::vector<std::int64_t>(kPlays, songFrames));
    EXPECT_EQ(output.underruns().serverUnderflows, 0);
}

// The server asked for audio that the render thread, held up, had not yet rendered when the stream
// paused: the server counts it as on its way and, once resumed, waits for it before it plays. The
// resume writes it, so what follows the rest is heard.
TEST_F(DeviceOutputOnServer, audioAskedForJustBeforeAPauseIsWrittenAtTheResume)
{
    Recorder recorder;
    const auto capture = record(QStringLiteral("main_sink"), recorder);
    HeldTone tone(graph);
    std::atomic<bool> resting{false};
    tone.restWhile(resting);
    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), options());
    output.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.soundFrames() > kDeviceOutputRate; })) << "the server's buffer is full";
    resting.store(true);
    clock.advance(AudioGraph::kEventPollSeconds);
    ASSERT_TRUE(graph.isAtRest());

    // Held up for half the server's buffer, less than the wait before the pause: the requests
    // meanwhile are answered only in part. The pause comes while the render thread is still held.
    tone.hold();
    waitUntil([] { return false; }, DeviceAudioOutput::kProgramServerBufferSeconds / 2);
    ASSERT_FALSE(output.isPausedAtRest());
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        tone.release();
    });
    clock.advance(2.0);
    releaser.join();
    ASSERT_TRUE(output.isPausedAtRest());

    resting.store(false);
    const std::int64_t heardBefore = recorder.soundFrames();
    clock.advance(AudioGraph::kRestingEventPollSeconds);
    ASSERT_FALSE(output.isPausedAtRest());
    EXPECT_TRUE(waitUntil([&] { return recorder.soundFrames() > heardBefore + kDeviceOutputRate / 2; }))
        << "nothing heard after the resume";
}

// A source whose every sample tells the graph frame it was rendered on ((frame + 1) / 2^20, exact
// in a float), so a recording shows which rendered frames were heard. It tells the graph it rests
// while `resting` is set, and once switched off it renders `offLevel` (silence by default) and
// tells the first frame it rendered so.
class FrameMarker {
public:
    explicit FrameMarker(AudioGraph& graph)
        : m_node(graph.addSourceNode([this](float* interleaved, int frames) { fill(interleaved, frames); }, kDeviceOutputRate))
    {
        graph.connectNode(m_node);
        m_node->setRestsWhen([this] { return resting.load(); });
    }
    static bool isMarker(float sample) { return sample > 0.0f && sample < 1.0f; }
    static std::int64_t frameOf(float sample) { return std::llround(double(sample) * kScale) - 1; }

    std::atomic<bool> resting{false};
    std::atomic<bool> on{true};
    std::atomic<float> offLevel{0.0f};
    std::atomic<std::int64_t> firstOffFrame{-1};

private:
    static constexpr double kScale = 1 << 20;
    void fill(float* interleaved, int frames)
    {
        const bool sounding = on.load();
        const float off = offLevel.load();
        if (!sounding && firstOffFrame.load() < 0) {
            firstOffFrame.store(m_frame);
        }
        for (int i = 0; i < frames; ++i, ++m_frame) {
            interleaved[2 * i] = interleaved[2 * i + 1] = sounding ? float(double(m_frame + 1) / kScale) : off;
        }
    }

    SourceNode* m_node;
    std::int64_t m_frame = 0;
};

using Samples = std::vector<float>;

// Where a recording of marked frames begins (its first marked sample) and where the run of frames
// marked in order breaks (the seam of a change): the end when it never breaks.
struct MarkedRun {
    Samples::const_iterator first;
    Samples::const_iterator seam;
};
MarkedRun markedRunIn(const Samples& samples)
{
    MarkedRun run{std::find_if(samples.begin(), samples.end(), FrameMarker::isMarker), samples.end()};
    if (run.first == samples.end()) {
        return run;
    }
    const std::int64_t firstFrame = FrameMarker::frameOf(*run.first);
    run.seam = run.first;
    while (run.seam + 1 < samples.end() && FrameMarker::frameOf(*run.seam) == firstFrame + (run.seam - run.first) / 2) {
        ++run.seam;
    }
    return run;
}

// The largest step from one frame to the next, on either channel, from `from` on.
float steepestStep(Samples::const_iterator from, Samples::const_iterator end)
{
    float steepest = 0.0f;
    for (auto sample = from + 2; sample < end; ++sample) {
        steepest = std::max(steepest, std::abs(*sample - *(sample - 2)));
    }
    return steepest;
}

// While the program plays, a change (a Next to a row at -0.5, a Stop to silence) is written over
// the server's deep queue: heard within a short horizon, not after the whole queue, crossfaded so
// that no step is steeper than a 5 ms ramp, and the old row's frames up to the seam each heard once
// in order. What the queue held beyond the seam is never heard.
// How much of the old row may still be heard after a change: a studio answers as fast as its device.
constexpr double kChangeHeardWithinSeconds = 0.1;

TEST_F(DeviceOutputOnServer, aChangeWhilePlayingIsWrittenOverTheDeepQueueWithoutAStep)
{
    // The marks need every bit of a float.
    ASSERT_GE(daemon.loadNullSink({QStringLiteral("exact_sink"), QStringLiteral("Exact"), true}), 0);
    for (const float changeTo : {-0.5f, 0.0f}) {
        SCOPED_TRACE(changeTo != 0.0f ? "Next" : "Stop");
        AudioGraph changeGraph{kDeviceOutputRate};
        Recorder recorder;
        const auto capture = record(QStringLiteral("exact_sink"), recorder);
        FrameMarker marker(changeGraph);
        DeviceAudioOutput output(changeGraph, QStringLiteral("exact_sink"), options());
        output.start();
        ASSERT_TRUE(waitUntil([&] { return recorder.soundFrames() > kDeviceOutputRate / 2; })) << "the old row plays";
        ASSERT_TRUE(waitUntil([&] { return output.latencyFrames() > changeGraph.framesFor(0.15); })) << "a deep queue";

        const std::int64_t heardAtClick = changeGraph.currentFrame() - output.latencyFrames();
        const std::size_t recordedAtClick = recorder.samples().size();
        marker.offLevel.store(changeTo);
        marker.on.store(false);
        output.hearChangesNow();
        ASSERT_TRUE(waitUntil([&] { return recorder.samples().size() > recordedAtClick + 2 * kDeviceOutputRate; }));

        EXPECT_EQ(output.underruns().rewrites, 1);
        const std::vector<float> samples = recorder.samples();
        // The old row's frames, each once and in order, up to the seam.
        const auto [first, seam] = markedRunIn(samples);
        ASSERT_TRUE(first != samples.end());
        const std::int64_t lastOldFrame = FrameMarker::frameOf(*(seam - 1));
        EXPECT_LE(lastOldFrame - heardAtClick, changeGraph.framesFor(kChangeHeardWithinSeconds)) << "the old row goes on for the queue";
        EXPECT_LT(lastOldFrame, marker.firstOffFrame.load() - changeGraph.framesFor(0.05)) << "the queued old audio was not written over";
        // Past the crossfade only the new row is heard.
        const auto settled = seam + 2 * changeGraph.framesFor(2 * DeviceAudioOutput::kRewriteCrossfadeSeconds);
        ASSERT_LT(settled, samples.end());
        EXPECT_TRUE(std::all_of(settled, samples.end(), [changeTo](float sample) { return sample == changeTo; }))
            << "the new row follows the seam";
        EXPECT_LE(steepestStep(first, samples.end()), 0.55f / float(changeGraph.framesFor(0.005))) << "a step at the seam";
        EXPECT_TRUE(recorder.gapless());
        EXPECT_EQ(output.underruns().serverUnderflows, 0);
        output.stop();
    }
}

// The program volume (the graph's output level) changed while a deep queue plays is heard within
// the same horizon as a change, crossfaded, and the program goes on from the same frame at the new
// level: nothing the queue held is skipped or heard twice.
TEST_F(DeviceOutputOnServer, aLevelChangeIsHeardAtOnceAndSkipsNothing)
{
    ASSERT_GE(daemon.loadNullSink({QStringLiteral("exact_sink"), QStringLiteral("Exact"), true}), 0);
    AudioGraph levelGraph{kDeviceOutputRate};
    Recorder recorder;
    const auto capture = record(QStringLiteral("exact_sink"), recorder);
    FrameMarker marker(levelGraph);
    DeviceAudioOutput output(levelGraph, QStringLiteral("exact_sink"), options());
    output.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.soundFrames() > kDeviceOutputRate / 2; }));
    ASSERT_TRUE(waitUntil([&] { return output.latencyFrames() > levelGraph.framesFor(0.15); })) << "a deep queue";

    const std::int64_t heardAtChange = levelGraph.currentFrame() - output.latencyFrames();
    const std::size_t recordedAtChange = recorder.samples().size();
    levelGraph.setOutputLevel(0.5f);
    ASSERT_TRUE(waitUntil([&] { return recorder.samples().size() > recordedAtChange + 2 * kDeviceOutputRate; }));

    const std::vector<float> samples = recorder.samples();
    const auto [first, seam] = markedRunIn(samples);
    ASSERT_TRUE(first != samples.end());
    const std::int64_t lastFullFrame = FrameMarker::frameOf(*(seam - 1));
    EXPECT_LE(lastFullFrame - heardAtChange, levelGraph.framesFor(kChangeHeardWithinSeconds)) << "heard at once";
    const auto settled = seam + 2 * levelGraph.framesFor(2 * DeviceAudioOutput::kRewriteCrossfadeSeconds);
    ASSERT_LT(settled, samples.end());
    std::int64_t outOfPlace = 0;
    for (auto sample = settled; sample < samples.end(); sample += 2) {
        outOfPlace += FrameMarker::frameOf(2.0f * *sample) != lastFullFrame + 1 + (sample - seam) / 2;
    }
    EXPECT_EQ(outOfPlace, 0) << "the program goes on from the seam's frame at half level";
    EXPECT_LE(steepestStep(first, samples.end()), 0.3f / float(levelGraph.framesFor(0.005))) << "a step at the seam";
    EXPECT_TRUE(recorder.gapless());
    EXPECT_EQ(output.underruns().serverUnderflows, 0);
    EXPECT_EQ(output.underruns().rewrites, 0) << "a level change is not a change that skips";
    output.stop();
}

// Stops this whole process for `seconds`, as a machine that stops running it does; the sound
// server, a process of its own, plays on meanwhile.
void stopThisProcessFor(double seconds)
{
    const pid_t self = getpid();
    const pid_t child = fork();
    if (child == 0) {
        kill(self, SIGSTOP);
        const timespec pause{0, long(seconds * 1e9)};
        nanosleep(&pause, nullptr);
        kill(self, SIGCONT);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

// A process held up for longer than the server's queue lets the device run dry: the queue grows a
// step, and the server is asked to keep the deeper queue from then on.
TEST_F(DeviceOutputOnServer, anUnderflowDeepensTheServersQueue)
{
    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), options());
    output.start();
    MediaPlayer player;
    ASSERT_TRUE(startPlaying(player, graph, toneFile(440.0, 30.0)));
    const double startQueue = output.serverQueueSeconds();
    EXPECT_DOUBLE_EQ(startQueue, DeviceAudioOutput::kProgramServerBufferSeconds);

    stopThisProcessFor(0.6);
    ASSERT_TRUE(waitUntil([&] { return output.underruns().serverUnderflows > 0; }));
    EXPECT_TRUE(waitUntil([&] { return output.serverQueueSeconds() > startQueue; }));
    EXPECT_TRUE(waitUntil([&] { return output.latencyFrames() > graph.framesFor(startQueue + 0.1); })) << "the server keeps more";
    EXPECT_TRUE(keepsPlaying(player));
}

// A sound server that stops answering never holds the main thread: a device chosen meanwhile is
// taken once the server answers again, and the output says the server is not answering while it
// does not.
TEST_F(DeviceOutputOnServer, aStalledServerNeverHoldsTheMainThreadAndIsNamed)
{
    ASSERT_GE(daemon.loadNullSink({QStringLiteral("studio"), QStringLiteral("Studio Desk")}), 0);
    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), options());
    output.start();
    MediaPlayer player;
    ASSERT_TRUE(startPlaying(player, graph, toneFile(440.0, 30.0)));
    ASSERT_FALSE(output.deviceProblem().has_value());

    daemon.pause();
    // A main thread that waited for the server would be held for the connection's whole bound.
    const auto before = std::chrono::steady_clock::now();
    output.setDevice(QStringLiteral("studio"));
    const double heldSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(heldSeconds, PulseConnection::kDefaultWaitSeconds / 2) << "the main thread waited on a stalled server";
    EXPECT_TRUE(waitUntil([&] { return output.deviceProblem().has_value(); }));
    EXPECT_EQ(output.deviceProblem().value_or(QString()), QStringLiteral("The sound server is not answering"));
    daemon.resume();

    EXPECT_TRUE(waitUntil([&] { return output.activeDevice() == QStringLiteral("studio"); })) << output.statusText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !output.deviceProblem().has_value(); }));
    EXPECT_TRUE(keepsPlaying(player));
}

// Both threads that feed the device are raised: the render thread that fills the ring and the
// connection thread whose write callback copies it into the server's short queue.
TEST_F(DeviceOutputOnServer, theRenderAndTheConnectionThreadBothAskForRealTimeScheduling)
{
    auto granting = std::make_shared<GrantingPriority>();
    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), optionsAsking(granting));
    output.start();
    ASSERT_EQ(output.activeDevice(), QStringLiteral("main_sink"));
    EXPECT_EQ(output.renderPriority(), RealTimePriority::Grant::realtimeKit);
    EXPECT_EQ(output.connectionPriority(), RealTimePriority::Grant::realtimeKit);
    ASSERT_GE(granting->promoted.size(), 2U);
    EXPECT_NE(granting->promoted[0], granting->promoted[1]);
    EXPECT_NE(granting->promoted[0], 0);
    EXPECT_NE(granting->promoted[1], 0);
}

TEST_F(DeviceOutputOnServer, refusedRealTimeSchedulingPlaysAtNormalPriorityAndSaysSoOnce)
{
    auto refused = std::make_shared<RefusedPriority>();
    DeviceAudioOutput output(graph, QStringLiteral("main_sink"), optionsAsking(refused));
    output.start();
    MediaPlayer player;
    ASSERT_TRUE(startPlaying(player, graph, toneFile(440.0, 20.0)));
    EXPECT_EQ(output.renderPriority(), RealTimePriority::Grant::normal);
    EXPECT_EQ(output.connectionPriority(), RealTimePriority::Grant::normal);

    output.stop();
    output.start();
    EXPECT_TRUE(keepsPlaying(player));
    EXPECT_EQ(output.activeDevice(), QStringLiteral("main_sink"));
    ASSERT_EQ(refused->lines.size(), 1) << refused->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refused->lines.first().contains(QStringLiteral("normal priority")));
}

} // namespace
} // namespace kestovane::test
