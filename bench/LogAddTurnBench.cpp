// What the main thread does for one add to a 5,000-row log beside the save: the station's
// rules checked against every row (and the play history), and the file checks' bookkeeping of
// the changed rows. Counters, in milliseconds:
// `add_rules_first_ms`: the rules for the first add to a log, every row's texts folded afresh;
// `add_rules_ms`: the median of later adds, whose rows were seen before;
// `preflight_sync_ms`: the file checks taking the rows after an add (the tests themselves run on a
// worker and are left out).

#include "BenchSupport.h"
#include "HeldTaskRunner.h"

#include "platform/foundation/UserDefaults.h"
#include "playout/AddToLogRules.h"
#include "playout/PlayoutEngine.h"
#include "studio/PreflightFileCache.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace kestovane;

namespace {

constexpr int kAddTurnRows = 5000;
constexpr int kAddTurnAdds = 9;

// `round` makes every text new, so that nothing of an earlier round is known.
PlayoutItem addTurnRow(int number, int round)
{
    PlayoutItem row;
    row.url = QUrl::fromLocalFile(QStringLiteral("/music/Artist %1/Album/Track %2.mp3").arg(number % 900).arg(number));
    row.title = QStringLiteral("Title Number %1 (feat. Guest %2) %3").arg(number).arg(number % 50).arg(round);
    row.artist = QStringLiteral("Artist %1 & The Band %2 %3").arg(number % 900).arg(number % 40).arg(round);
    row.duration = QStringLiteral("3:20");
    return row;
}

QList<PlayoutItem> addTurnLog(int round)
{
    QList<PlayoutItem> rows;
    rows.reserve(kAddTurnRows);
    for (int number = 0; number < kAddTurnRows; ++number) {
        rows.append(addTurnRow(number, round));
    }
    return rows;
}

void BM_LogAddTurn(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    bench::TemporaryHome home;
    bench::SteppedClock clock;
    Clock::setShared(&clock);
    PlayoutEngine::registerRuleDefaults();
    UserDefaults::standard().setBool(RuleKey::preventSameTitle, true);
    const QList<PlayHistoryEntry> history;
    std::vector<double> firstMs;
    std::vector<double> laterMs;
    std::vector<double> preflightMs;
    int round = 0;
    for (auto _ : state) {
        const QList<PlayoutItem> log = addTurnLog(++round);
        // A candidate no row shares an artist or title with: every row is looked at.
        int added = 0;
        const auto checkAdd = [&] {
            PlayoutItem candidate = addTurnRow(kAddTurnRows + 1000 + added++, round);
            candidate.artist = QStringLiteral("Someone Else %1").arg(added);
            benchmark::DoNotOptimize(validatePlayoutRules(candidate, log, history));
        };
        firstMs.push_back(bench::secondsOf(checkAdd) * 1000.0);
        for (int i = 0; i < kAddTurnAdds; ++i) {
            laterMs.push_back(bench::secondsOf(checkAdd) * 1000.0);
        }

        // The file tests' jobs run outside the measured turn: on the application's worker they
        // cost the main thread nothing.
        auto runner = std::make_shared<test::HeldTaskRunner>();
        PreflightFileCache preflight(clock, runner, [](const QUrl&) { return true; });
        QList<QUrl> urls;
        for (const PlayoutItem& row : log) {
            urls.append(row.url);
        }
        preflight.setUrls(urls);
        runner->runAll();
        for (int i = 0; i < kAddTurnAdds; ++i) {
            urls.append(QUrl::fromLocalFile(QStringLiteral("/music/added/%1.mp3").arg(i)));
            preflightMs.push_back(bench::secondsOf([&] {
                preflight.setUrls(urls);
                benchmark::DoNotOptimize(preflight.missingCount());
            }) * 1000.0);
            runner->runAll();
        }
    }
    Clock::setShared(nullptr);
    state.counters["add_rules_first_ms"] = bench::median(firstMs);
    state.counters["add_rules_ms"] = bench::median(laterMs);
    state.counters["preflight_sync_ms"] = bench::median(preflightMs);
}

} // namespace

BENCHMARK(BM_LogAddTurn)->Unit(benchmark::kMillisecond)->Iterations(5);
