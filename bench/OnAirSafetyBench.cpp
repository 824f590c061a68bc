// The safety centre's two recurring costs.
//
// `ratio_watch_block_vs_sum`: the dead-air watch over one hour of 2,048-frame stereo blocks (the
// sink operation on each block, then the main-thread step it queues) against a plain loop summing
// the same samples in the same run; goal at most 1.5.
// `ratio_preflight_vs_log_walk`: the eleven checks over a 1,000-row log whose file tests have
// answered, against a plain walk reading each row's status, URL and title; goal at most 3.

#include "BenchSupport.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "recording/RecordingService.h"
#include "streaming/BroadcastService.h"
#include "studio/OnAirSafetyCenter.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace kestovane;

namespace {

constexpr int kSafetyBlockFrames = 2048;
constexpr int kBlocksPerHour = int(44100.0 * 3600.0 / kSafetyBlockFrames);
constexpr int kBlockPool = 64;

// Runs each job at once on the calling thread: the file answers are in before the measurement.
class SafetyInlineRunner final : public BackgroundTaskRunner {
public:
    void start(Job job) override
    {
        if (Continuation continuation = job()) {
            continuation();
        }
    }
};

std::vector<std::unique_ptr<PcmBuffer>> programBlocks()
{
    std::vector<std::unique_ptr<PcmBuffer>> blocks;
    for (int b = 0; b < kBlockPool; ++b) {
        auto block = PcmBuffer::make(PcmFormat::mix(), kSafetyBlockFrames);
        block->setFrameLength(kSafetyBlockFrames);
        for (int frame = 0; frame < kSafetyBlockFrames; ++frame) {
            const double t = double(b * kSafetyBlockFrames + frame) / 44100.0;
            block->floatChannelData()[0][frame] = float(0.3 * std::sin(2.0 * M_PI * 220.0 * t));
            block->floatChannelData()[1][frame] = float(0.3 * std::sin(2.0 * M_PI * 330.0 * t));
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void BM_OnAirSafetyWatchHour(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir home;
    bench::SteppedClock clock;
    UserDefaults defaults(home.filePath(QStringLiteral("preferences.json")), &clock);
    auto center = std::make_shared<OnAirSafetyCenter>(defaults, clock, std::make_shared<SafetyInlineRunner>());
    const auto blocks = programBlocks();

    const auto watchHour = [&] {
        for (int i = 0; i < kBlocksPerHour; ++i) {
            center->receiveProgramOutputBuffer(*blocks[i % kBlockPool]);
            clock.step(double(kSafetyBlockFrames) / 44100.0);
            // Delivered as the event loop does, unfiltered: a drain filtered by event type never
            // compacts Qt's posted-event list, so each call would rescan every block delivered
            // before it and the hour would cost the square of its blocks.
            QCoreApplication::sendPostedEvents();
        }
    };
    double checksum = 0;
    const auto sumHour = [&] {
        for (int i = 0; i < kBlocksPerHour; ++i) {
            const PcmBuffer& block = *blocks[i % kBlockPool];
            float sum = 0;
            for (int channel = 0; channel < 2; ++channel) {
                const float* samples = block.floatChannelData()[channel];
                for (int frame = 0; frame < kSafetyBlockFrames; ++frame) {
                    sum += samples[frame];
                }
            }
            checksum += sum;
        }
    };
    for (auto _ : state) {
        watchHour();
    }
    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
        const double reference = bench::secondsOf(sumHour);
        const double ours = bench::secondsOf(watchHour);
        ratios.push_back(ours / reference);
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["ratio_watch_block_vs_sum"] = bench::median(ratios);
    state.counters["blocks_per_hour"] = kBlocksPerHour;
}
BENCHMARK(BM_OnAirSafetyWatchHour)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OnAirSafetyPreflight(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir home;
    bench::SteppedClock clock;
    Clock* previous = &Clock::shared();
    Clock::setShared(&clock);
    {
        UserDefaults defaults(home.filePath(QStringLiteral("preferences.json")), &clock);
        AudioSettings settings(defaults, &clock);
        PlayoutEngine engine;
        engine.persistence().setLogWriter([](const QList<PlayoutItem>&) {});
        engine.segueAnalysis().setLoadSilenceScan({});
        MicrophoneService microphone;
        RecordingService recording;
        BroadcastService broadcast;
        QList<PlayoutItem> items;
        for (int i = 0; i < 1000; ++i) {
            PlayoutItem item;
            item.url = QUrl::fromLocalFile(QStringLiteral("/music/library/Artist %1/Song %1.mp3").arg(i));
            item.title = QStringLiteral("Song %1").arg(i);
            item.duration = QStringLiteral("3:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
            item.status = i < 400 ? PlayoutItem::PlayoutStatus::played : PlayoutItem::PlayoutStatus::queued;
            items.append(item);
        }
        engine.setItems(items);
        auto center = std::make_shared<OnAirSafetyCenter>(defaults, clock, std::make_shared<SafetyInlineRunner>());
        center->setPlayoutEngine(&engine);

        const auto evaluate = [&] {
            benchmark::DoNotOptimize(center->buildPreflightChecks(engine, settings, microphone, recording, broadcast));
        };
        qint64 touched = 0;
        const auto walk = [&] {
            for (const PlayoutItem& item : engine.items()) {
                touched += int(item.status) + item.url.isLocalFile() + item.title.size();
            }
        };
        for (auto _ : state) {
            evaluate();
        }
        constexpr int kRuns = 200;
        std::vector<double> ratios;
        for (int round = 0; round < 3; ++round) {
            const double reference = bench::secondsOf([&] {
                for (int i = 0; i < kRuns; ++i) {
                    walk();
                }
            });
            const double ours = bench::secondsOf([&] {
                for (int i = 0; i < kRuns; ++i) {
                    evaluate();
                }
            });
            ratios.push_back(ours / reference);
        }
        benchmark::DoNotOptimize(touched);
        state.counters["ratio_preflight_vs_log_walk"] = bench::median(ratios);
    }
    Clock::setShared(previous);
}
BENCHMARK(BM_OnAirSafetyPreflight)->Unit(benchmark::kMicrosecond);

} // namespace
