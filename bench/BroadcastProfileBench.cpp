// `ratio_profile_keystroke_vs_round_trip`: one keystroke in the host field of the broadcasting
// settings with 20 stored profiles (the binding, the encoding, the store and the toolbar's reload
// through the key's change signal), against encoding the same list with JsonWriter and decoding it
// back with the toolbar's strict decodeList, in the same run; goal at most 3.

#include "BenchSupport.h"

#include "app/QuickBroadcastControls.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/BroadcastProfileStore.h"
#include "streaming/BroadcastService.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

using namespace kestovane;

namespace {

void BM_BroadcastProfileKeystroke(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir home;
    bench::SteppedClock clock;
    UserDefaults defaults(home.filePath(QStringLiteral("preferences.json")), &clock);
    BroadcastService service;
    BroadcastProfileStore settings(defaults, clock, nullptr);
    settings.loadBroadcastConfigs();
    while (settings.configs().size() < 20) {
        settings.addBroadcastServer();
    }
    for (const BroadcastServerConfig& profile : settings.configs()) {
        settings.setField(profile.id, &BroadcastServerConfig::host, QStringLiteral("stream%1.example.org").arg(profile.name.size()));
    }
    QuickBroadcastControls toolbar(service, defaults, [] { return std::optional<QString>(); });
    const QUuid typedInto = settings.configs().at(10).id;
    const QString hosts[2] = {QStringLiteral("icecast.example.org"), QStringLiteral("icecast.example.or")};
    int keystrokes = 0;

    const auto keystroke = [&] { settings.setField(typedInto, &BroadcastServerConfig::host, hosts[keystrokes++ % 2]); };
    qsizetype decoded = 0;
    const auto roundTrip = [&] {
        const std::optional<QString> text = BroadcastServerConfig::encodeList(settings.configs());
        decoded += BroadcastServerConfig::decodeList(*text)->size();
    };
    for (auto _ : state) {
        keystroke();
    }
    if (toolbar.configs().size() != 20 || toolbar.configs().at(10).host != settings.configs().at(10).host) {
        state.SkipWithError("the toolbar did not follow the keystroke");
        return;
    }
    constexpr int kRuns = 500;
    std::vector<double> ratios;
    for (int round = 0; round < 5; ++round) {
        const double reference = bench::secondsOf([&] {
            for (int i = 0; i < kRuns; ++i) {
                roundTrip();
            }
        });
        const double ours = bench::secondsOf([&] {
            for (int i = 0; i < kRuns; ++i) {
                keystroke();
            }
        });
        ratios.push_back(ours / reference);
    }
    benchmark::DoNotOptimize(decoded);
    state.counters["ratio_profile_keystroke_vs_round_trip"] = bench::median(ratios);
}
BENCHMARK(BM_BroadcastProfileKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
