/*
 * Draws the editor state's waveform with its trims and playhead, and turns mouse input into
 * changes of that same state. Times become x positions through panelWidth and timeDivisor, which
 * painting and handle hit-testing share, so the handles are grabbed where they are drawn. A press
 * only records what was hit; moves and the release then change the state, and a callback tells the
 * owner. The panel holds the state by reference, so the state must outlive it, and refresh must be
 * called after a change made elsewhere.
 */
#include "studio/views/HotspotWaveformPanel.h"

#include "analysis/views/WaveformView.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TrimStripPainting.h"
#include "platform/views/TypeScale.h"
#include "studio/views/HotspotEditorState.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestovane {

namespace {
constexpr double panelHeight = 150;
constexpr double cornerRadius = 12;
constexpr double handleWidth = 12;
constexpr double handleHeight = 86;
} // namespace

HotspotWaveformPanel::HotspotWaveformPanel(HotspotEditorState& state, Actions actions, QWidget* parent)
    : QWidget(parent), m_state(state), m_actions(std::move(actions)), m_waveformView(new WaveformView(this))
{
    setFixedHeight(int(panelHeight));
    setMinimumWidth(120);
    // The waveform is painted by this panel under its own layers, so the view itself stays hidden.
    m_waveformView->hide();
    refresh();
}

void HotspotWaveformPanel::refresh()
{
    if (m_state.waveform) {
        WaveformView::Inputs inputs;
        inputs.waveform = *m_state.waveform;
        inputs.color = padColor();
        inputs.overrideStartTrim = 0.0;
        inputs.overrideEndTrim = 0.0;
        const double start = m_state.clipStartSeconds();
        // The upper limit is applied last, so the clip's end wins even if it lay before the start,
        // a case in which std::clamp would be undefined. For a clip from 2 s to 8 s, a preview
        // time of 1 gives 2 and one of 9 gives 8.
        const double playhead = std::min(m_state.clipEndSeconds(), std::max(m_state.previewTime, start));
        inputs.highlightRange = WaveformView::TimeRange{start, playhead};
        m_waveformView->apply(inputs);
    }
    update();
}

double HotspotWaveformPanel::panelWidth() const
{
    return std::max(double(width()), 1.0);
}

double HotspotWaveformPanel::timeDivisor() const
{
    // The 0.1 s floor keeps the divisions by this value defined when no waveform is loaded or its
    // duration is 0.
    return (m_state.waveform && m_state.waveform->duration > 0.1) ? m_state.waveform->duration : 0.1;
}

QColor HotspotWaveformPanel::padColor() const
{
    return colorFromHex(m_state.draft.colorHex).value_or(namedColor(NamedColor::accent));
}

double HotspotWaveformPanel::startX() const
{
    // On a 300 px panel, a clip starting 2 s into a 10 s file begins at x = 60.
    return panelWidth() * m_state.clipStartSeconds() / timeDivisor();
}

double HotspotWaveformPanel::endX() const
{
    return panelWidth() * m_state.clipEndSeconds() / timeDivisor();
}

QRectF HotspotWaveformPanel::handleRect(double centreX) const
{
    // The handle is centred on the trim edge, so with no trim the start handle spans -6 to 6 and
    // only its right half lies on the panel.
    return QRectF(centreX - handleWidth / 2, (height() - handleHeight) / 2, handleWidth, handleHeight);
}

QRectF HotspotWaveformPanel::startHandleRect() const
{
    return handleRect(startX());
}

QRectF HotspotWaveformPanel::endHandleRect() const
{
    return handleRect(endX());
}

void HotspotWaveformPanel::resizeEvent(QResizeEvent*)
{
    m_waveformView->setGeometry(rect());
}

void HotspotWaveformPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    fillRoundedRect(painter, bounds, cornerRadius, blackWithOpacity(0.14));
    if (!m_state.waveform) {
        painter.setPen(namedColor(NamedColor::secondaryLabel));
        painter.setFont(TypeScale::font(TypeScale::caption, font()));
        const QString text = m_state.isLoadingAnalysis ? QStringLiteral("Loading waveform...") : QStringLiteral("No waveform available");
        // Moving only the top edge shifts the centre by half as much: the text sits 12 px below
        // the middle, and the symbol further down 10 px above it.
        painter.drawText(bounds.adjusted(0, 24, 0, 0), Qt::AlignCenter, text);
        QFont symbolFont = font();
        symbolFont.setPixelSize(24);
        painter.setFont(symbolFont);
        painter.drawText(bounds.adjusted(0, -20, 0, 0), Qt::AlignCenter, QStringLiteral("∿"));
        return;
    }
    const double w = panelWidth();
    QPainterPath clip;
    clip.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.save();
    painter.setClipPath(clip);
    m_waveformView->paint(painter, bounds);
    // Painted inside the clip so the shades follow the rounded corners; the border, playhead and
    // handles come after the restore and lie on top.
    paintTrimShades(painter, bounds, std::max(startX(), 0.0), std::min(endX(), w), blackWithOpacity(0.42));
    painter.restore();
    QColor border = padColor();
    border.setAlphaF(0.28f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    const double playheadX = w * std::clamp(m_state.previewTime / timeDivisor(), 0.0, 1.0);
    paintPlayheadLine(painter, playheadX, bounds.height(), whiteWithOpacity(0.92));
    paintTrimHandle(painter, startHandleRect(), handleWidth / 2, namedColor(NamedColor::orange), QStringLiteral("arrow.left"));
    paintTrimHandle(painter, endHandleRect(), handleWidth / 2, namedColor(NamedColor::green), QStringLiteral("arrow.right"));
}

void HotspotWaveformPanel::mousePressEvent(QMouseEvent* event)
{
    if (!m_state.waveform || event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    // The end handle is checked first: at a zero-length clip both overlap and only the end can open it again.
    if (endHandleRect().contains(point))
        m_press = Press::endHandle;
    else if (startHandleRect().contains(point))
        m_press = Press::startHandle;
    else
        m_press = Press::waveform;
    // The state is not touched yet; this x is the origin from which the whole drag is measured.
    m_pressX = point.x();
}

void HotspotWaveformPanel::mouseMoveEvent(QMouseEvent* event)
{
    // A press on the waveform ignores moves, so the playhead jumps only on release.
    if (m_press != Press::startHandle && m_press != Press::endHandle)
        return;
    // The distance is taken from the press point, not from the previous event, as updateTrimDrag
    // expects the whole movement since the drag began.
    m_state.updateTrimDrag(event->position().x() - m_pressX, m_press == Press::startHandle, panelWidth());
    if (m_actions.onTrimChanged)
        m_actions.onTrimChanged();
}

void HotspotWaveformPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before any callback runs, so a callback that leads to further mouse events finds no
    // drag in progress.
    const Press press = std::exchange(m_press, Press::none);
    if (press == Press::waveform) {
        if (m_state.movePlayhead(event->position().x(), panelWidth()) && m_actions.onPlayheadMoved)
            m_actions.onPlayheadMoved();
    } else if (press != Press::none) {
        // Applies the release position too, as it may differ from the last move. This must come
        // before endTrimDrag, which closes the drag. A plain click on a handle takes the same path
        // with a distance of 0 and still reports onTrimDragEnded.
        m_state.updateTrimDrag(event->position().x() - m_pressX, press == Press::startHandle, panelWidth());
        m_state.endTrimDrag();
        if (m_actions.onTrimDragEnded)
            m_actions.onTrimDragEnded();
    }
}

} // namespace kestovane
