// The statistics sheet, open offscreen, over a 500-entry play history whose songs carry 600 × 600
// pictures.
//
// `ratio_stats_refresh_vs_snapshot`: one refresh of the open sheet (snapshot, model, every section
// and the 14 recent rows with their artwork, laid out and painted) against computing the snapshot
// alone on the same history; goal at most 3, which holds only while the pictures are drawn from
// memory instead of being decoded again on every refresh.

#include "BenchSupport.h"

#include "onboarding/views/StatisticsView.h"
#include "playout/PlaybackStatistics.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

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

QList<PlayHistoryEntry> historyWithPictures()
{
    std::vector<QByteArray> pictures;
    for (int index = 0; index < 40; ++index) {
        pictures.push_back(picture(index));
    }
    QList<PlayHistoryEntry> history;
    const QDateTime start(QDate(2026, 1, 14), QTime(0, 0));
    for (int index = 0; index < 500; ++index) {
        PlayHistoryEntry entry;
        entry.date = start.addSecs(index * 170);
        const bool imaging = index % 6 == 5;
        entry.itemType = imaging ? QStringLiteral("imaging") : QStringLiteral("song");
        entry.title = imaging ? QStringLiteral("Station ID %1").arg(index % 4) : QStringLiteral("Song %1").arg(index % 40);
        entry.url = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(entry.title));
        if (!imaging) {
            entry.artist = QStringLiteral("Artist %1").arg(index % 13);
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
    StatisticsView sheet([&history](int recentLimit) { return PlaybackStatisticsSnapshot::compute(history, recentLimit); });
    // The pictures are decoded on the spot, so every decode the sheet asks for is in the figure.
    sheet.setArtworkLoader([](std::optional<QByteArray> data, std::optional<QString>, std::optional<QUrl>,
                               std::function<void(std::optional<QImage>)> done) {
        done(data ? std::optional<QImage>(QImage::fromData(*data)) : std::nullopt);
    });
    sheet.show();
    QApplication::processEvents();
    const auto refresh = [&sheet] {
        sheet.refreshStatistics();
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
    StatisticsView empty([](int) { return PlaybackStatisticsSnapshot::empty(); });
    empty.show();
    QApplication::processEvents();
    const double emptySeconds = bench::secondsOf([&] {
        for (int i = 0; i < kRounds; ++i) {
            empty.refreshStatistics();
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

} // namespace

BENCHMARK(BM_StatisticsSheetRefresh)->Unit(benchmark::kMillisecond)->Iterations(10);
