// How soon a change is heard on a sound-server device: a private pulseaudio daemon with a null
// sink, the program's DeviceAudioOutput on it, and a record stream on the sink's monitor (its
// capture time is when the sink plays a frame). A busy thread per core runs throughout, as on a
// loaded studio machine.
//
// BM_PlayToFirstSound: the output paused at rest (as after a while stopped); each of 20 runs plays
// a tone from its start and takes the time from the play call to the first sound on the monitor.
// The runs begin once the monitor's capture has run for a few seconds (its times settle). Each
// Play is heard on for 0.3 s before the pause.
// Counters: `median_ms`, `worst_ms`, `ratio_play_to_sound_vs_budget` (the median against 100 ms;
// goal <= 1), `server_underflows` (the stream ran out at the server during the runs) and
// `heard_gaps` (runs of 2 ms or more of silence on the monitor in those 0.3 s: dropouts heard).
//
// BM_PadToFirstSound: the hotspot wall as the application makes it (its own device output with the
// pads' short buffers) with one loaded pad; each of 20 runs waits until the wall's output is paused
// at rest, presses the pad and takes the time from the press to its first sound on the monitor,
// then stops it. Counters: `median_ms`, `worst_ms`, `ratio_pad_to_sound_vs_budget` (the median
// against 100 ms; goal <= 1) and `server_underflows` (of the wall's output).
//
// BM_StopToSilence: the playout engine plays a row; 1 s in, Stop is pressed on the engine and the
// time from the call to the last of the row heard on the monitor is taken. 20 runs. Counters:
// `median_ms`, `worst_ms`, `ratio_stop_to_silence_vs_budget` (the median against 150 ms; goal <= 1)
// and `server_underflows`.
//
// BM_NextLouderThanOld: the playout engine plays a log whose rows alternate between a 500 Hz and a
// 1 kHz tone at one level; each of 20 runs presses Next (the old row fades out as the engine fades
// a skipped row, the next one starts) and takes the time from the call to the first 10 ms of the
// monitor in which the next row's tone is louder than the old row's (each measured on its own
// frequency). Counters: `median_ms`, `worst_ms`, `ratio_next_louder_vs_budget` (the median against
// 250 ms; goal <= 1), `server_underflows` and `heard_gaps` (runs of 2 ms or more of silence on the
// monitor from the first Next to the end of the last run, where the log plays throughout).

#include "../tests/platform/audio/FloatWavWriter.h"
#include "BusyCores.h"
#include "PulseDaemonFixture.h"

#include "BenchSupport.h"

#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "studio/HotspotManager.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using namespace kestovane;

namespace {
namespace play_to_sound {

constexpr int kPlayRate = 48000;
constexpr int kRuns = 20;
constexpr double kBudgetSeconds = 0.1;
constexpr double kWaitSeconds = 10.0;
constexpr float kSoundLevel = 0.05f;
constexpr double kCaptureSettleSeconds = 3.0;
constexpr double kHeardSeconds = 0.3;

// When the monitor first carried sound after a moment, on AudioCaptureStream::monotonicSeconds().
class OnsetListener {
public:
    AudioCaptureStream::BlockHandler handler()
    {
        return [this](const AudioCaptureStream::Block& block) {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (int i = 0; i < block.frames; ++i) {
                const double at = block.timestamp + double(i) / block.sampleRate;
                if (at >= m_from && std::abs(block.samples[block.channels * i]) > kSoundLevel) {
                    m_onset = m_onset < 0 ? at : m_onset;
                    m_lastSound = at;
                }
            }
        };
    }
    void listenFrom(double from)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_from = from;
        m_onset = -1;
        m_lastSound = -1;
    }
    double onset() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_onset;
    }
    // When the monitor last carried sound since the moment; -1 when it has not.
    double lastSound() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lastSound;
    }

private:
    mutable std::mutex m_mutex;
    double m_from = 1e300;
    double m_onset = -1;
    double m_lastSound = -1;
};

// Runs of silence on the monitor while sound is expected (while watched): what a
// listener hears as a dropout, whether or not the server told the output of an underflow.
class GapListener {
public:
    static constexpr double kGapSeconds = 0.002;
    static constexpr float kSilenceLevel = 0.005f;

    AudioCaptureStream::BlockHandler handler()
    {
        return [this](const AudioCaptureStream::Block& block) {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (int i = 0; i < block.frames; ++i) {
                const double at = block.timestamp + double(i) / block.sampleRate;
                if (m_watching && std::abs(block.samples[block.channels * i]) < kSilenceLevel) {
                    m_silentSince = m_silentSince < 0 ? at : m_silentSince;
                    continue;
                }
                if (m_silentSince >= 0 && at - m_silentSince >= kGapSeconds) {
                    ++m_gaps;
                }
                m_silentSince = -1;
            }
        };
    }
    void watch(bool watching)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_watching = watching;
        m_silentSince = -1;
    }
    int gaps() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_gaps;
    }

private:
    mutable std::mutex m_mutex;
    bool m_watching = false;
    double m_silentSince = -1;
    int m_gaps = 0;
};

// One capture stream feeding two listeners.
template <typename First, typename Second>
AudioCaptureStream::BlockHandler both(First& first, Second& second)
{
    return [one = first.handler(), other = second.handler()](const AudioCaptureStream::Block& block) {
        one(block);
        other(block);
    };
}

QString writeTone(const QString& path, double amplitude, double hz = 440.0, double seconds = 1.0)
{
    test::writeFloatWav(path, kPlayRate, test::generateFrames(std::llround(seconds * kPlayRate), [amplitude, hz](std::int64_t n, int) {
        return float(amplitude * std::sin(2 * M_PI * hz * double(n) / kPlayRate));
    }));
    return path;
}

// The power of one frequency in a block of samples (Goertzel).
double powerAt(const std::vector<float>& samples, double hz, int sampleRate)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / sampleRate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (const float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

// When the monitor first carried the next row's tone louder than the old row's after a moment,
// judged per 10 ms window (a whole number of periods of both tones at 48 kHz).
class LouderListener {
public:
    static constexpr int kWindowFrames = 480;

    AudioCaptureStream::BlockHandler handler()
    {
        return [this](const AudioCaptureStream::Block& block) {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (int i = 0; i < block.frames; ++i) {
                if (m_window.empty()) {
                    m_windowStart = block.timestamp + double(i) / block.sampleRate;
                }
                m_window.push_back(block.samples[block.channels * i]);
                if (int(m_window.size()) < kWindowFrames) {
                    continue;
                }
                if (m_windowStart >= m_from && m_louderAt < 0
                    && powerAt(m_window, m_nextHz, block.sampleRate) > powerAt(m_window, m_oldHz, block.sampleRate)) {
                    m_louderAt = m_windowStart + double(kWindowFrames) / block.sampleRate;
                }
                m_window.clear();
            }
        };
    }
    void listenFrom(double from, double oldHz, double nextHz)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_from = from;
        m_oldHz = oldHz;
        m_nextHz = nextHz;
        m_louderAt = -1;
    }
    // The end of the first window with the next row louder; -1 while there is none.
    double louderAt() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_louderAt;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<float> m_window;
    double m_windowStart = 0;
    double m_from = 1e300;
    double m_oldHz = 0;
    double m_nextHz = 0;
    double m_louderAt = -1;
};

// The private server, the program output on its sink and the monitor's listener.
class ServerRig {
public:
    bool start(benchmark::State& state)
    {
        bench::ensureOffscreenApplication();
        if (!m_daemon.start({{QStringLiteral("bench_sink"), QStringLiteral("Bench Sink")}})) {
            state.SkipWithError(("no private pulseaudio: " + m_daemon.failure()).toStdString().c_str());
            return false;
        }
        DeviceAudioOutput::Options options;
        options.serverAddress = m_daemon.address();
        output = std::make_unique<DeviceAudioOutput>(graph, QStringLiteral("bench_sink"), options);
        AudioCaptureStream::Options captureOptions;
        captureOptions.serverAddress = m_daemon.address();
        m_capture = std::make_unique<AudioCaptureStream>(captureOptions);
        m_capture->start(QStringLiteral("bench_sink.monitor"), both(listener, gaps));
        output->start();
        return true;
    }
    // A player on the graph, ready to play a second of the tone at `amplitude`.
    bool addPlayer(MediaPlayer& player, const QString& name, double amplitude)
    {
        player.setOutput(&graph);
        player.replaceCurrentItem(writeTone(m_folder.filePath(name), amplitude));
        return bench::runUntilWithin([&] { return player.status() == MediaPlayer::Status::readyToPlay; }, kWaitSeconds);
    }
    bool seekToStart(MediaPlayer& player)
    {
        bool seeked = false;
        player.seek(0.0, [&seeked](bool) { seeked = true; });
        return bench::runUntilWithin([&] { return seeked; }, kWaitSeconds);
    }
    ~ServerRig()
    {
        if (output) {
            output->stop();
        }
    }

    AudioGraph graph{kPlayRate};
    std::unique_ptr<DeviceAudioOutput> output;
    OnsetListener listener;
    GapListener gaps;

private:
    QTemporaryDir m_folder;
    test::PulseDaemon m_daemon{m_folder.path()};
    std::unique_ptr<AudioCaptureStream> m_capture;
};

double worst(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

void BM_PlayToFirstSound(benchmark::State& state)
{
    ServerRig rig;
    MediaPlayer player;
    if (!rig.start(state) || !rig.addPlayer(player, QStringLiteral("tone.wav"), 0.5)) {
        return;
    }
    // The capture's times settle over its first seconds: right after it started, a Play was timed
    // at 966 ms and the two after it at 9 and 0.2 ms, less than the output's own queue.
    bench::runUntilWithin([] { return false; }, kCaptureSettleSeconds);
    std::vector<double> delays;
    {
        test::BusyCores busy(1);
        for (auto _ : state) {
            for (int run = 0; run < kRuns; ++run) {
                if (!rig.seekToStart(player) || !bench::runUntilWithin([&] { return rig.output->isPausedAtRest(); }, kWaitSeconds)) {
                    state.SkipWithError("the output did not pause at rest");
                    return;
                }
                const double clicked = AudioCaptureStream::monotonicSeconds();
                rig.listener.listenFrom(clicked);
                player.play();
                if (bench::runUntilWithin([&] { return rig.listener.onset() >= 0; }, kWaitSeconds)) {
                    delays.push_back(rig.listener.onset() - clicked);
                }
                // Heard on for a while: a resume that drops out shows as a gap.
                rig.gaps.watch(true);
                bench::runUntilWithin([] { return false; }, kHeardSeconds);
                rig.gaps.watch(false);
                player.pause();
            }
        }
    }
    if (delays.empty()) {
        state.SkipWithError("no Play was heard");
        return;
    }
    state.counters["median_ms"] = bench::median(delays) * 1000.0;
    state.counters["worst_ms"] = worst(delays) * 1000.0;
    state.counters["heard"] = double(delays.size());
    state.counters["server_underflows"] = double(rig.output->underruns().serverUnderflows);
    state.counters["heard_gaps"] = double(rig.gaps.gaps());
    state.counters["ratio_play_to_sound_vs_budget"] = bench::median(delays) / kBudgetSeconds;
}
BENCHMARK(BM_PlayToFirstSound)->Unit(benchmark::kMillisecond)->Iterations(1);


void BM_PadToFirstSound(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    test::PulseDaemon daemon{folder.path()};
    if (!daemon.start({{QStringLiteral("bench_sink"), QStringLiteral("Bench Sink")}})) {
        state.SkipWithError(("no private pulseaudio: " + daemon.failure()).toStdString().c_str());
        return;
    }
    UserDefaults defaults(folder.filePath(QStringLiteral("preferences.json")));
    HotspotManager::Options options;
    options.defaults = &defaults;
    options.serverAddress = daemon.address();
    HotspotManager wall(options);
    HotspotSlot pad = wall.padSlots().at(0);
    pad.url = QUrl::fromLocalFile(writeTone(folder.filePath(QStringLiteral("pad.wav")), 0.5));
    wall.updateSlot(pad);
    auto* output = dynamic_cast<DeviceAudioOutput*>(wall.output());
    MediaPlayer* player = wall.playerOf(pad.id);
    if (!output || !player
        || !bench::runUntilWithin([&] { return player->status() == MediaPlayer::Status::readyToPlay; }, kWaitSeconds)) {
        state.SkipWithError("the pad did not get ready");
        return;
    }
    OnsetListener listener;
    AudioCaptureStream::Options captureOptions;
    captureOptions.serverAddress = daemon.address();
    AudioCaptureStream capture(captureOptions);
    capture.start(QStringLiteral("bench_sink.monitor"), listener.handler());
    bench::runUntilWithin([] { return false; }, kCaptureSettleSeconds);
    std::vector<double> delays;
    {
        test::BusyCores busy(1);
        for (auto _ : state) {
            for (int run = 0; run < kRuns; ++run) {
                if (!bench::runUntilWithin([&] { return output->isPausedAtRest(); }, kWaitSeconds)) {
                    state.SkipWithError("the wall's output did not pause at rest");
                    return;
                }
                const double pressed = AudioCaptureStream::monotonicSeconds();
                listener.listenFrom(pressed);
                wall.play(wall.padSlots().at(0));
                if (bench::runUntilWithin([&] { return listener.onset() >= 0; }, kWaitSeconds)) {
                    delays.push_back(listener.onset() - pressed);
                }
                wall.stop(pad.id);
            }
        }
    }
    if (delays.empty()) {
        state.SkipWithError("no press was heard");
        return;
    }
    state.counters["median_ms"] = bench::median(delays) * 1000.0;
    state.counters["worst_ms"] = worst(delays) * 1000.0;
    state.counters["heard"] = double(delays.size());
    state.counters["server_underflows"] = double(output->underruns().serverUnderflows);
    state.counters["ratio_pad_to_sound_vs_budget"] = bench::median(delays) / kBudgetSeconds;
}
BENCHMARK(BM_PadToFirstSound)->Unit(benchmark::kMillisecond)->Iterations(1);

// The playout engine with a log of tone rows on the private server's sink, and the monitor's
// capture feeding `listener` and a gap counter.
template <typename Listener>
class EngineOnServer {
public:
    static constexpr double kRowSeconds = 5.0;

    bool start(benchmark::State& state, Listener& listener, const std::vector<double>& toneHz, int rowCount)
    {
        bench::ensureOffscreenApplication();
        if (!m_daemon.start({{QStringLiteral("bench_sink"), QStringLiteral("Bench Sink")}})) {
            state.SkipWithError(("no private pulseaudio: " + m_daemon.failure()).toStdString().c_str());
            return false;
        }
        QStringList tones;
        for (const double hz : toneHz) {
            tones << writeTone(m_folder.filePath(QStringLiteral("tone-%1.wav").arg(hz)), 0.3, hz, kRowSeconds);
        }
        QList<PlayoutItem> rows;
        for (int i = 0; i < rowCount; ++i) {
            PlayoutItem row;
            row.url = QUrl::fromLocalFile(tones.at(i % tones.size()));
            row.title = QString::number(i);
            row.duration = QStringLiteral("0:05");
            rows.append(row);
        }
        engine.persistence().setLogWriter([](const QList<PlayoutItem>&) {});
        engine.appendItems(rows);
        DeviceAudioOutput::Options options;
        options.serverAddress = m_daemon.address();
        output = std::make_unique<DeviceAudioOutput>(engine.audioGraph(), QStringLiteral("bench_sink"), options);
        AudioCaptureStream::Options captureOptions;
        captureOptions.serverAddress = m_daemon.address();
        captureOptions.sampleRate = kPlayRate;
        m_capture = std::make_unique<AudioCaptureStream>(captureOptions);
        m_capture->start(QStringLiteral("bench_sink.monitor"), both(listener, gaps));
        output->start();
        bench::runUntilWithin([] { return false; }, kCaptureSettleSeconds);
        return true;
    }
    ~EngineOnServer()
    {
        if (output) {
            output->stop();
        }
    }

    bench::TemporaryHome home;
    PlayoutEngine engine;
    std::unique_ptr<DeviceAudioOutput> output;
    GapListener gaps;

private:
    QTemporaryDir m_folder;
    test::PulseDaemon m_daemon{m_folder.path()};
    std::unique_ptr<AudioCaptureStream> m_capture;
};

// Stop pressed on the engine well into a row: the time from the call to the last of the row heard.
void BM_StopToSilence(benchmark::State& state)
{
    OnsetListener listener;
    EngineOnServer<OnsetListener> rig;
    if (!rig.start(state, listener, {440.0}, 2)) {
        return;
    }
    std::vector<double> delays;
    {
        test::BusyCores busy(1);
        for (auto _ : state) {
            for (int run = 0; run < kRuns; ++run) {
                rig.engine.play();
                bench::runUntilWithin([] { return false; }, 1.0);
                const double clicked = AudioCaptureStream::monotonicSeconds();
                listener.listenFrom(clicked);
                rig.engine.stop();
                // Long enough for anything still queued to have been heard.
                bench::runUntilWithin([] { return false; }, 1.2);
                delays.push_back(std::max(listener.lastSound() - clicked, 0.0));
            }
        }
    }
    constexpr double kStopBudgetSeconds = 0.15;
    state.counters["median_ms"] = bench::median(delays) * 1000.0;
    state.counters["worst_ms"] = worst(delays) * 1000.0;
    state.counters["server_underflows"] = double(rig.output->underruns().serverUnderflows);
    state.counters["ratio_stop_to_silence_vs_budget"] = bench::median(delays) / kStopBudgetSeconds;
}
BENCHMARK(BM_StopToSilence)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NextLouderThanOld(benchmark::State& state)
{
    constexpr double kLowHz = 500.0;
    constexpr double kHighHz = 1000.0;
    LouderListener listener;
    EngineOnServer<LouderListener> rig;
    if (!rig.start(state, listener, {kLowHz, kHighHz}, kRuns + 2)) {
        return;
    }
    PlayoutEngine& engine = rig.engine;
    GapListener& gaps = rig.gaps;
    std::vector<double> delays;
    {
        test::BusyCores busy(1);
        for (auto _ : state) {
            engine.play();
            for (int run = 0; run < kRuns; ++run) {
                // Well into the row, where only it sounds.
                bench::runUntilWithin([] { return false; }, 1.5);
                if (run == 0) {
                    gaps.watch(true);
                }
                const bool oldIsLow = run % 2 == 0;
                const double clicked = AudioCaptureStream::monotonicSeconds();
                listener.listenFrom(clicked, oldIsLow ? kLowHz : kHighHz, oldIsLow ? kHighHz : kLowHz);
                engine.skipToNext();
                if (bench::runUntilWithin([&] { return listener.louderAt() >= 0; }, kWaitSeconds)) {
                    delays.push_back(listener.louderAt() - clicked);
                }
            }
            bench::runUntilWithin([] { return false; }, 0.5);
            gaps.watch(false);
            engine.stop();
        }
    }
    if (delays.empty()) {
        state.SkipWithError("no Next was heard");
        return;
    }
    constexpr double kLouderBudgetSeconds = 0.25;
    state.counters["median_ms"] = bench::median(delays) * 1000.0;
    state.counters["worst_ms"] = worst(delays) * 1000.0;
    state.counters["heard"] = double(delays.size());
    state.counters["server_underflows"] = double(rig.output->underruns().serverUnderflows);
    state.counters["heard_gaps"] = double(gaps.gaps());
    state.counters["ratio_next_louder_vs_budget"] = bench::median(delays) / kLouderBudgetSeconds;
}
BENCHMARK(BM_NextLouderThanOld)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace play_to_sound
} // namespace
