// The playout log list on screen, 400 and 5,000 rows, offscreen.
//
// `ratio_log_tick_vs_plain_paint`: one row-clock tick (the time moves on and the visible rows are
// painted again) against painting the same visible rows' texts and card rectangles with plain
// QPainter calls; goal at most 2, for 400 and for 5,000 rows.
// `ratio_long_log_refresh_vs_plain_paint`: with 5,000 rows in the whole log panel (header and
// list), the main thread's time for each of an idle schedule refresh, an insert and a Next, until
// the window has painted again, against one plain repaint of the visible rows; the figure is the
// slowest of the three; goal at most 2. Both sides count the main thread's own processor time, so
// other work on a busy machine (and the decoder threads a Next starts) stays out of the figure.
// `ratio_log_insert_vs_plain_model`: an engine insert in the middle of the log, taken up by the
// list model and laid out by the list, against inserting one row into a QStandardItemModel of 400
// rows shown in a QListView; goal at most 3.

#include "BenchSupport.h"

#include "platform/foundation/Clock.h"
#include "playout/PlayoutEngine.h"
#include "playout/views/PlayoutLogDelegate.h"
#include "playout/views/PlayoutLogListView.h"
#include "playout/views/PlayoutLogSelection.h"
#include "playout/views/PlayoutLogView.h"
#include "playout/SavedSegueStore.h"
#include "playout/engine/PlayoutSchedule.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

using namespace kestovane;

namespace {

QApplication& application()
{
    bench::ensureOffscreenApplication();
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

QList<PlayoutItem> benchLog(int rows)
{
    QList<PlayoutItem> items;
    for (int i = 0; i < rows; ++i) {
        PlayoutItem item;
        item.url = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(i));
        item.title = QStringLiteral("Song title number %1").arg(i);
        item.artist = QStringLiteral("Artist %1").arg(i % 37);
        item.duration = QStringLiteral("3:%1").arg(10 + i % 50);
        if (i % 10 == 5) {
            item.itemType = PlayoutItem::PlayoutItemType::imaging;
            item.duration = QStringLiteral("0:06");
            item.segueToNext.mode = SegueSettings::Mode::overlay;
            item.segueToNext.overlayStartSeconds = 3;
        } else if (i % 3 == 0) {
            item.segueToNext.overlapSeconds = 2;
        }
        items.append(item);
    }
    return items;
}

struct LogViewFixture {
    explicit LogViewFixture(int rows = 400)
    {
        application();
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        Clock::setShared(&clock);
        engine = std::make_unique<PlayoutEngine>();
        engine->persistence().setLogWriter([](const QList<PlayoutItem>&) {});
        engine->segueAnalysis().setLoadSilenceScan({});
        engine->setItems(benchLog(rows));
        engine->schedule().recalculateScheduledTimes();
        selection = std::make_unique<PlayoutLogSelection>(*engine);
        list = std::make_unique<PlayoutLogListView>(*engine, *selection);
        list->resize(560, 900);
        list->show();
        QApplication::processEvents();
    }
    ~LogViewFixture()
    {
        list.reset();
        selection.reset();
        engine.reset();
        Clock::setShared(nullptr);
    }

    QTemporaryDir home;
    bench::SteppedClock clock;
    std::unique_ptr<PlayoutEngine> engine;
    std::unique_ptr<PlayoutLogSelection> selection;
    std::unique_ptr<PlayoutLogListView> list;
};

// Paints what the list shows for its visible rows with plain calls: a card, a status bar, the
// time, the title, the artist and the duration of each.
class PlainRowsWidget final : public QWidget {
public:
    PlainRowsWidget(const QList<PlayoutItem>& items, int rows)
        : m_items(items)
        , m_rows(rows)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(20, 22, 25));
        QFont title;
        title.setPixelSize(13);
        QFont detail;
        detail.setPixelSize(10);
        int y = 0;
        for (int row = 0; row < m_rows && row < m_items.size(); ++row) {
            const PlayoutItem& item = m_items.at(row);
            const QRectF card(8, y + 3, width() - 16, 60);
            QPainterPath path;
            path.addRoundedRect(card, 9, 9);
            painter.fillPath(path, QColor(255, 255, 255, 12));
            painter.setPen(QColor(255, 255, 255, 15));
            painter.drawPath(path);
            painter.fillRect(QRectF(card.left(), card.top(), 3, card.height()), QColor(10, 132, 255));
            painter.setFont(detail);
            painter.setPen(QColor(235, 235, 245, 153));
            painter.drawText(QRectF(card.left() + 10, card.top() + 16, 64, 14), Qt::AlignCenter,
                QStringLiteral("06:%1:00").arg(row % 60, 2, 10, QLatin1Char('0')));
            painter.drawText(QRectF(card.left() + 10, card.top() + 30, 64, 14), Qt::AlignCenter, QStringLiteral("in 3:05"));
            painter.drawText(QRectF(card.left() + 140, card.top() + 30, 200, 14), Qt::AlignLeft, *item.artist);
            painter.drawText(QRectF(card.right() - 50, card.top() + 20, 40, 14), Qt::AlignRight, *item.duration);
            painter.setFont(title);
            painter.setPen(QColor(255, 255, 255, 217));
            painter.drawText(QRectF(card.left() + 140, card.top() + 10, 300, 18), Qt::AlignLeft, item.title);
            y += 94;
        }
    }

private:
    QList<PlayoutItem> m_items;
    int m_rows;
};

// Seconds of processor time the calling thread spent on `work`.
double threadSecondsOf(const std::function<void()>& work)
{
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
    };
    const double start = now();
    work();
    return now() - start;
}

int visibleRows(const PlayoutLogListView& list)
{
    int rows = 0;
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        if (list.visualRect(list.model()->index(row, 0)).intersects(list.viewport()->rect())) {
            ++rows;
        }
    }
    return rows;
}

void BM_LogRowClockTick(benchmark::State& state)
{
    LogViewFixture fixture(int(state.range(0)));
    PlainRowsWidget plain(fixture.engine->items(), visibleRows(*fixture.list));
    plain.resize(fixture.list->viewport()->size());
    plain.show();
    QApplication::processEvents();

    const double reference = bench::secondsOf([&plain] {
        for (int i = 0; i < 50; ++i) {
            plain.repaint();
        }
    }) / 50;
    for (auto _ : state) {
        fixture.clock.step(1.0);
        fixture.list->advanceRowClock();
        fixture.list->viewport()->repaint();
    }
    const double ours = bench::secondsOf([&fixture] {
        for (int i = 0; i < 50; ++i) {
            fixture.clock.step(1.0);
            fixture.list->advanceRowClock();
            fixture.list->viewport()->repaint();
        }
    }) / 50;
    state.counters["visible_rows"] = visibleRows(*fixture.list);
    state.counters["tick_ms"] = ours * 1000;
    state.counters["plain_paint_ms"] = reference * 1000;
    state.counters["ratio_log_tick_vs_plain_paint"] = ours / reference;
}
BENCHMARK(BM_LogRowClockTick)->Arg(400)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_LogInsertInTheMiddle(benchmark::State& state)
{
    LogViewFixture fixture;
    QStandardItemModel plainModel;
    for (const PlayoutItem& item : fixture.engine->items()) {
        plainModel.appendRow(new QStandardItem(item.title));
    }
    QListView plainList;
    plainList.setModel(&plainModel);
    plainList.resize(560, 900);
    plainList.show();
    QApplication::processEvents();

    PlayoutItem inserted;
    inserted.url = QUrl::fromLocalFile(QStringLiteral("/music/inserted.mp3"));
    inserted.title = QStringLiteral("Inserted");
    const auto ourInsert = [&fixture, &inserted] {
        PlayoutItem item = inserted;
        item.id = QUuid::createUuid();
        fixture.engine->insertItem(item, 200);
        QApplication::processEvents(); // the list lays its entries out again
    };
    const auto ourRemoval = [&fixture] {
        fixture.engine->removeItems({200});
        QApplication::processEvents();
    };
    const auto plainInsert = [&plainModel] {
        plainModel.insertRow(200, new QStandardItem(QStringLiteral("Inserted")));
        QApplication::processEvents();
    };
    const auto plainRemoval = [&plainModel] {
        plainModel.removeRow(200);
        QApplication::processEvents();
    };

    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        ours += bench::secondsOf(ourInsert);
        state.PauseTiming();
        ourRemoval();
        reference += bench::secondsOf(plainInsert);
        plainRemoval();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["insert_ms"] = ours / runs * 1000;
    state.counters["plain_insert_ms"] = reference / runs * 1000;
    state.counters["ratio_log_insert_vs_plain_model"] = ours / reference;
}
BENCHMARK(BM_LogInsertInTheMiddle)->Unit(benchmark::kMillisecond);

// The whole log panel with 5,000 rows of one real (silent) file, playing, so Next has a row to
// leave. The panel's header reads the whole log, the list shows the visible rows.
void BM_LongLogRefresh(benchmark::State& state)
{
    constexpr int kRows = 5000;
    application();
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    const QString song = home.filePath(QStringLiteral("song.wav"));
    if (!bench::writeWithFfmpeg(QStringLiteral("anullsrc=r=44100:cl=stereo"), {QStringLiteral("-t"), QStringLiteral("200")}, song)) {
        state.SkipWithError("ffmpeg could not write the test song");
        return;
    }
    bench::SteppedClock clock;
    Clock::setShared(&clock);
    {
        PlayoutEngine engine;
        engine.persistence().setLogWriter([](const QList<PlayoutItem>&) {});
        engine.segueAnalysis().setLoadSilenceScan({});
        QList<PlayoutItem> rows = benchLog(kRows);
        for (PlayoutItem& row : rows) {
            row.url = QUrl::fromLocalFile(song);
        }
        engine.setItems(rows);
        engine.schedule().recalculateScheduledTimes();
        SavedSegueStore store(QUrl::fromLocalFile(home.filePath(QStringLiteral("segues.json"))));
        PlayoutLogView panel(engine, store);
        panel.resize(560, 900);
        panel.show();
        QApplication::processEvents();

        const PlayoutLogListView* list = panel.findChild<PlayoutLogListView*>();
        PlainRowsWidget plain(engine.items(), list ? visibleRows(*list) : 10);
        plain.resize(list ? list->viewport()->size() : QSize(560, 800));
        plain.show();
        QApplication::processEvents();
        // The reference is taken beside each step, so a busy machine weighs on both alike.
        const auto plainPaint = [&plain] { plain.repaint(); };

        // Each step ends once the window has taken every announcement and painted again.
        const auto settled = [] { QApplication::processEvents(); };
        std::vector<double> announcing;
        const auto idleRefresh = [&] {
            clock.step(5.0);
            announcing.push_back(threadSecondsOf([&] { engine.schedule().recalculateScheduledTimes(); }));
            settled();
        };
        PlayoutItem inserted;
        inserted.url = QUrl::fromLocalFile(song);
        inserted.title = QStringLiteral("Inserted");
        const auto insert = [&] {
            PlayoutItem item = inserted;
            item.id = QUuid::createUuid();
            engine.insertItem(item, kRows / 2);
            settled();
        };
        const auto next = [&] {
            clock.step(1.0);
            engine.skipToNext();
            settled();
        };

        std::vector<double> refreshes, inserts, nexts, references;
        for (auto _ : state) {
            for (int i = 0; i < 3; ++i) {
                references.push_back(threadSecondsOf(plainPaint));
            }
            refreshes.push_back(threadSecondsOf(idleRefresh));
            inserts.push_back(threadSecondsOf(insert));
            state.PauseTiming();
            engine.removeItems({kRows / 2});
            engine.stop();
            engine.play();
            settled();
            state.ResumeTiming();
            nexts.push_back(threadSecondsOf(next));
            state.PauseTiming();
            engine.stop();
            settled();
            state.ResumeTiming();
        }
        const double refresh = bench::median(refreshes);
        const double insertion = bench::median(inserts);
        const double skip = bench::median(nexts);
        const double reference = bench::median(references);
        state.counters["rows"] = kRows;
        state.counters["idle_refresh_ms"] = refresh * 1000;
        state.counters["idle_refresh_until_announced_ms"] = bench::median(announcing) * 1000;
        state.counters["insert_ms"] = insertion * 1000;
        state.counters["next_ms"] = skip * 1000;
        state.counters["plain_paint_ms"] = reference * 1000;
        state.counters["ratio_long_log_refresh_vs_plain_paint"] = std::max({refresh, insertion, skip}) / reference;
    }
    Clock::setShared(nullptr);
}
BENCHMARK(BM_LongLogRefresh)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
