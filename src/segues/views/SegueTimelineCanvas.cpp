/*
 * Paints the lanes, trim grips, ruler and playhead of the segue timeline and turns pointer
 * gestures into model changes and signals. Everything but the playhead is kept in one pixmap,
 * m_layers, which a model change invalidates; a playhead move repaints just two narrow strips from
 * it. Waveforms have a further cache per lane, so other changes to the layers can reuse them. A
 * press records its region and lane window in m_press, and moves and the release follow that
 * record, not the region now under the pointer. Model setters carry the running drag, while seeks
 * and finished drags go out as signals.
 */
#include "segues/views/SegueTimelineCanvas.h"

#include "platform/views/NamedColor.h"
#include "segues/SegueEditorModel.h"
#include "segues/SeguePreviewEngine.h"
#include "segues/views/SegueThirdLaneDrag.h"
#include "segues/views/SegueTimelineRuler.h"
#include "platform/views/TypeScale.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

constexpr double kLaneCornerRadius = 10;
constexpr double kBodyCornerRadius = 6;
constexpr double kCaptionInset = 6;
constexpr double kPlayheadWidth = 2;
constexpr double kPlayheadTop = 8;
constexpr double kPlayheadBottomMargin = 14;
constexpr double kGrabAreaHeightTwoLanes = 152;
constexpr double kGrabAreaHeightThreeLanes = 104;
constexpr double kCanvasDragMostlyHorizontal = 1.25;

const QChar kCanvasEmDash(0x2014);

QColor withOpacity(QColor color, double opacity)
{
    // Scales the colour's own alpha, so a colour that is already translucent stays proportionally
    // fainter.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QFont captionFont(double pixelSize, bool semibold = false)
{
    QFont font;
    font.setPixelSize(int(pixelSize));
    if (semibold) {
        font.setWeight(QFont::DemiBold);
    }
    return font;
}

double clampTo(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

SegueTimelineCanvas::SegueTimelineCanvas(SegueEditorModel& model, SeguePreviewEngine& engine, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_engine(engine)
{
    // Without tracking, Qt sends moves only while a button is held, and the hover highlight and
    // cursor would not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    // These views stay hidden and serve as renderers for waveformPixmap. Each lane has its own, so
    // one lane's inputs do not replace another's.
    for (WaveformView*& painter : m_waveformPainters) {
        painter = new WaveformView(this);
        painter->hide();
    }
    m_rulerFont = TypeScale::fixedWidthFont();
    m_rulerFont.setPixelSize(8);
    // Three costs of change: model state redraws the layers, the playing flag repaints from the
    // existing layers, and a position change touches only the playhead strips.
    connect(&m_model, &SegueEditorModel::stateChanged, this, &SegueTimelineCanvas::invalidateLayers);
    connect(&m_engine, &SeguePreviewEngine::isPlayingChanged, this, qOverload<>(&QWidget::update));
    connect(&m_engine, &SeguePreviewEngine::timelinePositionSecondsChanged, this, &SegueTimelineCanvas::followPlayhead);
}

bool SegueTimelineCanvas::hasThirdLane() const
{
    return m_model.hasThirdTrack();
}

double SegueTimelineCanvas::totalSeconds() const
{
    return m_model.totalVisibleSeconds();
}

double SegueTimelineCanvas::pixelsPerSecond() const
{
    return pixelsPerSecond(width(), totalSeconds());
}

double SegueTimelineCanvas::pixelsPerSecond(double width, double totalSeconds)
{
    // The scale is shared by painting and hit testing: 800 px for 40 s is 20 px per second. Totals
    // below one second count as one, which also rules out a division by zero.
    return width / std::max(totalSeconds, 1.0);
}

double SegueTimelineCanvas::laneTop(Lane lane) const
{
    const bool third = hasThirdLane();
    // The caption line is not part of the stride, although laneRect adds it to the height of each
    // lane's box.
    const double stride = laneHeight(third) + laneGap(third);
    switch (lane) {
    case Lane::first:
        return 0;
    case Lane::second:
        return stride;
    case Lane::third:
        return 2 * stride;
    }
    return 0;
}

std::vector<SegueTimelineCanvas::LaneContent> SegueTimelineCanvas::lanes() const
{
    const SegueTimelineModel timeline = m_model.timelineModel();
    const bool overlay = m_model.mode() == SegueSettings::Mode::overlay;
    // When track B is the overlay, item, analysis and loading flag change places between the first
    // two lanes. The windows do not: the first lane keeps timeline.trackA and the second
    // timeline.trackB.
    const bool swapped = m_model.isTrackBOverlay();
    auto caption = [](const QString& word, const PlayoutItem& item) {
        return word + QLatin1Char(' ') + kCanvasEmDash + QLatin1Char(' ') + item.title;
    };

    std::vector<LaneContent> result;
    LaneContent first;
    first.lane = Lane::first;
    // The entries point into the model and own nothing, so the list is built anew for each use and
    // should not be kept across model changes.
    first.item = swapped ? &m_model.trackB() : &m_model.trackA();
    first.analysis = swapped ? &m_model.analysisB() : &m_model.analysisA();
    first.loading = swapped ? m_model.loadingB() : m_model.loadingA();
    first.caption = caption(overlay ? QStringLiteral("Overlay") : QStringLiteral("A"), *first.item);
    first.waveformColor = namedColor(NamedColor::blue);
    first.window = timeline.trackA;
    result.push_back(first);

    LaneContent second;
    second.lane = Lane::second;
    second.item = swapped ? &m_model.trackA() : &m_model.trackB();
    second.analysis = swapped ? &m_model.analysisA() : &m_model.analysisB();
    second.loading = swapped ? m_model.loadingA() : m_model.loadingB();
    second.caption = caption(overlay ? QStringLiteral("Underlay") : QStringLiteral("B"), *second.item);
    second.waveformColor = namedColor(NamedColor::green);
    second.window = timeline.trackB;
    result.push_back(second);

    const PlayoutItem* third = m_model.thirdItem();
    // An item alone is not enough: without a window for it the lane is left out, and thirdLaneRect
    // and regionAt then find no third lane either.
    if (third && timeline.trackOverlay) {
        LaneContent thirdLane;
        thirdLane.lane = Lane::third;
        thirdLane.item = third;
        thirdLane.analysis = &m_model.analysisIncomingOverlayPartner();
        thirdLane.loading = m_model.loadingIncomingOverlayPartner();
        thirdLane.caption = caption(QStringLiteral("Overlay"), *third);
        thirdLane.waveformColor = namedColor(NamedColor::pink);
        thirdLane.window = *timeline.trackOverlay;
        result.push_back(thirdLane);
    }
    return result;
}

QRectF SegueTimelineCanvas::laneRect(const LaneContent& lane) const
{
    const double pps = pixelsPerSecond();
    double laneWidth = pps * lane.window.width;
    if (lane.lane == Lane::third) {
        // Keeps a very short item visible and easy to hit. The box may therefore reach past the
        // end of the item's window.
        laneWidth = std::max(laneWidth, minThirdLaneWidth);
    }
    return QRectF(pps * lane.window.offset, laneTop(lane.lane), laneWidth,
        captionLineHeight + laneHeight(hasThirdLane()));
}

QRectF SegueTimelineCanvas::bodyRect(const LaneContent& lane) const
{
    const QRectF box = laneRect(lane);
    return QRectF(box.left(), box.top() + captionLineHeight, box.width(), laneHeight(hasThirdLane()));
}

QRectF SegueTimelineCanvas::grabAreaRect(Lane lane) const
{
    const SegueTimelineModel timeline = m_model.timelineModel();
    const SegueTimelineModel::TrackWindow& window = lane == Lane::first ? timeline.trackA : timeline.trackB;
    const double pps = pixelsPerSecond();
    const double height = hasThirdLane() ? kGrabAreaHeightThreeLanes : kGrabAreaHeightTwoLanes;
    // As with the third lane, a narrow window still gets a usable area, so a press can land to the
    // right of the window's end; finishOverlapDrag clamps for that.
    return QRectF(pps * window.offset, laneTop(lane), std::max(pps * window.width, minGrabAreaWidth), height);
}

std::optional<QRectF> SegueTimelineCanvas::thirdLaneRect() const
{
    for (const LaneContent& lane : lanes()) {
        if (lane.lane == Lane::third) {
            return laneRect(lane);
        }
    }
    return std::nullopt;
}

SegueTimelineCanvas::Region SegueTimelineCanvas::regionAt(QPointF point) const
{
    // The order of these tests decides who gets a press where areas overlap: grips first, then the
    // second lane, the first lane and the third. What is left scrubs.
    if (const std::optional<SegueTrimGrips::Grip> grip = SegueTrimGrips::gripAt(m_model, point, pixelsPerSecond())) {
        return *grip == SegueTrimGrips::Grip::outro ? Region::trimOutro : Region::trimIntro;
    }
    // The second grab area lies in front of the first.
    if (grabAreaRect(Lane::second).contains(point)) {
        return Region::secondGrabArea;
    }
    if (grabAreaRect(Lane::first).contains(point)) {
        return Region::firstGrabArea;
    }
    if (const std::optional<QRectF> third = thirdLaneRect(); third && third->contains(point)) {
        return Region::thirdLane;
    }
    return Region::scrubSurface;
}

std::optional<SegueTrimGrips::Grip> SegueTimelineCanvas::gripOf(Region region)
{
    switch (region) {
    case Region::trimOutro:
        return SegueTrimGrips::Grip::outro;
    case Region::trimIntro:
        return SegueTrimGrips::Grip::intro;
    default:
        return std::nullopt;
    }
}

WaveformView::Inputs SegueTimelineCanvas::waveformInputs(
    const SegueTimelineModel::TrackWindow& window, const AudioAnalysis& analysis, const QColor& color)
{
    WaveformView::Inputs inputs;
    inputs.waveform = analysis.waveform;
    inputs.color = color;
    inputs.overrideStartTrim = window.fileStart;
    // The end trim counts back from the file's end: a 200 s file used up to 180 s gives 20. A
    // window end beyond the duration gives 0.
    inputs.overrideEndTrim = std::max(window.duration - window.fileEnd, 0.0);
    inputs.markers = {
        WaveformView::Marker{window.fileStart, color, 0.95, 2},
        WaveformView::Marker{window.fileEnd, QColor(Qt::white), 0.42, 1},
    };
    return inputs;
}

double SegueTimelineCanvas::playheadX() const
{
    // The left edge of the bar, half its width before the exact time, so the bar is centred on it.
    return m_model.displayedPlayheadSeconds() * pixelsPerSecond() - kPlayheadWidth / 2;
}

QRect SegueTimelineCanvas::playheadStrip(double x) const
{
    const double height = canvasHeight(hasThirdLane()) - kPlayheadTop - kPlayheadBottomMargin;
    // One extra pixel on each side, then rounded outwards to whole pixels, so a bar at a
    // fractional x lies wholly inside the strip and leaves no remains behind.
    return QRectF(x - 1, kPlayheadTop, kPlayheadWidth + 2, height).toAlignedRect();
}

bool SegueTimelineCanvas::isOtherDragActive() const
{
    // The overlap drag has its own flag, isDragging, and is left out here because applyOverlapDrag
    // uses this test to give way to the others.
    return m_model.isDraggingTrimAHandle() || m_model.isDraggingTrimBHandle() || m_model.isDraggingIncomingOverlay();
}

void SegueTimelineCanvas::followPlayhead()
{
    // The old strip is erased and the new one drawn. The old x is the one last painted, not the
    // last one reported, so several position changes before one paint still clear the bar that is
    // on screen.
    const double x = playheadX();
    if (x == m_paintedPlayheadX) {
        return;
    }
    update(playheadStrip(m_paintedPlayheadX));
    update(playheadStrip(x));
}

// --- Painting -------------------------------------------------------------------------------

void SegueTimelineCanvas::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    // Counted in device pixels, so both a resize and a move to a screen with another scale fail
    // the size test below and redraw the layers.
    const QSize pixelSize = size() * ratio;
    if (!m_layersValid || m_layers.size() != pixelSize) {
        paintLayers(pixelSize, ratio);
    }
    QPainter painter(this);
    for (const QRect& dirty : event->region()) {
        // The source rectangle is in the pixmap's own pixels, the target in widget coordinates: at
        // ratio 2 a dirty area at (100, 8) is read from (200, 16).
        painter.drawPixmap(QRectF(dirty), m_layers, QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
    }
    paintPlayhead(painter);
}

void SegueTimelineCanvas::paintLayers(QSize pixelSize, qreal ratio)
{
    // At least 1 by 1, because a QPainter cannot open on a null pixmap when the widget has no
    // size.
    m_layers = QPixmap(pixelSize.expandedTo(QSize(1, 1)));
    m_layers.setDevicePixelRatio(ratio);
    m_layers.fill(Qt::transparent);
    QPainter painter(&m_layers);
    painter.setRenderHint(QPainter::Antialiasing);
    // Later steps paint over earlier ones, so the grips and the ruler lie above the lanes.
    for (const LaneContent& lane : lanes()) {
        paintLane(painter, lane);
    }
    SegueTrimGrips::paint(painter, m_model, pixelsPerSecond());
    paintRuler(painter);
    m_layersValid = true;
}

void SegueTimelineCanvas::invalidateLayers()
{
    // Only marks the pixmap stale; the redraw waits for the next paintEvent, so a burst of model
    // changes costs one. The waveform caches are kept and checked by their keys.
    m_layersValid = false;
    update();
}

void SegueTimelineCanvas::paintLane(QPainter& painter, const LaneContent& lane)
{
    const QRectF box = laneRect(lane);
    const QRectF captionBox(box.left() + kCaptionInset, box.top(), std::max(box.width() - kCaptionInset, 0.0),
        captionLineHeight - 4);
    const bool third = lane.lane == Lane::third;
    painter.setFont(captionFont(10, third));
    painter.setPen(third ? withOpacity(namedColor(NamedColor::pink), 0.85) : QColor(255, 255, 255, 128));
    const QString caption = QFontMetricsF(painter.font()).elidedText(lane.caption, Qt::ElideRight, captionBox.width());
    painter.drawText(captionBox, Qt::AlignLeft | Qt::AlignVCenter, caption);
    paintLaneBody(painter, lane);
    paintLaneOutline(painter, lane);
}

SegueTimelineCanvas::LaneBody SegueTimelineCanvas::laneBody(const LaneContent& lane)
{
    // Loading wins over an analysis that is already there. Only when loading is over does a
    // missing result count as failed.
    if (lane.loading) {
        return LaneBody::analyzing;
    }
    return lane.analysis && lane.analysis->has_value() ? LaneBody::waveform : LaneBody::loadFailed;
}

void SegueTimelineCanvas::paintLaneBody(QPainter& painter, const LaneContent& lane)
{
    const QRectF body = bodyRect(lane);
    const LaneBody state = laneBody(lane);
    if (state != LaneBody::waveform) {
        paintPlaceholder(painter, body, state == LaneBody::analyzing);
        return;
    }
    // The body's corner and size are rounded to whole logical pixels for the cached picture.
    painter.drawPixmap(body.topLeft().toPoint(), waveformPixmap(lane, body.size().toSize()));
}

const QPixmap& SegueTimelineCanvas::waveformPixmap(const LaneContent& lane, QSize size)
{
    // Two dereferences, the pointer and then the optional, which hold only after laneBody has
    // answered waveform.
    const AudioAnalysis& analysis = **lane.analysis;
    const qreal ratio = devicePixelRatioF();
    // Everything the picture depends on: window, waveform identity, colour and size in device
    // pixels. A new input to the rendering has to join this key, or an outdated pixmap would be
    // reused.
    WaveformCacheKey key{lane.window, WaveformView::WaveformIdentity::of(analysis.waveform),
        lane.waveformColor.rgba(), size * ratio};
    WaveformCache& cache = m_waveformCaches[std::size_t(lane.lane)];
    if (cache.key == key) {
        return cache.pixmap;
    }
    cache.key = key;
    cache.pixmap = QPixmap(size.expandedTo(QSize(1, 1)) * ratio);
    cache.pixmap.setDevicePixelRatio(ratio);
    cache.pixmap.fill(Qt::transparent);
    WaveformView& view = *m_waveformPainters[std::size_t(lane.lane)];
    view.apply(waveformInputs(lane.window, analysis, lane.waveformColor));
    QPainter pixmapPainter(&cache.pixmap);
    pixmapPainter.setRenderHint(QPainter::Antialiasing);
    view.paint(pixmapPainter, QRectF(QPointF(0, 0), QSizeF(size)));
    ++m_waveformRenders;
    // The reference points into this lane's cache, and its content changes with the next rendering
    // of the same lane.
    return cache.pixmap;
}

void SegueTimelineCanvas::paintPlaceholder(QPainter& painter, const QRectF& body, bool analyzing) const
{
    QPainterPath panel;
    panel.addRoundedRect(body, kBodyCornerRadius, kBodyCornerRadius);
    painter.fillPath(panel, QColor(0, 0, 0, 77));
    const QColor secondary = namedColor(NamedColor::secondaryLabel);
    if (!analyzing) {
        painter.setFont(captionFont(11));
        painter.setPen(secondary);
        painter.drawText(body, Qt::AlignCenter, loadFailedText);
        return;
    }
    // A still progress ring above the text: the editor keeps no animation timer of its own.
    const double ring = 14;
    // Raised by 9 so that ring and text together sit about the middle: the ring spans 16 to 2
    // above the centre and the text box starts at the centre and is 14 high.
    const QPointF centre = body.center() - QPointF(0, 9);
    painter.setPen(QPen(secondary, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. Starting at
    // the top and running 270 degrees leaves the upper right quarter open.
    painter.drawArc(QRectF(centre.x() - ring / 2, centre.y() - ring / 2, ring, ring), 90 * 16, 270 * 16);
    painter.setFont(captionFont(10));
    painter.drawText(QRectF(body.left(), centre.y() + ring / 2 + 2, body.width(), 14), Qt::AlignHCenter | Qt::AlignTop,
        analyzingText);
}

void SegueTimelineCanvas::paintLaneOutline(QPainter& painter, const LaneContent& lane) const
{
    bool highlighted = false;
    QColor color;
    double glowOpacity = 0;
    switch (lane.lane) {
    case Lane::first:
        highlighted = m_model.isTrimAHighlighted();
        color = namedColor(NamedColor::orange);
        glowOpacity = 0.25;
        break;
    case Lane::second:
        highlighted = m_model.isTrimBHighlighted();
        color = namedColor(NamedColor::green);
        glowOpacity = 0.22;
        break;
    case Lane::third:
        highlighted = m_model.isHoveringIncomingOverlay() || m_model.isDraggingIncomingOverlay();
        color = namedColor(NamedColor::pink);
        glowOpacity = 0.28;
        break;
    }
    const QRectF box = laneRect(lane);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards, so a 1 px stroke fills one row of pixels instead of blurring over two.
    const QRectF outline = box.adjusted(0.5, 0.5, -0.5, -0.5);
    if (highlighted) {
        // A soft glow: widening strokes fading out.
        for (int ring = 3; ring >= 1; --ring) {
            // Widest and faintest first: with orange at 0.25 the widths 11, 8 and 5 get opacities
            // of about 0.08, 0.125 and 0.25, and their overlap brightens towards the edge.
            painter.setPen(QPen(withOpacity(color, glowOpacity / ring), 2 + 3 * ring));
            painter.drawRoundedRect(box, kLaneCornerRadius, kLaneCornerRadius);
        }
        painter.setPen(QPen(withOpacity(color, 0.95), 2));
    } else if (lane.lane == Lane::third) {
        painter.setPen(QPen(withOpacity(color, 0.35), 1));
    } else {
        painter.setPen(QPen(QColor(255, 255, 255, 20), 1));
    }
    painter.drawRoundedRect(outline, kLaneCornerRadius, kLaneCornerRadius);
    painter.restore();
}

void SegueTimelineCanvas::paintRuler(QPainter& painter) const
{
    const bool overlay = m_model.mode() == SegueSettings::Mode::overlay;
    const double total = totalSeconds();
    // Outside overlay mode the scale is shifted by the visible tail: a total of 30 s with a 20 s
    // tail passes -20 and 10 as its ends. In overlay mode it starts at 0.
    const double tail = overlay ? 0 : m_model.timelineModel().visibleTailSeconds;
    const SegueTimelineRuler ruler{total, -tail, total - tail, tail, pixelsPerSecond()};
    ruler.paint(painter, QSizeF(width(), canvasHeight(hasThirdLane())), m_rulerFont);
}

void SegueTimelineCanvas::paintPlayhead(QPainter& painter)
{
    const double x = playheadX();
    const double height = canvasHeight(hasThirdLane()) - kPlayheadTop - kPlayheadBottomMargin;
    painter.fillRect(QRectF(x, kPlayheadTop, kPlayheadWidth, height), QColor(255, 255, 255, 230));
    // followPlayhead relies on this value to know which strip to erase, so it is set where the bar
    // is really drawn.
    m_paintedPlayheadX = x;
}

// --- Pointer --------------------------------------------------------------------------------

void SegueTimelineCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF point = event->position();
    PressState press;
    press.region = regionAt(point);
    press.start = point;
    if (press.region != Region::scrubSurface) {
        // The window is copied at the press because a drag may move the lane; the click's seek and
        // the third lane's origin still refer to where it lay. Grips get trackB's window too but
        // do not use it.
        const SegueTimelineModel timeline = m_model.timelineModel();
        press.window = press.region == Region::firstGrabArea ? timeline.trackA : timeline.trackB;
    }
    if (press.region == Region::thirdLane) {
        // The optional is engaged here, since regionAt reports the third lane only when lanes()
        // found this window.
        press.window = *m_model.timelineModel().trackOverlay;
    }
    // Stored before scrubTo, which records the last x in it so that a release at the same spot
    // sends no second seek.
    m_press = press;
    if (press.region == Region::scrubSurface && !isOtherDragActive()) {
        scrubTo(point.x());
    }
    // A grip's drag starts at the press: the trim is selected and its start value recorded.
    if (const std::optional<SegueTrimGrips::Grip> grip = gripOf(press.region)) {
        SegueTrimGrips::dragChanged(m_model, *grip, 0, pixelsPerSecond());
    }
    updateCursor(point);
}

void SegueTimelineCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (!m_press) {
        updateHover(point);
        updateCursor(point);
        return;
    }
    // Grips work on the distance moved since the press, not on the pointer's position, so the trim
    // does not jump when a grip is caught off its centre.
    if (const std::optional<SegueTrimGrips::Grip> grip = gripOf(m_press->region)) {
        SegueTrimGrips::dragChanged(m_model, *grip, point.x() - m_press->start.x(), pixelsPerSecond());
        return;
    }
    switch (m_press->region) {
    case Region::scrubSurface:
        if (!isOtherDragActive()) {
            scrubTo(point.x());
        }
        return;
    case Region::thirdLane:
        applyThirdLaneDrag(point);
        updateCursor(point);
        return;
    // Only the two grab areas get here; both drag the overlap or the overlay start.
    default:
        applyOverlapDrag(point);
        updateCursor(point);
        return;
    }
}

void SegueTimelineCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_press || event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF point = event->position();
    if (const std::optional<SegueTrimGrips::Grip> grip = gripOf(m_press->region)) {
        SegueTrimGrips::dragEnded(m_model, *grip);
        emit trimDragFinished();
    } else if (m_press->region == Region::scrubSurface) {
        scrubTo(point.x());
    } else if (m_press->region == Region::thirdLane) {
        finishThirdLaneDrag(point);
    } else {
        finishOverlapDrag(point);
    }
    // Cleared after the finishing calls, which still read the press, and before the hover is
    // worked out afresh for the pointer's final place.
    m_press.reset();
    updateHover(point);
    updateCursor(point);
}

void SegueTimelineCanvas::leaveEvent(QEvent*)
{
    // A held button keeps the moves coming to this widget even outside it, so the highlight and
    // cursor stay until the release.
    if (!m_press) {
        SegueTrimGrips::hover(m_model, std::nullopt);
        SegueThirdLaneDrag::hoverChanged(m_model, false);
        setCursor(Qt::CrossCursor);
    }
}

void SegueTimelineCanvas::updateHover(QPointF point)
{
    SegueTrimGrips::hover(m_model, SegueTrimGrips::badgeAt(m_model, point, pixelsPerSecond()));
    SegueThirdLaneDrag::hoverChanged(m_model, regionAt(point) == Region::thirdLane);
}

void SegueTimelineCanvas::scrubTo(double x)
{
    const double clamped = clampTo(x, 0, width());
    // A release where the last move already was asks for nothing new.
    if (m_press && clamped == m_press->lastScrubX) {
        return;
    }
    if (m_press) {
        m_press->lastScrubX = clamped;
    }
    // At 800 px for 40 s, x 200 asks for 10 s.
    emit seekRequested(totalSeconds() * clamped / std::max(double(width()), 1.0));
}

void SegueTimelineCanvas::applyOverlapDrag(QPointF location)
{
    if (isOtherDragActive()) {
        return;
    }
    const double dx = location.x() - m_press->start.x();
    const double dy = location.y() - m_press->start.y();
    // The test uses the whole distance since the press, also once a drag runs: if the pointer
    // comes back near its start or strays too far up or down, the last value set stays.
    if (std::abs(dx) < dragThreshold || kCanvasDragMostlyHorizontal * std::abs(dy) >= std::abs(dx)) {
        return;
    }
    // Start values are recorded once per drag, and each move computes from them afresh instead of
    // adding to the last result.
    if (!m_model.isDragging()) {
        m_model.setIsDragging(true);
        m_model.setDragStartX(m_press->start.x());
        m_model.setDragStartOverlap(m_model.overlapSeconds());
        m_model.setDragStartOverlayStart(m_model.overlayStartSeconds());
    }
    const double delta = (location.x() - m_model.dragStartX()) / std::max(pixelsPerSecond(), 0.1);
    if (m_model.mode() == SegueSettings::Mode::overlay) {
        m_model.setOverlayStartSeconds(clampTo(m_model.dragStartOverlayStart() + delta, 0, m_model.overlayStartLimitSeconds()));
    } else {
        // To the right means a later start and so less overlap, hence the minus: at 20 px per
        // second, 60 px to the right turns 8 s into 5 s. The overlap may go negative, down to
        // -120.
        m_model.setOverlapSeconds(clampTo(m_model.dragStartOverlap() - delta, -120, m_model.maxOverlapSeconds()));
    }
}

void SegueTimelineCanvas::finishOverlapDrag(QPointF location)
{
    const double distance = std::hypot(location.x() - m_press->start.x(), location.y() - m_press->start.y());
    // The signal goes out before the flag is cleared, so directly connected slots still see
    // isDragging as true.
    if (m_model.isDragging() && distance >= dragThreshold) {
        emit overlapDragFinished();
        m_model.setIsDragging(false);
        return;
    }
    // A click: the time under the pointer within the lane it was pressed on.
    const double pps = std::max(pixelsPerSecond(), 0.1);
    const double laneLeft = pixelsPerSecond() * m_press->window.offset;
    // With 20 px per second, a window at 10 s and 20 s long starts at x 200, so a click at 300
    // seeks to 15 s. A click past the window's end seeks to that end.
    const double x = clampTo(location.x() - laneLeft, 0, pixelsPerSecond() * m_press->window.width);
    emit seekRequested(m_press->window.offset + x / pps);
    // Also needed on the click path, since a drag that began but returned close to its start ends
    // here with the flag still set.
    m_model.setIsDragging(false);
}

// The third lane's gesture is measured from the lane's left edge as it lay when the press began.
void SegueTimelineCanvas::applyThirdLaneDrag(QPointF location)
{
    const QPointF laneOrigin(pixelsPerSecond() * m_press->window.offset, 0);
    // Subtracting the origin leaves the distance moved unchanged. It matters for the click in
    // dragEnded, which reads x as a position within the lane.
    SegueThirdLaneDrag::dragChanged(m_model, {m_press->start - laneOrigin, location - laneOrigin}, pixelsPerSecond());
}

void SegueTimelineCanvas::finishThirdLaneDrag(QPointF location)
{
    const QPointF laneOrigin(pixelsPerSecond() * m_press->window.offset, 0);
    const SegueThirdLaneDrag::Ending ending = SegueThirdLaneDrag::dragEnded(
        m_model, {m_press->start - laneOrigin, location - laneOrigin}, m_press->window, pixelsPerSecond());
    // dragEnded fills in one of the two: a click seeks, a completed drag restarts the preview.
    if (ending.seekSeconds) {
        emit seekRequested(*ending.seekSeconds);
    }
    if (ending.restartPreview) {
        emit thirdLaneDragFinished();
    }
}

void SegueTimelineCanvas::updateCursor(QPointF point)
{
    // A running drag decides the cursor before the region does, so it does not flicker when the
    // pointer crosses other areas on the way.
    if (m_model.isDragging()) {
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (m_model.isDraggingTrimAHandle() || m_model.isDraggingTrimBHandle() || m_model.isDraggingIncomingOverlay()) {
        setCursor(Qt::SizeHorCursor);
        return;
    }
    switch (regionAt(point)) {
    case Region::scrubSurface:
        setCursor(Qt::CrossCursor);
        return;
    case Region::trimOutro:
    case Region::trimIntro:
        setCursor(Qt::SizeHorCursor);
        return;
    case Region::thirdLane:
        // Reads the flag that updateHover sets, which is why callers run updateHover first where
        // they need both.
        setCursor(m_model.isHoveringIncomingOverlay() ? Qt::SizeHorCursor : Qt::OpenHandCursor);
        return;
    default:
        setCursor(Qt::OpenHandCursor);
        return;
    }
}

} // namespace kestovane
