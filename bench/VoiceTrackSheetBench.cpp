// The voice-track sheet's search over 5,000 takes: one keystroke's filter and order (title, else
// the cached date text) against a plain case-insensitive scan of the same titles, in the same run.

#include "BenchSupport.h"

#include "recording/VoiceTrackManager.h"
#include "recording/views/VoiceTrackSheet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestovane;
using kestovane::bench::secondsOf;

namespace {

constexpr int kSheetTakeCount = 5000;

// A take's file name in the library's form, "vt-" + UUID + extension.
QString takeFileName(int i)
{
    return QStringLiteral("vt-00000000-0000-0000-0000-%1.caf").arg(i, 12, 10, QLatin1Char('0'));
}

QJsonArray generatedTakes()
{
    static const QStringList words = {"Morning break", "Weather intro", "Station tease", "Traffic", "Back announce"};
    QJsonArray items;
    for (int i = 0; i < kSheetTakeCount; ++i) {
        items.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"title", QStringLiteral("%1 %2").arg(words[i % words.size()]).arg(i)},
            {"fileName", takeFileName(i)}, {"createdAt", 700000000.0 - i * 3600.0},
            {"durationSeconds", 5.0 + i % 90}, {"trimStartSeconds", 0.0}, {"trimEndSeconds", 0.0}});
    }
    return items;
}

void BM_VoiceTrackSheetKeystroke(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    QFile file(QDir(folder.path()).filePath(QStringLiteral("voiceTracks.json")));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(QJsonObject{{"items", generatedTakes()}}).toJson(QJsonDocument::Compact));
    file.close();
    for (int i = 0; i < kSheetTakeCount; ++i) { // the library keeps only takes whose file is there
        QFile take(QDir(folder.path()).filePath(takeFileName(i)));
        take.open(QIODevice::WriteOnly);
    }
    VoiceTrackManager manager(folder.path());
    VoiceTrackSheet sheet({nullptr, &manager, nullptr, nullptr, nullptr, {}});
    sheet.setSearchText(QStringLiteral("x")); // formats every date text once, as the first keystroke does
    const QStringList queries = {QStringLiteral("b"), QStringLiteral("weather 12")};
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        for (const QString& text : queries) {
            sheet.setSearchText(text);
            ours += secondsOf([&] { benchmark::DoNotOptimize(sheet.visibleTracks()); });
            reference += secondsOf([&] {
                QList<VoiceTrackItem> found;
                for (const VoiceTrackItem& track : manager.items()) {
                    if (track.title.contains(text, Qt::CaseInsensitive)) {
                        found.append(track);
                    }
                }
                benchmark::DoNotOptimize(found);
            });
        }
    }
    state.counters["take_filter_ms"] = ours / (state.iterations() * queries.size()) * 1000;
    state.counters["takes"] = double(manager.items().size());
    state.counters["ratio_take_filter_vs_scan"] = ours / reference;
}
BENCHMARK(BM_VoiceTrackSheetKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
