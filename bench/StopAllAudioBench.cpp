// Where the time of a stop goes with every core busy. The engine plays a song from a 300-row log
// in real time on the null device (a paced render thread, as a sound card pulls), while one busy
// thread per core keeps the machine loaded. Each of 20 stops measures, from the moment the stop
// is called on the main thread:
//
// - `stop_call_ms`: the whole stop on the main thread (the players handed their de-click ramps,
//   the rows set back, the schedule, the log saved, the signals);
// - `to_silence_ms`: until the leaving player's last sounding block is rendered, read by a tap on
//   the player: the render thread's next block plus the de-click ramp. Nothing of it waits for
//   the main thread.
//
// Medians and the worst of the 20 are reported. On a device the output's own latency (its ring
// and the server's buffer) comes on top of `to_silence_ms`.

#include "BenchSupport.h"

#include "../tests/platform/audio/FloatWavWriter.h"

#include "platform/audio/AudioProcessingTap.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/NullAudioOutput.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutItem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace kestovane;

namespace {

constexpr int kRate = 48000;
constexpr int kRows = 300;
constexpr int kStops = 20;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Notes the time of the last block with sound that passes through it.
class LastSoundTap final : public AudioProcessingTap {
public:
    void prepare(const AudioFormat&) override {}
    void process(float* interleaved, int frames) override
    {
        float peak = 0.0f;
        for (int i = 0; i < 2 * frames; ++i) {
            peak = std::max(peak, std::fabs(interleaved[i]));
        }
        if (peak > 0.0f) {
            m_lastSoundMs.store(nowMs(), std::memory_order_relaxed);
        }
    }
    double lastSoundMs() const { return m_lastSoundMs.load(std::memory_order_relaxed); }

private:
    std::atomic<double> m_lastSoundMs{0.0};
};

bool spinUntil(const std::function<bool()>& done, double seconds = 5.0)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (double(timer.elapsed()) > seconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One busy thread per core, at normal priority, until destroyed.
class BusyCores {
public:
    BusyCores()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            m_threads.emplace_back([this] {
                volatile double sink = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    for (int k = 0; k < 10000; ++k) {
                        sink = sink + std::sqrt(double(k));
                    }
                }
            });
        }
    }
    ~BusyCores()
    {
        m_stop.store(true);
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void BM_StopAllAudioWithEveryCoreBusy(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    const QString file = home.filePath(QStringLiteral("song.wav"));
    test::writeFloatWav(file, kRate, test::generateFrames(std::int64_t(30) * kRate, [](std::int64_t n, int) {
        return float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(n) / kRate));
    }));
    QList<PlayoutItem> rows;
    for (int i = 0; i < kRows; ++i) {
        PlayoutItem row;
        row.url = QUrl::fromLocalFile(file);
        row.title = QStringLiteral("Song %1").arg(i);
        row.duration = QStringLiteral("0:30");
        rows.append(row);
    }

    std::vector<double> calls;
    std::vector<double> silences;
    for (auto _ : state) {
        PlayoutEngine engine;
        NullAudioOutput output(engine.audioGraph());
        output.start();
        engine.appendItems(rows);
        BusyCores busy;
        for (int stop = 0; stop < kStops; ++stop) {
            engine.play();
            MediaPlayer* player = nullptr;
            if (!spinUntil([&] {
                    for (MediaPlayer* deck : {engine.deckA(), engine.deckB()}) {
                        if (deck->hasItem() && deck->currentTime() > 0.3) {
                            player = deck;
                        }
                    }
                    return player != nullptr;
                })) {
                state.SkipWithError("the song did not play");
                return;
            }
            auto tap = std::make_shared<LastSoundTap>();
            player->setProcessingTap(tap);
            spinUntil([&] { return tap->lastSoundMs() > 0; });
            const double start = nowMs();
            engine.stop();
            calls.push_back(nowMs() - start);
            spinUntil([&] { return nowMs() - tap->lastSoundMs() > 200; });
            silences.push_back(tap->lastSoundMs() - start);
        }
    }
    state.counters["stop_call_ms"] = bench::median(calls);
    state.counters["stop_call_worst_ms"] = *std::max_element(calls.begin(), calls.end());
    state.counters["to_silence_ms"] = bench::median(silences);
    state.counters["to_silence_worst_ms"] = *std::max_element(silences.begin(), silences.end());
}
BENCHMARK(BM_StopAllAudioWithEveryCoreBusy)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
