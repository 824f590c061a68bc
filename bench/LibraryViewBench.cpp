// One keystroke in a 50,000-song music tab, from the search text through the published list to the
// repainted table (offscreen, the typing delay advanced on a manual clock), against a plain
// substring scan of the same folded blobs, in the same run.

#include "library/LibrarySongIndex.h"
#include "library/MusicLibraryManager.h"
#include "library/views/LibraryView.h"
#include "library/views/MusicTabView.h"
#include "platform/foundation/ManualClock.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>

using namespace kestovane;

namespace {

// Runs each job, and then the continuation it returns, on the calling thread before start() comes
// back. Work the view hands to this runner therefore ends inside the call that started it, and its
// cost falls within the timed keystroke.
class InlineTaskRunner final : public BackgroundTaskRunner {
public:
    void start(Job job) override
    {
        // A job may return an empty continuation, which must not be called.
        if (Continuation continuation = job()) {
            continuation();
        }
    }
};

void BM_LibraryKeystrokeInTheView(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    ManualClock clock;
    // The shared pointer refers to a local object, so the inner block destroys the view and
    // library before it is cleared.
    Clock::setShared(&clock);
    {
        QTemporaryDir folder;
        MusicLibraryManager library(folder.path());
        QList<Song> songs;
        // The remainders repeat values: 4,000 artists have 12 or 13 songs each, 9,000 albums 5 or
        // 6.
        for (int i = 0; i < 50000; ++i) {
            Song song;
            song.title = QStringLiteral("Song Title Number %1").arg(i);
            song.artist = QStringLiteral("The Artist %1").arg(i % 4000);
            song.albumName = QStringLiteral("Album %1").arg(i % 9000);
            song.genre = i % 2 ? QStringLiteral("Pop") : QStringLiteral("Rock");
            song.durationSeconds = 120 + i % 300;
            songs.append(song);
        }
        library.setSongs(songs);
        LibraryPaneModel::Services services;
        services.library = &library;
        LibraryView view(services, std::make_shared<InlineTaskRunner>());
        view.resize(960, 700);
        view.show();
        library.incrementContentVersion();
        QCoreApplication::processEvents();
        // A second pass takes up events posted during the first, keeping them out of the first
        // timing.
        QCoreApplication::processEvents();
        QTableView* table = view.musicTab()->table();

        // "e" occurs in every title; "artist 12", ignoring case, fits artists 12, 120 to 129 and
        // 1200 to 1299, 1,443 songs. Alternating them changes the search each time.
        const QStringList texts = {QStringLiteral("e"), QStringLiteral("artist 12")};
        double ours = 0;
        double reference = 0;
        int keystrokes = 0;
        for (auto _ : state) {
            for (const QString& text : texts) {
                ours += bench::secondsOf([&] {
                    view.pane().setSearchText(text);
                    clock.advance(LibraryPaneModel::kSearchDebounce);
                    // repaint() paints before it returns, where update() would leave the painting
                    // outside the measurement.
                    table->viewport()->repaint();
                });
                ++keystrokes;
                reference += bench::secondsOf([&] {
                    QList<QUuid> ids;
                    for (const LibrarySongIndex& record : view.pane().libraryIndex()->records()) {
                        if (record.searchBlob.contains(text)) {
                            ids.append(record.id);
                        }
                    }
                    benchmark::DoNotOptimize(ids);
                });
            }
        }
        state.counters["keystroke_view_ms"] = ours / keystrokes * 1000;
        // Both sums cover the same ten searches, so they divide directly.
        state.counters["ratio_keystroke_view_vs_scan"] = ours / reference;
    }
    Clock::setShared(nullptr);
}
BENCHMARK(BM_LibraryKeystrokeInTheView)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
