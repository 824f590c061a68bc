// Recalculating the projected start times of a day-long playout log: the clock does it once a
// second while playing, so it must stay linear in the number of rows and announce only the rows
// whose time moved.
//
// Counters: `announced_rows` is the number of rows announced per recalculation, `log_hours` the
// length of the log.

#include "BenchSupport.h"

#include "platform/foundation/Clock.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/PlayoutSchedule.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestovane;

namespace {

// Rows of ten: seven songs of 4 to 6 minutes with scans and cross-fades, two imaging elements and
// one element laid over the song after it. 400 rows last about 23.5 hours.
QList<PlayoutItem> dayLog(int rows)
{
    QList<PlayoutItem> items;
    for (int i = 0; i < rows; ++i) {
        PlayoutItem item;
        item.url = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(i));
        item.title = QString::number(i);
        const int slot = i % 10;
        if (slot == 3 || slot == 7) {
            item.itemType = PlayoutItem::PlayoutItemType::imaging;
            item.duration = QStringLiteral("0:08");
            item.segueToNext.overlapSeconds = 1;
        } else if (slot == 5) {
            item.itemType = PlayoutItem::PlayoutItemType::imaging;
            item.duration = QStringLiteral("0:05");
            item.segueToNext.mode = SegueSettings::Mode::overlay;
            item.segueToNext.overlayStartSeconds = 3;
        } else {
            const int seconds = 240 + (i * 37) % 120;
            item.duration = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
            item.silenceScan = SilenceScanResult{0.3, seconds - 1.5, double(seconds), 0.95, {}, {}};
            item.segueToNext.overlapSeconds = 2 + i % 5;
            item.segueToNext.trimTrackBStartSeconds = 0.2;
        }
        items.append(item);
    }
    return items;
}

struct ScheduleFixture {
    explicit ScheduleFixture(int rows)
    {
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        Clock::setShared(&clock);
        engine = std::make_unique<PlayoutEngine>();
        engine->persistence().setLogWriter([](const QList<PlayoutItem>&) {});
        engine->setItems(dayLog(rows));
        QObject::connect(engine.get(), &PlayoutEngine::rowsChanged,
            [this](int first, int last) { announced += last - first + 1; });
    }
    ~ScheduleFixture()
    {
        engine.reset();
        Clock::setShared(nullptr);
    }

    double logHours() const
    {
        const auto end = engine->schedule().projectedEndDate();
        return end ? double(clock.now().msecsTo(*end)) / 3600000.0 : 0.0;
    }

    QTemporaryDir home;
    bench::SteppedClock clock;
    std::unique_ptr<PlayoutEngine> engine;
    qint64 announced = 0;
};

// Playing: the first row on air, its position moving with the clock, so the projected times of the
// rows after it stand still and nothing is announced.
void BM_RecalculateWhilePlaying(benchmark::State& state)
{
    ScheduleFixture fixture(int(state.range(0)));
    PlayoutEngine& engine = *fixture.engine;
    engine.setItemStatus(0, PlayoutItem::PlayoutStatus::playing);
    engine.setIsPlaying(true);
    engine.setCurrentIndex(0);
    engine.schedule().recalculateScheduledTimes();
    fixture.announced = 0;

    double position = 0;
    for (auto _ : state) {
        // Clock and position go back together before the row would end; the schedule stands.
        const double step = position < 120 ? 1.0 : -120.0;
        fixture.clock.step(step);
        position += step;
        engine.setCurrentPlaybackTime(position);
        engine.schedule().recalculateScheduledTimes();
    }
    state.counters["announced_rows"] = benchmark::Counter(double(fixture.announced), benchmark::Counter::kAvgIterations);
    state.counters["log_hours"] = fixture.logHours();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RecalculateWhilePlaying)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecalculateWhilePlaying)->RangeMultiplier(2)->Range(100, 3200)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

// Idle: the log is projected from now, so every second every queued row moves and is announced.
void BM_RecalculateIdle(benchmark::State& state)
{
    ScheduleFixture fixture(int(state.range(0)));
    PlayoutEngine& engine = *fixture.engine;
    engine.schedule().recalculateScheduledTimes();
    fixture.announced = 0;

    for (auto _ : state) {
        fixture.clock.step(1.0);
        engine.schedule().recalculateScheduledTimes();
    }
    state.counters["announced_rows"] = benchmark::Counter(double(fixture.announced), benchmark::Counter::kAvgIterations);
    state.counters["log_hours"] = fixture.logHours();
}
BENCHMARK(BM_RecalculateIdle)->Arg(400)->Unit(benchmark::kMicrosecond);

} // namespace
