// Filing 500 selected takes of a 2,000-take library under a category from the Voice Tracks tab,
// against one save of that library (a single take's category change), in the same run. The bulk
// action must write the library once, not once per take.

#include "BenchSupport.h"

#include "library/views/voicetracks/VoiceTrackLibraryModel.h"
#include "recording/VoiceTrackManager.h"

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

constexpr int kTakeCount = 2000;
constexpr int kSelectedCount = 500;

// Prepares the folder the manager is built on: voiceTracks.json plus one empty file per take. It
// has to finish before the VoiceTrackManager is constructed.
void writeLibrary(const QString& folder)
{
    QJsonArray items;
    for (int i = 0; i < kTakeCount; ++i) {
        const QString fileName = QStringLiteral("vt-%1.caf").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Each take is dated 600 seconds before the previous one, so index 0 is the newest;
        // lengths cycle from 8 to 47 seconds.
        items.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"title", QStringLiteral("Break %1").arg(i)}, {"fileName", fileName},
            {"createdAt", 700000000.0 - i * 600.0}, {"durationSeconds", 8.0 + i % 40}, {"trimStartSeconds", 0.0},
            {"trimEndSeconds", 0.0}});
        QFile take(QDir(folder).filePath(fileName));
        take.open(QIODevice::WriteOnly); // the library keeps only takes whose file is there
    }
    const QJsonArray categories{QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"name", "News"},
                                    {"colorHex", "#3B82F6"}, {"iconSymbol", "mic.fill"}},
        QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"name", "Sport"}, {"colorHex", "#22C55E"},
            {"iconSymbol", "bolt.fill"}}};
    // Closed by its destructor on return, which flushes the text before the manager is given the
    // folder.
    QFile file(QDir(folder).filePath(QStringLiteral("voiceTracks.json")));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(QJsonObject{{"items", items}, {"categories", categories}}).toJson(QJsonDocument::Compact));
}

void BM_VoiceTrackBulkAssign(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    writeLibrary(folder.path());
    VoiceTrackManager manager(folder.path());
    VoiceTrackLibraryModel tab({&manager, nullptr, nullptr, nullptr, nullptr, {}});
    tab.selectTrack(tab.filteredTrackIDs().at(100), false);
    // Rows 100 to 599 with both ends included make 500 takes: 100 + 500 - 1 = 599, inside the
    // 2,000 rows. The "selected" counter reports the size actually reached.
    tab.selectTrack(tab.filteredTrackIDs().at(100 + kSelectedCount - 1), true);
    const QList<VoiceTrackItem> selected = tab.selectedTracks();
    double ours = 0;
    double reference = 0;
    int round = 0;
    for (auto _ : state) {
        // Alternates so that a round never names the category of the round before: round 0 is
        // News, round 1 Sport, round 2 News again.
        const QString name = round++ % 2 == 0 ? QStringLiteral("News") : QStringLiteral("Sport");
        ours += secondsOf([&] { tab.assignCategory(name, selected); });
        // Fetched outside the timed lambda, so the lookup and copy do not count toward the
        // reference.
        const VoiceTrackItem one = manager.items().first();
        reference += secondsOf([&] { manager.setCategory(name, one); });
    }
    state.counters["bulk_assign_ms"] = ours / double(state.iterations()) * 1000;
    state.counters["one_save_ms"] = reference / double(state.iterations()) * 1000;
    state.counters["selected"] = double(selected.size());
    // Both sums cover the same rounds, so the iteration count cancels out. Near 1 the bulk action
    // costs about one save; a write per take would push it toward 500.
    state.counters["ratio_bulk_assign_vs_one_save"] = ours / reference;
}
// The time the framework itself reports spans both calls of a round; only the counters separate
// them.
BENCHMARK(BM_VoiceTrackBulkAssign)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
