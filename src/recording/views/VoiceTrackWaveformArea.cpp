/*
 * Turns the state given to setState into a painted strip and turns mouse events into callbacks.
 * Times become x positions through xOf, the line functions bound these to the widget, and
 * handleRect serves both painting and hit testing, so a handle is grabbed exactly where it is
 * drawn. A press picks a handle or none, moves report its drag, and the release ends the drag or
 * counts as a tap. Dragging changes no clip time here: a handle moves on screen only once the
 * owner answers with a new setState.
 */
#include "recording/views/VoiceTrackWaveformArea.h"

#include "analysis/views/WaveformView.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TrimStripPainting.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestovane {

namespace {

constexpr double kCornerRadius = 8;
constexpr double kShadeOpacity = 0.42;

} // namespace

VoiceTrackWaveformArea::VoiceTrackWaveformArea(QWidget* parent)
    : QWidget(parent)
    , m_waveformView(new WaveformView(this))
{
    // Drawn into this area's painter only, so the overlays lie on top and every click reaches us.
    m_waveformView->hide();
    setFixedHeight(kHeight);
    setMinimumWidth(200);
}

void VoiceTrackWaveformArea::setState(const State& state)
{
    m_state = state;
    // Without a waveform the view keeps its last inputs; paintEvent tests the same field and draws
    // the placeholder instead.
    if (state.waveform) {
        WaveformView::Inputs inputs;
        inputs.waveform = *state.waveform;
        inputs.color = namedColor(NamedColor::orange);
        // Both trims 0: the whole take spans the area, so positions line up with the overlays.
        inputs.overrideStartTrim = 0.0;
        inputs.overrideEndTrim = 0.0;
        // The highlight ends at the playhead, held inside the clip: for a clip of 2 to 10 s, a
        // preview time of 1 gives 2 (an empty range) and 12 gives 10.
        const double playhead = std::min(state.clipEnd, std::max(state.previewTime, state.clipStart));
        inputs.highlightRange = WaveformView::TimeRange{state.clipStart, playhead};
        m_waveformView->apply(inputs);
    }
    update();
}

double VoiceTrackWaveformArea::areaWidth() const
{
    return std::max(double(width()), 1.0);
}

double VoiceTrackWaveformArea::xOf(double seconds) const
{
    // The 0.1 s floor avoids a division by zero while the duration is still 0. The result is not
    // bounded: at 600 px and 30 s, 15 s lands on 300 and 45 s on 900.
    return areaWidth() * seconds / std::max(m_state.duration, 0.1);
}

double VoiceTrackWaveformArea::leftLineX() const
{
    return std::min(areaWidth(), std::max(xOf(m_state.clipStart), 0.0));
}

double VoiceTrackWaveformArea::rightLineX() const
{
    // The start line is the lower bound, so the end line cannot fall left of it even if clipEnd is
    // below clipStart.
    return std::min(areaWidth(), std::max(xOf(m_state.clipEnd), leftLineX()));
}

QRectF VoiceTrackWaveformArea::handleRect(Handle handle) const
{
    const double line = handle == Handle::start ? leftLineX() : rightLineX();
    // Centred on its line, but pushed inward at the edges to stay wholly visible: at 600 px, a
    // line at 0 gives 0 instead of -6 and a line at 600 gives 588 instead of 594.
    const double left = std::min(std::max(line - kHandleWidth / 2, 0.0), std::max(areaWidth() - kHandleWidth, 0.0));
    return {left, (height() - kHandleHeight) / 2, kHandleWidth, kHandleHeight};
}

void VoiceTrackWaveformArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    fillRoundedRect(painter, bounds, kCornerRadius, blackWithOpacity(0.14));
    if (!m_state.waveform) {
        paintPlaceholder(painter);
        return;
    }
    QPainterPath outline;
    outline.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    // Keeps the waveform, shades and playhead inside the rounded corners. It is lifted again
    // before the handles are painted.
    painter.setClipPath(outline);
    m_waveformView->paint(painter, bounds);
    paintTrimShades(painter, bounds, leftLineX(), rightLineX(), blackWithOpacity(kShadeOpacity));

    // The playhead follows the raw preview time across the whole take, so unlike the highlight it
    // can stand in a trimmed-off end.
    const double progress = std::clamp(m_state.previewTime / (m_state.duration > 0.1 ? m_state.duration : 0.1), 0.0, 1.0);
    painter.fillRect(QRectF(areaWidth() * progress - 1, 0, 2, height()), whiteWithOpacity(0.92));

    painter.setClipping(false);
    const double radius = kHandleWidth / 2;
    paintTrimHandle(painter, handleRect(Handle::start), radius, namedColor(NamedColor::orange), QStringLiteral("arrow.left"));
    paintTrimHandle(painter, handleRect(Handle::end), radius, namedColor(NamedColor::green), QStringLiteral("arrow.right"));
}

void VoiceTrackWaveformArea::paintPlaceholder(QPainter& painter) const
{
    const QColor secondary = namedColor(NamedColor::secondaryLabel);
    const QPointF centre = QRectF(rect()).center();
    SymbolIcons::paint(painter, QRectF(centre.x() - 12, centre.y() - 24, 24, 24), QStringLiteral("waveform"), secondary);
    painter.setPen(secondary);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QString text = m_state.isLoading ? QStringLiteral("Loading waveform...") : QStringLiteral("No waveform available");
    painter.drawText(QRectF(0, centre.y() + 6, width(), 18), Qt::AlignHCenter | Qt::AlignTop, text);
}

void VoiceTrackWaveformArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_state.waveform) {
        return;
    }
    // Set even when no handle is hit, since the release needs it to report a tap.
    m_pressed = true;
    m_pressPosition = event->position();
    // The end handle is drawn last, so it is found first where the two overlap.
    m_draggedHandle.reset();
    for (Handle handle : {Handle::end, Handle::start}) {
        if (handleRect(handle).contains(event->position())) {
            m_draggedHandle = handle;
            break;
        }
    }
}

void VoiceTrackWaveformArea::mouseMoveEvent(QMouseEvent* event)
{
    // The distance counts from the press, not from the last move, so the receiver has to add it to
    // the value the drag began with.
    if (m_pressed && m_draggedHandle && onHandleDragChanged) {
        onHandleDragChanged(*m_draggedHandle, event->position().x() - m_pressPosition.x(), areaWidth());
    }
}

void VoiceTrackWaveformArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = false;
    if (m_draggedHandle) {
        if (onHandleDragChanged) {
            // The release position is reported as a last change before the end is announced.
            onHandleDragChanged(*m_draggedHandle, event->position().x() - m_pressPosition.x(), areaWidth());
        }
        m_draggedHandle.reset();
        if (onHandleDragEnded) {
            onHandleDragEnded();
        }
        return;
    }
    if (onTap) {
        onTap(event->position(), areaWidth());
    }
}

} // namespace kestovane
