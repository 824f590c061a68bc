// The on-air strip, 1,600 px wide, playing a song with a 900-point waveform, offscreen.
//
// `ratio_strip_tick_vs_plain_paint`: one render tick (the position moves on 0.15 s, the clocks and
// the waveform's playhead follow, and what changed is painted) against painting the same area, the
// waveform column and the time panel, with one filled rectangle and the same texts; goal at most 2.
// `full_area_repaint_vs_plain` gives the upper bound beside it: the whole of that area painted again.

#include "BenchSupport.h"

#include "analysis/AnalysisCacheKey.h"
#include "analysis/AudioAnalysisRequests.h"
#include "playout/PlayoutEngine.h"
#include "studio/views/OnAirStrip.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace kestovane;

namespace {

// Builds a strip that is playing, with its waveform loaded, before any timing starts. The
// temporary folder, stepped clock and analysis store belong to the fixture, and the last two are
// also installed as process-wide shared objects, so only one fixture should be alive at a time.
struct StripFixture {
    StripFixture()
    {
        bench::ensureOffscreenApplication();
        // Set before the engine and the strip are built, so that XDG data and config paths looked
        // up from here on fall inside the temporary folder.
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        Clock::setShared(&clock);
        requests = std::make_unique<AudioAnalysisRequests>(home.filePath(QStringLiteral("AudioAnalysisCache-v3.json")));
        AudioAnalysisRequests::setShared(requests.get());

        PlayoutItem song;
        const QString file = home.filePath(QStringLiteral("song.mp3"));
        // The file exists and is closed before its URL is turned into an analysis key further
        // down. Its 4,096 bytes are noise, so the waveform comes from the stored analysis and not
        // from decoding.
        QFile audio(file);
        audio.open(QIODevice::WriteOnly);
        audio.write(bench::noiseBytes(4096, 1));
        audio.close();
        song.url = QUrl::fromLocalFile(file);
        song.title = QStringLiteral("Midnight Drive Along The Coast Road");
        song.artist = QStringLiteral("The Night Shift Collective");
        song.albumName = QStringLiteral("Neon Harbour");
        song.duration = QStringLiteral("4:12");
        // The intro ends at 200 s and the position never passes 190 s, so the intro clock always
        // has at least 10 s left to show.
        song.introPointSeconds = 200;
        song.status = PlayoutItem::PlayoutStatus::playing;
        PlayoutItem next;
        next.url = QUrl::fromLocalFile(QStringLiteral("/music/next.mp3"));
        next.title = QStringLiteral("Early Light");
        next.artist = QStringLiteral("Morning Committee");

        AudioAnalysis analysis;
        // The samples swing between 0.1 and 0.9, giving a waveform of varied height. Its 252 s
        // duration matches the song's 4:12 and the playback duration given to the engine.
        for (int i = 0; i < 900; ++i) {
            analysis.waveform.samples.push_back(float(0.5 + 0.4 * std::sin(i * 0.03)));
        }
        analysis.waveform.duration = 252;
        requests->memoryCache().storeAnalysis(analysis, analysisCacheKey(song.url));

        engine = std::make_unique<PlayoutEngine>();
        // The empty log writer is in place before the items are set, so a log handed to it goes
        // nowhere.
        engine->persistence().setLogWriter([](const QList<PlayoutItem>&) {});
        engine->segueAnalysis().setLoadSilenceScan({});
        engine->setItems({song, next});
        engine->setCurrentIndex(0);
        engine->setCurrentPlaybackDuration(252);
        engine->setIsPlaying(true);
        strip = std::make_unique<OnAirStrip>(*engine);
        strip->resize(1600, strip->sizeHint().height());
        strip->show();
        // The waveform form is reached through the event loop, so events are pumped until it
        // appears, for at most 200 passes. Running out of passes is not an error here; the
        // benchmark reports it as waveform_shown = 0.
        for (int i = 0; i < 200 && strip->waveformForm() != OnAirStrip::WaveformForm::waveform; ++i) {
            QApplication::processEvents();
        }
        QApplication::processEvents();
    }
    // Teardown runs against the order of construction: the strip refers to the engine, so it goes
    // first, and the shared pointer to the analysis store is cleared before the store is freed.
    // The clock and the folder are members, so they outlive this body.
    ~StripFixture()
    {
        strip.reset();
        engine.reset();
        AudioAnalysisRequests::setShared(nullptr);
        requests.reset();
        Clock::setShared(nullptr);
    }

    // One tick 0.15 s further on, and the window's paint of what it changed, at once.
    void tick()
    {
        // The position runs through the intro again and again, so the intro clock shows too.
        position = position + 0.15 > 190 ? 30 : position + 0.15;
        engine->setCurrentPlaybackTime(position);
        strip->renderTick();
        // An update only posts a request, so the request is delivered here to make the paint fall
        // inside the caller's timing. Without it the tick would be measured with its painting left
        // for later.
        QCoreApplication::sendPostedEvents(strip.get(), QEvent::UpdateRequest);
    }

    // The area one tick repaints: the waveform column and the time panel, in the strip's coordinates.
    QRect tickedArea() const
    {
        const auto* column = strip->findChild<QWidget*>(QStringLiteral("waveformColumn"));
        const auto* panel = strip->findChild<QWidget*>(QStringLiteral("timePanel"));
        // Each child's origin is mapped into the strip's coordinates and the two rectangles are
        // united, so the result is their bounding box and includes any gap between them.
        return QRect(column->mapTo(strip.get(), QPoint()), column->size()) | QRect(panel->mapTo(strip.get(), QPoint()), panel->size());
    }

    QTemporaryDir home;
    bench::SteppedClock clock;
    std::unique_ptr<AudioAnalysisRequests> requests;
    std::unique_ptr<PlayoutEngine> engine;
    std::unique_ptr<OnAirStrip> strip;
    double position = 30;
};

// One filled rectangle and the texts a tick shows, in the same place.
class PlainTickWidget final : public QWidget {
public:
    // The area is in the strip's coordinates, so this widget must be given the strip's size for
    // the rectangle to land in the same place.
    explicit PlainTickWidget(QRect area)
        : m_area(area)
    {
    }
    double position = 30;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(m_area, QColor(37, 40, 45));
        QFont caption;
        caption.setPixelSize(11);
        QFont big;
        big.setPixelSize(28);
        big.setBold(true);
        painter.setPen(QColor(235, 235, 245, 153));
        painter.setFont(caption);
        const QString clock = OnAirStrip::formatClock(position);
        painter.drawText(m_area.adjusted(0, 60, 0, 0), Qt::AlignLeft | Qt::AlignTop, clock);
        // Moving only the right edge in by 260 px shifts the centred text 130 px left of the
        // area's middle.
        painter.drawText(m_area.adjusted(0, 60, -260, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("tap or drag to seek"));
        painter.drawText(m_area.adjusted(0, 60, -220, 0), Qt::AlignRight | Qt::AlignTop, QStringLiteral("04:12"));
        painter.drawText(m_area.adjusted(0, 4, -12, 0), Qt::AlignRight | Qt::AlignTop, QStringLiteral("intro"));
        painter.drawText(m_area.adjusted(0, 70, -12, 0), Qt::AlignRight | Qt::AlignTop, QStringLiteral("remaining"));
        painter.drawText(m_area.adjusted(m_area.width() - 200, 120, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Up next"));
        painter.drawText(m_area.adjusted(m_area.width() - 200, 150, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Morning Committee"));
        painter.setFont(big);
        painter.setPen(QColor(48, 209, 88));
        // Both countdowns stay positive over the position's range: at 30 s they show 170 s of
        // intro and 222 s remaining, at 190 s they show 10 s and 62 s.
        painter.drawText(m_area.adjusted(0, 18, -12, 0), Qt::AlignRight | Qt::AlignTop, OnAirStrip::formatClock(200 - position));
        painter.setPen(QColor(255, 255, 255, 217));
        painter.drawText(m_area.adjusted(0, 84, -12, 0), Qt::AlignRight | Qt::AlignTop, OnAirStrip::formatClock(252 - position));
        caption.setBold(true);
        painter.setFont(caption);
        painter.drawText(m_area.adjusted(m_area.width() - 200, 135, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Early Light"));
    }

private:
    QRect m_area;
};

// Counts the paint events of the widget it watches.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    // Returning false lets the event go on to the watched widget, so counting does not stop it
    // from painting.
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The timed loop gives the benchmark's own time and the paint count; the ratios come from separate
// rounds after it, where the strip and the plain widget are timed in turn.
void BM_OnAirStripRenderTick(benchmark::State& state)
{
    StripFixture fixture;
    PlainTickWidget plain(fixture.tickedArea());
    plain.resize(fixture.strip->size());
    plain.show();
    QApplication::processEvents();
    const auto plainTick = [&plain, &fixture] {
        // Follows the same steps and the same wrap from 190 back to 30 as the fixture's tick, so
        // both sides format changing clock texts.
        plain.position = plain.position + 0.15 > 190 ? 30 : plain.position + 0.15;
        plain.update(fixture.tickedArea());
        QCoreApplication::sendPostedEvents(&plain, QEvent::UpdateRequest);
    };

    PaintCounter waveformPaints;
    fixture.strip->findChild<QWidget*>(QStringLiteral("waveform"))->installEventFilter(&waveformPaints);
    for (auto _ : state) {
        fixture.tick();
    }
    // Read before the comparison rounds, because the filter stays installed and their ticks would
    // be counted too, while the divisor holds only the timed loop's iterations.
    state.counters["waveform_paints_per_tick"] = double(waveformPaints.paints) / double(state.iterations());
    constexpr int kTicks = 200;
    std::vector<double> ratios;
    double ours = 0;
    double reference = 0;
    // Each round times 200 plain ticks and then 200 strip ticks, so a slow spell of the machine
    // tends to weigh on both sides of one ratio. The reported ratio is the median of five, while
    // the millisecond counters are means, so dividing those need not give the same figure.
    for (int round = 0; round < 5; ++round) {
        const double plainSeconds = bench::secondsOf([&] {
            for (int i = 0; i < kTicks; ++i) {
                plainTick();
            }
        }) / kTicks;
        const double stripSeconds = bench::secondsOf([&] {
            for (int i = 0; i < kTicks; ++i) {
                fixture.tick();
            }
        }) / kTicks;
        ratios.push_back(stripSeconds / plainSeconds);
        ours += stripSeconds / 5;
        reference += plainSeconds / 5;
    }
    // The upper bound: the whole waveform column and time panel painted again, not only what moved.
    const QRect area = fixture.tickedArea();
    // repaint() paints before it returns, so no event delivery is needed. Both totals cover 200
    // repaints and are left undivided, since the count cancels in the ratio.
    const double fullArea = bench::secondsOf([&] {
        for (int i = 0; i < kTicks; ++i) {
            fixture.strip->repaint(area);
        }
    });
    const double plainArea = bench::secondsOf([&] {
        for (int i = 0; i < kTicks; ++i) {
            plain.repaint(area);
        }
    });
    state.counters["full_area_repaint_vs_plain"] = fullArea / plainArea;
    state.counters["waveform_shown"] = fixture.strip->waveformForm() == OnAirStrip::WaveformForm::waveform ? 1 : 0;
    state.counters["tick_ms"] = ours * 1000;
    state.counters["plain_paint_ms"] = reference * 1000;
    state.counters["ratio_strip_tick_vs_plain_paint"] = bench::median(ratios);
}
// The iteration count is left to the library, which may call the function several times to settle
// it; each call builds a new fixture and repeats the rounds.
BENCHMARK(BM_OnAirStripRenderTick)->Unit(benchmark::kMillisecond);

} // namespace
