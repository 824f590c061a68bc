/*
 * Puts a strip on screen for a test, waits for its waveform, then lets the test read its parts by
 * object name, drag across them and list the seeks that reached the engine's sinks. While the
 * fixture lives, its own requests object stands as the shared one, so lookups made through the
 * shared object get an invented waveform instead of a decoded file. A test that wants a waveform
 * already in memory calls cache before showStrip. The helpers that look at parts need showStrip to
 * have run, because they search the current strip.
 */
#pragma once

#include "../../playout/PlaybackFixture.h"
#include "EventLoopWait.h"
#include "Screenshot.h"

#include "analysis/AnalysisCacheKey.h"
#include "analysis/AudioAnalysisRequests.h"
#include "platform/views/ElidedLabel.h"
#include "studio/views/OnAirStrip.h"
#include "studio/views/StripCapsuleLabel.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>

#include <atomic>
#include <memory>

namespace kestovane::test {

// A real engine on the offline output, analysis requests of the test's own whose computation
// makes a waveform without decoding (and counts how often it ran), and one strip.
class OnAirStripFixture : public PlaybackFixture {
protected:
    // Members are initialised before this body runs, so the shared pointer never refers to a
    // half-built requests object.
    OnAirStripFixture() { AudioAnalysisRequests::setShared(&requests); }
    ~OnAirStripFixture() override
    {
        // The order matters: the strip goes first so it starts no more lookups, then running
        // analyses and disk writes finish, and their queued replies are delivered. Only then is
        // the shared pointer cleared, while requests still exists.
        strip.reset();
        analysisThreadPool().waitForDone();
        requests.diskCache().waitUntilIdle();
        processEvents();
        AudioAnalysisRequests::setShared(nullptr);
    }

    static AudioAnalysis analysisOf(int points, double duration)
    {
        AudioAnalysis analysis;
        // Phrases of a song: a slow swell with beats on it.
        for (int i = 0; i < points; ++i) {
            // The swell stays between 0.05 and 0.85 and a beat adds 0.15 on the first two of every
            // eight points, so the sum fits 0.05 to 1.0. Point 0 gives 0.45 + 0.15 = 0.60.
            const double swell = 0.45 + 0.3 * std::sin(i * 0.021) + 0.1 * std::sin(i * 0.13);
            const double beat = (i % 8 < 2) ? 0.15 : 0.0;
            analysis.waveform.samples.push_back(float(std::clamp(swell + beat, 0.05, 1.0)));
        }
        analysis.waveform.duration = duration;
        analysis.waveform.audioEndSeconds = duration;
        analysis.scan.duration = duration;
        analysis.scan.audioEndSeconds = duration;
        return analysis;
    }

    void cache(const PlayoutItem& item, const AudioAnalysis& analysis)
    {
        requests.memoryCache().storeAnalysis(analysis, analysisCacheKey(item.url));
    }
    // Asks the memory cache alone; an analysis that is only on disk does not count.
    bool cached(const PlayoutItem& item) { return requests.memoryCache().cachedAnalysis(analysisCacheKey(item.url)).has_value(); }

    // Shows a strip of `width` and lets its lookups answer.
    OnAirStrip& showStrip(int width = 1400)
    {
        // A second call builds the new strip before the assignment destroys the old one.
        strip = std::make_unique<OnAirStrip>(engine);
        strip->resize(width, strip->sizeHint().height());
        strip->show();
        settle();
        return *strip;
    }
    void settle()
    {
        processEventsUntil([this] { return !strip->loadingWaveform(); });
        processEvents();
        // The size hint is only current once the layout has taken in what the lookups changed, so
        // the layout is activated before the height is set from it.
        if (strip->layout()) {
            strip->layout()->activate();
        }
        strip->resize(strip->width(), strip->sizeHint().height());
    }

    template <typename Widget = QWidget>
    Widget* part(const QString& name) const
    {
        auto* widget = strip->findChild<Widget*>(name);
        // A missing part fails the test but does not end it, and the caller gets null.
        EXPECT_TRUE(widget) << name.toStdString();
        return widget;
    }
    QString text(const QString& name) const
    {
        QWidget* widget = part(name);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            return label->text();
        }
        if (auto* elided = qobject_cast<ElidedLabel*>(widget)) {
            return elided->text();
        }
        if (auto* capsule = qobject_cast<StripCapsuleLabel*>(widget)) {
            return capsule->text();
        }
        // Reached for a part of another type and also for a missing one, since qobject_cast of
        // null is null.
        return QStringLiteral("?");
    }
    // Visibility is taken relative to the strip, so the answer does not depend on the strip itself
    // being on screen.
    bool shown(const QString& name) const { return part(name)->isVisibleTo(strip.get()); }

    // Presses at `fractions[0]` of the widget's width and moves through the others, button held.
    static void drag(QWidget& widget, const QList<double>& fractions, const std::function<void()>& betweenMoves = {})
    {
        // Needs at least one fraction. On a widget 400 wide, {0.25, 0.5} presses at 100, moves to
        // 200 and releases at 200. The callback runs after the press and after each move, but not
        // after the release.
        for (qsizetype i = 0; i < fractions.size(); ++i) {
            const QPointF local(fractions[i] * widget.width(), widget.height() / 2.0);
            QMouseEvent event(i == 0 ? QEvent::MouseButtonPress : QEvent::MouseMove, local, widget.mapToGlobal(local),
                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&widget, &event);
            if (betweenMoves) {
                betweenMoves();
            }
        }
        const QPointF end(fractions.last() * widget.width(), widget.height() / 2.0);
        QMouseEvent release(QEvent::MouseButtonRelease, end, widget.mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
    }

    // The positions the engine reported seeking to, in order.
    QList<double> seeks() const
    {
        QList<double> out;
        for (const QString& event : sinks->events) {
            if (event.startsWith(QStringLiteral("seek "))) {
                // Takes the last word as the number, so "seek 12.5" gives 12.5.
                out.append(event.section(QLatin1Char(' '), -1).toDouble());
            }
        }
        return out;
    }

    // Both counters are shared with the computation below by copied pointers, so a run on the
    // analysis pool never touches the fixture itself. They must be declared before requests, whose
    // initialiser copies them.
    std::shared_ptr<std::atomic<int>> analyses = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> lastResolution = std::make_shared<std::atomic<int>>(0);
    // Only the waveform computation is replaced, always with 8 seconds whatever the URL; the scan
    // is the one that decodes files.
    AudioAnalysisRequests requests{home.file("data/AudioAnalysisCache-v3.json"),
        AudioAnalysisRequests::Computations{
            [analyses = analyses, lastResolution = lastResolution](const QUrl&, int resolution) -> std::optional<AudioAnalysis> {
                ++*analyses;
                *lastResolution = resolution;
                return analysisOf(resolution, 8);
            },
            AudioAnalysisRequests::Computations::decodingFiles().scan}};
    std::unique_ptr<OnAirStrip> strip;
};

} // namespace kestovane::test
