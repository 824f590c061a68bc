// The statistics sheet, open offscreen, over a 500-entry play history whose songs carry 600 × 600
// pictures.
//
// `ratio_stats_refresh_vs_snapshot`: one refresh of the open sheet (snapshot, model, every section
// and the 14 recent rows with their artwork, laid out and painted) against computing the snapshot
// alone on the same history; goal at most 3, which holds only while the pictures are drawn from
// memory instead of being decoded again on every refresh.
// `first_opening_longest_turn_ms`: a new sheet opened over a long history loaded from disk (50,000
// entries of 30,000 songs by 4,000 artists; loading keeps them all), as the toolbar opens it, with the pictures read by the
// application's own loader: the longest main-thread turn from the click until every figure and
// every recent row's picture is shown (goal: 50 ms quiet, 100 ms with every core busy);
// `first_opening_ms` is the whole opening and `long_history_snapshot_ms` the statistics of that
// history computed alone, the turn the sheet would take if it computed them on the main thread.

#include "BenchSupport.h"

#include "statistics/views/RecentPlayRow.h"
#include "statistics/views/StatisticsView.h"
#include "platform/views/NowPlayingArtworkView.h"
#include "playout/PlaybackStatistics.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace kestovane;

namespace {

QByteArray picture(int seed)
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int band = 0; band < 12; ++band) {
        painter.fillRect(0, band * 50, 600, 50, QColor::fromHsv((seed * 37 + band * 19) % 360, 160, 60 + band * 15));
    }
    painter.setPen(QPen(Qt::white, 8));
    painter.drawEllipse(QPoint(300, 300), 100 + seed % 150, 120);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// `entries` plays of `songs` titles by `artists` artists, every sixth play an imaging item.
QList<PlayHistoryEntry> historyWithPictures(int entries = 500, int songs = 40, int artists = 13)
{
    std::vector<QByteArray> pictures;
    for (int index = 0; index < 40; ++index) {
        pictures.push_back(picture(index));
    }
    QList<PlayHistoryEntry> history;
    const QDateTime start(QDate(2026, 1, 14), QTime(0, 0));
    for (int index = 0; index < entries; ++index) {
        PlayHistoryEntry entry;
        entry.date = start.addSecs(index * 170);
        const bool imaging = index % 6 == 5;
        entry.itemType = imaging ? QStringLiteral("imaging") : QStringLiteral("song");
        entry.title = imaging ? QStringLiteral("Station ID %1").arg(index % 4) : QStringLiteral("Song %1").arg(index % songs);
        entry.url = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(entry.title));
        if (!imaging) {
            entry.artist = QStringLiteral("Artist %1").arg(index % artists);
            entry.albumName = QStringLiteral("Album %1").arg(index % 9);
            entry.albumArt = pictures[std::size_t(index % 40)];
        }
        history.append(entry);
    }
    return history;
}

void BM_StatisticsSheetRefresh(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    const QList<PlayHistoryEntry> history = historyWithPictures();
    StatisticsView sheet(StatisticsView::historySource(history));
    // The pictures are decoded on the spot, so every decode the sheet asks for is in the figure.
    sheet.setArtworkLoader([](std::optional<QByteArray> data, std::optional<QString>, std::optional<QUrl>,
                               std::function<void(std::optional<QImage>)> done) {
        done(data ? std::optional<QImage>(QImage::fromData(*data)) : std::nullopt);
    });
    sheet.show();
    QApplication::processEvents();
    const auto refresh = [&sheet] {
        sheet.refreshStatistics();
        bench::runUntil([&sheet] { return !sheet.isComputing(); });
        QApplication::processEvents(); // lays out and paints what changed
    };
    for (auto _ : state) {
        refresh();
    }
    constexpr int kRounds = 20;
    std::vector<double> ratios;
    for (int round = 0; round < 5; ++round) {
        const double snapshotSeconds = bench::secondsOf([&] {
            for (int i = 0; i < kRounds; ++i) {
                benchmark::DoNotOptimize(PlaybackStatisticsSnapshot::compute(history, 80));
            }
        });
        const double refreshSeconds = bench::secondsOf([&] {
            for (int i = 0; i < kRounds; ++i) {
                refresh();
            }
        });
        ratios.push_back(refreshSeconds / snapshotSeconds);
    }
    state.counters["ratio_stats_refresh_vs_snapshot"] = bench::median(ratios);
    // The floor beside it: the same sheet over an empty history (header, summary, cards, notes).
    StatisticsView empty([](int) { return [] { return PlaybackStatisticsSnapshot::empty(); }; });
    empty.show();
    QApplication::processEvents();
    const double emptySeconds = bench::secondsOf([&] {
        for (int i = 0; i < kRounds; ++i) {
            empty.refreshStatistics();
            bench::runUntil([&empty] { return !empty.isComputing(); });
            QApplication::processEvents();
        }
    });
    const double snapshotSeconds = bench::secondsOf([&] {
        for (int i = 0; i < kRounds; ++i) {
            benchmark::DoNotOptimize(PlaybackStatisticsSnapshot::compute(history, 80));
        }
    });
    state.counters["empty_sheet_refresh_vs_snapshot"] = emptySeconds / snapshotSeconds;
}

bool everythingShown(const StatisticsView& sheet, int plays)
{
    if (sheet.model().snapshot().totalItemsPlayed != plays || sheet.recentRows().size() != StatisticsView::kRecentRowsShown) {
        return false;
    }
    return std::all_of(sheet.recentRows().cbegin(), sheet.recentRows().cend(),
        [](const RecentPlayRow* row) { return row->showsImaging() || row->artwork()->image().has_value(); });
}

void BM_StatisticsSheetFirstOpening(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    const QList<PlayHistoryEntry> history = historyWithPictures(50000, 30000, 4000);
    std::vector<double> longestTurns;
    std::vector<double> openings;
    for (auto _ : state) {
        std::unique_ptr<StatisticsView> sheet;
        double longestTurn = 0;
        QElapsedTimer opening;
        // The sheet is made and opened inside the loop, so making it counts as a turn of its own.
        QTimer::singleShot(0, [&] {
            opening.start();
            sheet = std::make_unique<StatisticsView>(StatisticsView::historySource(history));
            sheet->open();
        });
        bench::runUntil([&] { return sheet && everythingShown(*sheet, int(history.size())); }, &longestTurn);
        openings.push_back(double(opening.nsecsElapsed()) / 1e9);
        longestTurns.push_back(longestTurn);
        sheet.reset();
        QApplication::processEvents();
    }
    state.counters["first_opening_longest_turn_ms"] = bench::median(longestTurns) * 1000;
    state.counters["first_opening_ms"] = bench::median(openings) * 1000;
    std::vector<double> computations;
    for (int round = 0; round < 3; ++round) {
        computations.push_back(
            bench::secondsOf([&] { benchmark::DoNotOptimize(PlaybackStatisticsSnapshot::compute(history, 80)); }));
    }
    state.counters["long_history_snapshot_ms"] = bench::median(computations) * 1000;
}

} // namespace

BENCHMARK(BM_StatisticsSheetFirstOpening)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StatisticsSheetRefresh)->Unit(benchmark::kMillisecond)->Iterations(10);
