/*
 * Draws the tail of one item's waveform with the segue point on it and passes left-button gestures
 * to two optional callbacks. setPicture takes the whole state at once, hands the waveform and
 * trims to a hidden WaveformView and schedules a repaint; paintEvent then draws background,
 * waveform and marker from the stored picture. No time conversion happens here: the callbacks get
 * x and the panel's width, and a picture gives the point as a fraction of that width.
 */
#include "segues/views/SegueTailPanel.h"

#include "analysis/views/WaveformView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>

namespace kestovane {

namespace {
constexpr double kTailPanelCornerRadius = 12.0;
constexpr double kShadeOpacity = 0.16;
constexpr double kDimmedOpacity = 0.35;
constexpr double kMarkerWidth = 2.0;
constexpr int kProgressWidth = 120;

QColor markerColor()
{
    return QColor(255, 149, 0);
}
} // namespace

SegueTailPanel::SegueTailPanel(QWidget* parent)
    : QWidget(parent)
    , m_waveformView(new WaveformView(this))
    , m_progress(new QProgressBar(this))
{
    setFixedHeight(kHeight);
    setMinimumWidth(200);
    // Painted by the panel itself, so the overlay lies above it.
    m_waveformView->hide();
    m_waveformView->setColor(QColor(10, 132, 255));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(kProgressWidth);
    m_progress->hide();
}

void SegueTailPanel::setPicture(const Picture& picture)
{
    // Compared before m_picture is overwritten. Two empty waveforms count as the same, and the
    // identities are read only when both exist, so neither optional is dereferenced empty.
    const bool sameWaveform = picture.waveform.has_value() == m_picture.waveform.has_value()
        && (!picture.waveform
            || WaveformView::WaveformIdentity::of(*picture.waveform) == WaveformView::WaveformIdentity::of(*m_picture.waveform));
    m_picture = picture;
    // A new waveform drops the view's cached path; the same one keeps it.
    if (!sameWaveform) {
        m_waveformView->setWaveform(picture.waveform);
    }
    m_waveformView->setStartTrim(picture.windowStart);
    m_waveformView->setEndTrim(0);
    m_progress->setVisible(!picture.waveform && picture.loading);
    update();
}

void SegueTailPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar's width is fixed in the constructor, so a panel 600 wide puts it at (600 - 120) / 2
    // = 240.
    m_progress->move((width() - m_progress->width()) / 2, (height() - m_progress->sizeHint().height()) / 2);
}

void SegueTailPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kTailPanelCornerRadius, kTailPanelCornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Base));
    painter.setClipPath(shape);
    if (!m_picture.waveform) {
        // While loading, the progress bar child is visible and draws itself over the empty panel.
        if (!m_picture.loading) {
            paintPlaceholder(painter);
        }
        return;
    }
    painter.setOpacity(m_picture.dimmed ? kDimmedOpacity : 1.0);
    m_waveformView->paint(painter, QRectF(rect()));
    painter.setOpacity(1.0);
    if (m_picture.markerFraction && !m_picture.dimmed) {
        paintMarker(painter, *m_picture.markerFraction);
    }
}

void SegueTailPanel::paintPlaceholder(QPainter& painter)
{
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Loading waveform..."));
}

void SegueTailPanel::paintMarker(QPainter& painter, double fraction)
{
    // At fraction 0.25 of a 400 px panel x is 100: the shade covers the 300 px to its right and
    // the bar runs from 99 to 101. A fraction above 1 gives an empty shade, not a negative width.
    const double x = fraction * width();
    QColor shade = markerColor();
    shade.setAlphaF(kShadeOpacity);
    painter.fillRect(QRectF(x, 0, std::max(width() - x, 0.0), height()), shade);
    painter.fillRect(QRectF(x - kMarkerWidth / 2, 0, kMarkerWidth, height()), markerColor());
}

void SegueTailPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onDrag) {
        onDrag(event->position().x(), width());
    }
}

void SegueTailPanel::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no single button, so the held buttons are tested instead.
    if ((event->buttons() & Qt::LeftButton) && onDrag) {
        onDrag(event->position().x(), width());
    }
}

void SegueTailPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onDragEnd) {
        onDragEnd(event->position().x(), width());
    }
}

} // namespace kestovane
