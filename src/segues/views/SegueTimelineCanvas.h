#pragma once

#include "analysis/views/WaveformView.h"
#include "segues/SegueTimelineModel.h"
#include "segues/views/SegueTrimGrips.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

namespace kestovane {

class SegueEditorModel;
class SeguePreviewEngine;
struct AudioAnalysis;
struct PlayoutItem;

// The segue editor's timeline: the lanes of track A, track B and the third item placed by the
// timeline model, their captions and waveforms, the ruler and the playhead, painted as layers of
// one widget. It also hit-tests its own regions, front to back: the trim grips (transition mode),
// the two overlap grab areas over the first and second lanes (dragging one sets the overlap, or
// the overlay start in overlay mode), the third lane (dragging it moves the third item) and the
// scrub surface everywhere else (a click or drag moves the playhead).
//
// Each lane's waveform is painted once into a pixmap and kept until its window, the scale, the
// size or the analysis changes. The lanes and the ruler are painted together into one layer
// pixmap, kept until the editor's state or the size changes; while a preview plays, a playhead
// tick repaints only the strips under the old and the new playhead, copied from that pixmap.
//
// Main thread only. The model and the engine must outlive the canvas.
class SegueTimelineCanvas final : public QWidget {
    Q_OBJECT

public:
    // Height of the caption line above a lane's body.
    static constexpr double captionLineHeight = 20;
    static constexpr double minGrabAreaWidth = 24;
    static constexpr double minThirdLaneWidth = 4;
    // A grab-area drag applies once it has moved this far, mostly horizontally.
    static constexpr double dragThreshold = 12;

    enum class Lane { first, second, third };
    enum class Region { scrubSurface, firstGrabArea, secondGrabArea, thirdLane, trimOutro, trimIntro };
    enum class LaneBody { analyzing, loadFailed, waveform };
    static inline const QString analyzingText = QStringLiteral("Analyzing audio...");
    static inline const QString loadFailedText = QStringLiteral("Could not load audio");

    // What one lane shows: which item, with which analysis, in which colour.
    struct LaneContent {
        Lane lane = Lane::first;
        const PlayoutItem* item = nullptr;
        const std::optional<AudioAnalysis>* analysis = nullptr;
        bool loading = false;
        QString caption; // "A — title"
        QColor waveformColor;
        SegueTimelineModel::TrackWindow window;
    };

    SegueTimelineCanvas(SegueEditorModel& model, SeguePreviewEngine& engine, QWidget* parent = nullptr);

    static double laneHeight(bool hasThirdTrack) { return hasThirdTrack ? 82 : 130; }
    static double laneGap(bool hasThirdTrack) { return hasThirdTrack ? 16 : 2; }
    static double canvasHeight(bool hasThirdTrack) { return hasThirdTrack ? 328 : 290; }
    double laneTop(Lane lane) const;
    double pixelsPerSecond() const;
    // Points per timeline second: the width over the visible seconds, never over less than one.
    static double pixelsPerSecond(double width, double totalSeconds);
    // The lanes drawn now, back to front (the third only while the timeline places it).
    std::vector<LaneContent> lanes() const;
    // Where a lane box lies (caption line and body).
    QRectF laneRect(const LaneContent& lane) const;
    QRectF bodyRect(const LaneContent& lane) const;
    // What a lane's body shows: a load in progress wins over an older analysis.
    static LaneBody laneBody(const LaneContent& lane);
    QRectF grabAreaRect(Lane lane) const;
    // The third lane's box where it is drawn, when the timeline shows one.
    std::optional<QRectF> thirdLaneRect() const;
    Region regionAt(QPointF point) const;
    // The waveform a lane's body draws: its file window, stretched over the body.
    static WaveformView::Inputs waveformInputs(const SegueTimelineModel::TrackWindow& window,
        const AudioAnalysis& analysis, const QColor& color);
    // Where the playhead is painted, and the strip a tick repaints around it.
    double playheadX() const;
    QRect playheadStrip(double x) const;
    // How often a lane's waveform pixmap has been rebuilt (for checks that it is kept).
    int waveformRenders() const { return m_waveformRenders; }

signals:
    // A click or drag asks for the playhead at this timeline second.
    void seekRequested(double seconds);
    // A grab-area drag that moved the lanes has ended.
    void overlapDragFinished();
    // A trim grip was released, or a drag of the third lane ended: a playing preview restarts.
    void trimDragFinished();
    void thirdLaneDragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct WaveformCacheKey {
        SegueTimelineModel::TrackWindow window;
        WaveformView::WaveformIdentity identity;
        QRgb color = 0;
        QSize pixelSize;
        friend bool operator==(const WaveformCacheKey&, const WaveformCacheKey&) = default;
    };
    struct WaveformCache {
        std::optional<WaveformCacheKey> key;
        QPixmap pixmap;
    };
    struct PressState {
        Region region = Region::scrubSurface;
        QPointF start;
        SegueTimelineModel::TrackWindow window;
        double lastScrubX = -1;
    };
    static std::optional<SegueTrimGrips::Grip> gripOf(Region region);

    bool hasThirdLane() const;
    double totalSeconds() const;
    bool isOtherDragActive() const;
    // Paints every layer but the playhead into m_layers.
    void paintLayers(QSize pixelSize, qreal ratio);
    void invalidateLayers();
    void paintLane(QPainter& painter, const LaneContent& lane);
    void paintLaneBody(QPainter& painter, const LaneContent& lane);
    void paintPlaceholder(QPainter& painter, const QRectF& body, bool analyzing) const;
    void paintLaneOutline(QPainter& painter, const LaneContent& lane) const;
    void paintRuler(QPainter& painter) const;
    void paintPlayhead(QPainter& painter);
    const QPixmap& waveformPixmap(const LaneContent& lane, QSize size);
    void scrubTo(double x);
    void applyOverlapDrag(QPointF location);
    void finishOverlapDrag(QPointF location);
    // The third lane's gesture, in the lane's own coordinates.
    void applyThirdLaneDrag(QPointF location);
    void finishThirdLaneDrag(QPointF location);
    void updateHover(QPointF point);
    void updateCursor(QPointF point);
    void followPlayhead();

    SegueEditorModel& m_model;
    SeguePreviewEngine& m_engine;
    std::array<WaveformView*, 3> m_waveformPainters{};
    std::array<WaveformCache, 3> m_waveformCaches;
    // Everything but the playhead, painted once per state: a playhead tick copies two strips of it.
    QPixmap m_layers;
    bool m_layersValid = false;
    QFont m_rulerFont;
    std::optional<PressState> m_press;
    double m_paintedPlayheadX = 0;
    int m_waveformRenders = 0;
};

} // namespace kestovane
