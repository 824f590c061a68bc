/*
 * Maps file time to pixels and back for a waveform strip, paints the layers over it and turns
 * mouse gestures into model edits. Painting and hit-testing share handleRect() and xOf(), so a
 * handle is grabbed where it is drawn. A press chooses between a handle drag and a seek, moves
 * feed the model, and the release finishes a seek. Trims, intro point and playhead are read from
 * the model each time, and its changed signal brings the repaint.
 */
#include "library/views/TrackTrimWaveformEditor.h"

#include "analysis/views/WaveformView.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TrimStripPainting.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestovane {
namespace {

constexpr double kCornerRadius = 8;
constexpr double kTrimHandleWidth = 20;
constexpr double kTrimHandleHeight = 34;
constexpr double kIntroHandleWidth = 22;
constexpr double kHandleCornerRadius = 6;

} // namespace

TrackTrimWaveformEditor::TrackTrimWaveformEditor(TrackLibraryEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_waveformView(new WaveformView(this))
{
    m_waveformView->hide();
    setFixedHeight(kHeight);
    setMinimumWidth(200);
    setCursor(Qt::PointingHandCursor);
    // The inputs are refreshed before the repaint is requested, so the next paint hands the
    // waveform view the model's current values.
    connect(&m_model, &TrackLibraryEditorModel::changed, this, [this] {
        syncWaveformInputs();
        update();
    });
    // The signal reports later changes only, so the first inputs are pushed by hand.
    syncWaveformInputs();
}

double TrackTrimWaveformEditor::stripWidth() const
{
    // At least 1, because timeAt() divides by this and a widget can have no width.
    return std::max(double(width()), 1.0);
}

double TrackTrimWaveformEditor::stripDuration() const
{
    const auto& waveform = m_model.waveform();
    // A missing waveform or a duration that is not finite counts as 0 and is then raised to the
    // model's least duration, which xOf() divides by.
    const double duration = waveform && std::isfinite(waveform->duration) ? waveform->duration : 0.0;
    return std::max(duration, TrackLibraryEditorModel::kLeastDuration);
}

double TrackTrimWaveformEditor::stripEnd() const
{
    // The end trim counts back from the end of the file: 200 s with an end trim of 30 puts the end
    // at 170. When the trims come too close, the end is held the minimum playable span after the
    // start, even if that passes the file's end; xOf() then pins it to the right edge.
    return std::max(m_model.trimStart() + TrackLibraryEditorModel::kMinimumPlayableSpan, stripDuration() - m_model.trimEnd());
}

double TrackTrimWaveformEditor::xOf(double seconds) const
{
    const double ratio = seconds / stripDuration();
    // Written as a negated test so that NaN gives 0 as well as negative times. On a strip 800 wide
    // for 200 s, 50 s lies at 200.
    if (!(ratio > 0)) {
        return 0;
    }
    return stripWidth() * std::min(ratio, 1.0);
}

double TrackTrimWaveformEditor::timeAt(double x) const
{
    // A drag can leave the widget, so positions beyond either edge give 0 or the full duration.
    return stripDuration() * std::clamp(x / stripWidth(), 0.0, 1.0);
}

double TrackTrimWaveformEditor::seekTime(double x) const
{
    // With 200 s trimmed by 10 at the start and 30 at the end, a click at 5 s seeks to 10 and one
    // at 190 s to 170.
    return std::min(stripEnd(), std::max(m_model.trimStart(), timeAt(x)));
}

QRectF TrackTrimWaveformEditor::handleRect(TrimHandle handle) const
{
    // Trim handles are centred vertically, (118 - 34) / 2 = 42 from the top, and horizontally on
    // their time. At time 0 the rectangle runs from -10 to 10, so only its right half is visible
    // and can be pressed.
    const double top = (height() - kTrimHandleHeight) / 2;
    switch (handle) {
    case TrimHandle::start:
        return {xOf(m_model.trimStart()) - kTrimHandleWidth / 2, top, kTrimHandleWidth, kTrimHandleHeight};
    case TrimHandle::end:
        return {xOf(stripEnd()) - kTrimHandleWidth / 2, top, kTrimHandleWidth, kTrimHandleHeight};
    case TrimHandle::intro:
        return {xOf(m_model.introPoint()) - kIntroHandleWidth / 2, 0, kIntroHandleWidth, double(height())};
    }
    return {};
}

std::optional<TrimHandle> TrackTrimWaveformEditor::handleAt(const QPointF& point) const
{
    // Front to back, as they are drawn.
    if (m_model.introEnabled() && handleRect(TrimHandle::intro).contains(point)) {
        return TrimHandle::intro;
    }
    // The end handle is tried first because it is painted after the start handle, so it wins where
    // the two overlap.
    for (TrimHandle handle : {TrimHandle::end, TrimHandle::start}) {
        if (handleRect(handle).contains(point)) {
            return handle;
        }
    }
    return std::nullopt;
}

void TrackTrimWaveformEditor::syncWaveformInputs()
{
    WaveformView::Inputs inputs;
    inputs.waveform = m_model.waveform().value_or(WaveformData{});
    inputs.color = namedColor(NamedColor::blue);
    // Both trims 0: the whole file spans the strip, so positions line up with the overlays.
    inputs.overrideStartTrim = 0.0;
    inputs.overrideEndTrim = 0.0;
    // The inputs start from defaults on each call, so turning the intro off also drops the
    // highlight and the marker.
    if (m_model.introEnabled()) {
        // An intro point before the trim start gives an empty highlight instead of a reversed
        // range.
        inputs.highlightRange = WaveformView::TimeRange{m_model.trimStart(), std::max(m_model.trimStart(), m_model.introPoint())};
        inputs.markers = {WaveformView::Marker{m_model.introPoint(), namedColor(NamedColor::green), 0.95, 2}};
    }
    m_waveformView->apply(inputs);
}

void TrackTrimWaveformEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath outline;
    outline.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.setClipPath(outline);

    // Painted back to front. handleAt() tests the handles in the reverse order, so a change here
    // needs the same change there.
    m_waveformView->paint(painter, bounds);
    paintShades(painter);
    paintPlayhead(painter);
    paintTrimHandle(painter, TrimHandle::start);
    paintTrimHandle(painter, TrimHandle::end);
    if (m_model.introEnabled()) {
        paintIntroHandle(painter);
    }

    // The border is drawn unclipped so the clip path cannot cut into its stroke; the half-pixel
    // inset keeps the 1-wide pen inside the widget.
    painter.setClipping(false);
    painter.setPen(QPen(whiteWithOpacity(0.10), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

void TrackTrimWaveformEditor::paintShades(QPainter& painter) const
{
    const double w = stripWidth();
    const double xStart = xOf(m_model.trimStart());
    const double xEnd = xOf(stripEnd());
    paintTrimShades(painter, QRectF(0, 0, w, height()), xStart, xEnd, blackWithOpacity(0.48));
}

void TrackTrimWaveformEditor::paintPlayhead(QPainter& painter) const
{
    // Held to the playable region as in seekTime(), so a playhead the model has outside the trims
    // is drawn at the nearer edge.
    const double x = xOf(std::min(stripEnd(), std::max(m_model.trimStart(), m_model.playheadTime())));
    paintPlayheadLine(painter, x, height(), m_model.isPreviewPlaying() ? whiteWithOpacity(1) : whiteWithOpacity(0.78));
}

void TrackTrimWaveformEditor::paintTrimHandle(QPainter& painter, TrimHandle handle) const
{
    const QString symbol = handle == TrimHandle::start ? QStringLiteral("arrow.right") : QStringLiteral("arrow.left");
    // The namespace is spelled out because the member function of the same name would otherwise
    // hide the shared painter.
    kestovane::paintTrimHandle(painter, handleRect(handle), kHandleCornerRadius, namedColor(NamedColor::orange), symbol);
}

void TrackTrimWaveformEditor::paintIntroHandle(QPainter& painter) const
{
    const QRectF column = handleRect(TrimHandle::intro);
    fillRoundedRect(painter, column, kHandleCornerRadius, namedColor(NamedColor::green, 0.9));
    const QRectF icon(column.center().x() - 5.5, column.top() + 6, 11, 11);
    SymbolIcons::paint(painter, icon, QStringLiteral("mic.fill"), whiteWithOpacity(1));
    // At the strip's height of 118 the icon ends at 17, so the line runs from 20 to 112; the test
    // below drops it when there is no room.
    const double lineTop = icon.bottom() + 3;
    const double lineBottom = column.bottom() - 6;
    if (lineBottom > lineTop) {
        painter.fillRect(QRectF(column.center().x() - 1, lineTop, 2, lineBottom - lineTop), whiteWithOpacity(0.9));
    }
}

void TrackTrimWaveformEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressPosition = event->position();
    m_seekDragStarted = false;
    m_draggedHandle = handleAt(event->position());
    // A press alone changes nothing in the model; it only settles what the following moves and the
    // release will mean.
    m_drag = m_draggedHandle ? Drag::handle : Drag::seek;
}

void TrackTrimWaveformEditor::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    if (m_drag == Drag::handle) {
        m_model.dragTrimHandle(*m_draggedHandle, timeAt(x));
        return;
    }
    if (m_drag != Drag::seek) {
        return;
    }
    // Up to and including 2 units from the press, in any direction, the gesture is still a click
    // and seeks on release. Once passed, the flag keeps the drag live even if the pointer comes
    // back.
    if (!m_seekDragStarted && QLineF(m_pressPosition, event->position()).length() <= kSeekDragThreshold) {
        return;
    }
    m_seekDragStarted = true;
    const double time = seekTime(x);
    // Small changes are skipped so a slow drag does not send a seek for every move. Moves pass
    // false to seekPreview(), the final release true.
    if (std::abs(m_model.playheadTime() - time) > TrackLibraryEditorModel::kPlayheadChangeThreshold) {
        m_model.setPlayheadTime(time);
        m_model.seekPreview(time, false);
    }
}

void TrackTrimWaveformEditor::mouseReleaseEvent(QMouseEvent* event)
{
    const Drag drag = m_drag;
    // Cleared before the button is tested, so a release of any button ends the gesture. A handle
    // drag needs nothing more here, since its moves already wrote to the model.
    m_drag = Drag::none;
    if (event->button() != Qt::LeftButton || drag != Drag::seek) {
        return;
    }
    const double time = seekTime(event->position().x());
    m_model.setPlayheadTime(time);
    m_model.seekPreview(time, true);
}

// Qt sends the second press of a pair here instead of to mousePressEvent(). With m_drag at none,
// the release that follows does not seek.
void TrackTrimWaveformEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The first click of the pair already sought; the second restores the full length only.
    m_drag = Drag::none;
    m_model.resetToFullLength();
}

} // namespace kestovane
