// How exactly a hand-over starts the incoming row: a log of 201 short generated rows with
// cross-fades of 0.3 s to 0.9 s plays through on the offline output, and each incoming onset in
// the rendered audio is compared with the frame on which the outgoing row reached its overlap
// start. Every row starts with a one-frame spike, so the onsets can be read off the audio.
//
// Counters: `transitions`, `mean_error_ms` and `worst_error_ms` (absolute onset error), and
// `prepared` (hand-overs that took a prepared player over).

#include "../tests/platform/audio/FloatWavWriter.h"

#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/ManualClock.h"
#include "playout/PlayoutEngine.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace kestovane;

namespace {

constexpr int kRows = 201;
constexpr int kHandOverRate = 48000;
constexpr double kRowSeconds = 2.0;

double overlapOf(int row)
{
    return 0.3 + 0.1 * (row % 7);
}

struct HandOverRun {
    int transitions = 0;
    int prepared = 0;
    double meanErrorMs = 0;
    double worstErrorMs = 0;
};

HandOverRun runHandOvers()
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    ManualClock clock;
    Clock::setShared(&clock);
    HandOverRun run;
    {
        const QString file = home.filePath(QStringLiteral("row.wav"));
        test::writeFloatWav(file, kHandOverRate, test::generateFrames(std::llround(kRowSeconds * kHandOverRate), [](std::int64_t n, int) {
            return n == 0 ? 1.0f : 0.01f;
        }));
        QList<PlayoutItem> rows;
        for (int i = 0; i < kRows; ++i) {
            PlayoutItem row;
            row.url = QUrl::fromLocalFile(file);
            row.title = QString::number(i);
            row.duration = QStringLiteral("0:02");
            row.segueToNext.overlapSeconds = overlapOf(i);
            rows.append(row);
        }
        PlayoutEngine engine;
        engine.persistence().setLogWriter([](const QList<PlayoutItem>&) {});
        engine.appendItems(rows);
        QObject::connect(&engine, &PlayoutEngine::preparedOverlapStartChanged, [&engine, &run] {
            if (!engine.preparedOverlapStart() && engine.currentIndex()) {
                ++run.prepared; // cleared by a take-over (or a cancellation, which the count would show)
            }
        });
        OfflineAudioOutput output(engine.audioGraph(), clock);
        output.setRecording(true);
        output.start();
        engine.play();
        double seconds = 0;
        for (int i = 0; i < kRows; ++i) {
            seconds += kRowSeconds - (i + 1 < kRows ? overlapOf(i) : 0.0);
        }
        clock.advance(seconds + 0.5);

        const std::vector<float>& heard = output.recorded();
        std::vector<std::int64_t> onsets;
        for (std::int64_t frame = 0; frame < output.recordedFrames(); ++frame) {
            if (heard[std::size_t(2 * frame)] > 0.5f) {
                onsets.push_back(frame);
            }
        }
        double total = 0;
        for (std::size_t k = 1; k < onsets.size(); ++k) {
            const std::int64_t expected = onsets[k - 1] + std::llround((kRowSeconds - overlapOf(int(k - 1))) * kHandOverRate);
            const double errorMs = std::abs(double(onsets[k] - expected)) * 1000.0 / kHandOverRate;
            total += errorMs;
            run.worstErrorMs = std::max(run.worstErrorMs, errorMs);
        }
        run.transitions = int(onsets.size()) - 1;
        run.meanErrorMs = run.transitions > 0 ? total / run.transitions : 0.0;
    }
    Clock::setShared(nullptr);
    return run;
}

void BM_HandOverOnsetError(benchmark::State& state)
{
    HandOverRun run;
    for (auto _ : state) {
        run = runHandOvers();
    }
    state.counters["transitions"] = run.transitions;
    state.counters["prepared"] = run.prepared;
    state.counters["mean_error_ms"] = run.meanErrorMs;
    state.counters["worst_error_ms"] = run.worstErrorMs;
}
BENCHMARK(BM_HandOverOnsetError)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
