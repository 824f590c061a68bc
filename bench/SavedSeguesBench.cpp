// One keystroke in the Saved Segues tab's search over 2,000 saved segues of 12 items (the counts,
// the visible list and the card model's update), against a plain substring scan of the same
// 2,000 pre-folded search texts, both in the same run.

#include "BenchSupport.h"

#include "library/views/SavedSegueFilter.h"
#include "library/views/SavedSegueListModel.h"
#include "library/views/SavedSeguesLibraryModel.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/TextFolding.h"
#include "playout/SavedSegueStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestovane;

namespace {

constexpr int kSegueCount = 2000;
constexpr int kItemsPerSegue = 12;

// Apart from the random item ids, the records depend only on their index, so every run searches
// the same texts.
QList<SavedSegueRecord> generatedSegues()
{
    // Indexed by k % 3, so the 12 items of a segue are 8 songs and 4 imaging items.
    static const QStringList types = {"song", "song", "imaging"};
    QList<SavedSegueRecord> records;
    records.reserve(kSegueCount);
    for (int i = 0; i < kSegueCount; ++i) {
        SavedSegueRecord record;
        // One name in ten carries accents, 200 of the 2,000, so that folding has something to
        // change.
        record.name = i % 10 == 0 ? QStringLiteral("Matinée café %1").arg(i) : QStringLiteral("Drive time hand-over %1").arg(i);
        record.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC);
        record.updatedAt = record.createdAt;
        for (int k = 0; k < kItemsPerSegue; ++k) {
            ShowSnapshotItem item;
            item.id = QUuid::createUuid();
            item.url = QUrl::fromLocalFile(QStringLiteral("/music/%1-%2.mp3").arg(i).arg(k));
            item.title = QStringLiteral("Track Title %1").arg(i * kItemsPerSegue + k);
            item.itemType = types.at(k % types.size());
            // Neighbouring segues share artists: segue 5 has artists 5 to 16 and segue 6 has 6 to
            // 17, wrapping at 700.
            item.artist = QStringLiteral("The Artist %1").arg((i + k) % 700);
            if (k % 3) {
                item.albumName = QStringLiteral("Album %1").arg((i * 7 + k) % 900);
            }
            item.duration = QStringLiteral("3:%1").arg(k % 60, 2, 10, QLatin1Char('0'));
            record.items.append(item);
        }
        records.append(record);
    }
    return records;
}

void BM_SavedSegueKeystroke(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("savedSegues.json"));
    // The file has to be written before the store is built on its path, since nothing adds segues
    // afterwards.
    writeFileAtomically(path, toCompactJson(encodeRecordList(generatedSegues(), SavedSegueRecord::encode).array));
    SavedSegueStore store(QUrl::fromLocalFile(path));
    SavedSeguesLibraryModel model(&store, nullptr);
    SavedSegueListModel cards(model);
    QStringList folded;
    // Folding happens here, outside the timing, so the reference pays for the substring search
    // alone.
    for (const SavedSegueRecord& record : store.segues()) {
        folded.append(foldedText(SavedSegueFilter::searchText(record)));
    }
    // Typing "artist 12", then taking it back.
    QStringList keystrokes;
    const QString typed = QStringLiteral("artist 12");
    for (int n = 1; n <= typed.size(); ++n) {
        keystrokes.append(typed.left(n));
    }
    // Starts one short of the full text, so no two successive keystrokes are equal. The 9
    // characters give 9 steps up and 9 down, 18 in all, and the last is empty, which leaves the
    // search cleared for the next iteration.
    for (int n = typed.size() - 1; n >= 0; --n) {
        keystrokes.append(typed.left(n));
    }

    double ours = 0;
    double reference = 0;
    int shown = 0;
    for (auto _ : state) {
        for (const QString& text : keystrokes) {
            // Counts and row count are read inside the timed part, so work put off until they are
            // asked for is still charged to the keystroke.
            ours += bench::secondsOf([&] {
                model.setSearchText(text);
                int counted = 0;
                for (SavedSegueCategory category : SavedSegueCategories::allCases) {
                    counted += model.categoryCount(category);
                }
                benchmark::DoNotOptimize(counted);
                shown = cards.rowCount();
            });
            const QString query = text.trimmed();
            reference += bench::secondsOf([&] {
                QList<int> rows;
                for (int row = 0; row < folded.size(); ++row) {
                    // An empty query lists every row, as after the last deletion.
                    if (query.isEmpty() || folded.at(row).contains(query)) {
                        rows.append(row);
                    }
                }
                benchmark::DoNotOptimize(rows);
            });
        }
    }
    benchmark::DoNotOptimize(shown);
    // Both sums run over all iterations: 10 passes of 18 keystrokes divide the seconds by 180,
    // giving a mean in milliseconds.
    state.counters["keystroke_ms"] = ours / (state.iterations() * keystrokes.size()) * 1000;
    state.counters["ratio_saved_segue_keystroke_vs_scan"] = ours / reference;
}
// Without manual time, the benchmark's own reported time includes the reference scan, so only the
// counters separate the two.
BENCHMARK(BM_SavedSegueKeystroke)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
