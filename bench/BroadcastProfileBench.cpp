// `ratio_profile_keystroke_vs_round_trip`: one keystroke in the host field of the broadcasting
// settings with 20 stored profiles (the binding, the encoding, the store and the toolbar's reload
// through the key's change signal), against encoding the same list with JsonWriter and decoding it
// back with the toolbar's strict decodeList, in the same run; goal at most 3.
//
// `BM_KeptCopyPasswordScrub`: the password scrub of a kept copy of the preferences file holding
// two profiles, behind a clock library of 12 clocks (32 KB), a value of 1 MB and one of 8 MB, and
// over 8 MB of text dense with keys and quotes: `scrub_ms_median` and `mb_per_s`, which stays
// about the same at every size when the cost is linear in the text.

#include "BenchSupport.h"

#include "app/QuickBroadcastControls.h"
#include "platform/foundation/PreferencesFile.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/BroadcastProfileStore.h"
#include "streaming/BroadcastService.h"
#include "streaming/PasswordScrub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

enum class ScrubbedFile { twelveClocks, oneMegabyteBefore, eightMegabytesBefore, denseWithQuotes };

QByteArray keptPreferencesCopy(ScrubbedFile shape)
{
    if (shape == ScrubbedFile::denseWithQuotes) {
        QByteArray text;
        while (text.size() < 8 * 1000 * 1000) {
            text += "\"name\":\"\\\"port\\\":\"password\":\"\"\"";
        }
        return text;
    }
    QJsonArray profiles;
    for (const char* name : {"Main", "Backup"}) {
        profiles.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}, {"name", name},
            {"host", "stream.example.org"}, {"port", "8000"}, {"password", "Seed-Password-1"}, {"username", "source"}});
    }
    QByteArray before;
    switch (shape) {
    case ScrubbedFile::twelveClocks: before = QByteArray(24 * 1024, 'c'); break;
    case ScrubbedFile::oneMegabyteBefore: before = QByteArray(1000 * 1000, 'c'); break;
    default: before = QByteArray(8 * 1000 * 1000, 'c'); break;
    }
    return PreferencesFile::encode({{QStringLiteral("Kestovane.PlayoutAutomation.ClockLibrary.v1"), before},
        {QStringLiteral("broadcastConfigsJSON"), QString::fromUtf8(QJsonDocument(profiles).toJson(QJsonDocument::Compact))}});
}

void BM_KeptCopyPasswordScrub(benchmark::State& state)
{
    const QByteArray copy = keptPreferencesCopy(ScrubbedFile(state.range(0)));
    std::vector<double> seconds;
    for (auto _ : state) {
        QByteArray cleaned;
        seconds.push_back(bench::secondsOf([&] { cleaned = PasswordScrub::clean(copy); }));
        state.SetIterationTime(seconds.back());
        if (cleaned.contains("Seed-Password-1")) {
            state.SkipWithError("a password was left");
        }
    }
    const double median = bench::median(seconds);
    state.counters["scrub_ms_median"] = 1000.0 * median;
    state.counters["mb_per_s"] = double(copy.size()) / (1024.0 * 1024.0) / median;
}
BENCHMARK(BM_KeptCopyPasswordScrub)
    ->ArgName("file")
    ->Arg(int(ScrubbedFile::twelveClocks))
    ->Arg(int(ScrubbedFile::oneMegabyteBefore))
    ->Arg(int(ScrubbedFile::eightMegabytesBefore))
    ->Arg(int(ScrubbedFile::denseWithQuotes))
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
