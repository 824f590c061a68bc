#include "studio/views/PlaybackSkeletonMeter.h"

#include "platform/views/NamedColor.h"
#include "studio/views/StripWaveformPaths.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

// The shape is drawn inside the meter, 10 points in from the sides and 8 from top and bottom.
constexpr double kInsetX = 10;
constexpr double kInsetY = 8;

QLinearGradient bandGradient(double top, double height, QColor color, double edge, double middle)
{
    QLinearGradient gradient(0, top, 0, top + height);
    color.setAlphaF(float(edge));
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, color);
    color.setAlphaF(float(middle));
    gradient.setColorAt(0.5, color);
    return gradient;
}

} // namespace

PlaybackSkeletonMeter::PlaybackSkeletonMeter(QWidget* parent)
    : QWidget(parent)
    , m_accentColor(namedColor(NamedColor::accent))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlaybackSkeletonMeter::setProgress(double progress)
{
    if (progress != m_progress) {
        m_progress = progress;
        update();
    }
}

void PlaybackSkeletonMeter::setAccentColor(const QColor& color)
{
    if (color != m_accentColor) {
        m_accentColor = color;
        update();
    }
}

void PlaybackSkeletonMeter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_outlineValid = false;
}

void PlaybackSkeletonMeter::paintEvent(QPaintEvent*)
{
    const QRectF canvas = QRectF(rect()).adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    if (!m_outlineValid) {
        m_outline = makeSkeletonWaveformPath(canvas.size());
        if (m_outline) {
            m_outline->translate(canvas.topLeft());
        }
        m_outlineValid = true;
    }
    if (!m_outline) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(*m_outline, bandGradient(canvas.top(), canvas.height(), Qt::white, 0.10, 0.18));
    const double share = std::isfinite(m_progress) && m_progress > 0 ? std::min(m_progress, 1.0) : 0.0;
    painter.setClipRect(QRectF(canvas.left(), 0, canvas.width() * share, height()));
    painter.fillPath(*m_outline, bandGradient(canvas.top(), canvas.height(), m_accentColor, 0.52, 0.82));
}

} // namespace kestovane
