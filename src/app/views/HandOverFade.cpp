#include "app/views/HandOverFade.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestovane {

HandOverFade* HandOverFade::start(QPixmap from, QWidget& pages, double seconds, QPixmap canvas)
{
    return new HandOverFade(std::move(from), pages, seconds, std::move(canvas));
}

HandOverFade::HandOverFade(QPixmap from, QWidget& pages, double seconds, QPixmap canvas)
    : QWidget(&pages)
    , m_pages(&pages)
    , m_from(std::move(from))
    , m_canvas(std::move(canvas))
    , m_clock(Clock::shared())
    , m_seconds(seconds)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(pages.rect());
    raise();
    show();
    pages.installEventFilter(this);
    m_timer = m_clock.after(kStepSeconds, [this] { drawComingPage(); }, this);
}

HandOverFade::CanvasShape HandOverFade::canvasShapeFor(const QWidget& widget)
{
    CanvasShape shape;
    shape.ratio = widget.devicePixelRatioF();
    shape.pixels = widget.size() * shape.ratio;
    shape.fill = widget.palette().window().color();
    QPixmap sample(1, 1);
    sample.fill(shape.fill);
    shape.format = sample.toImage().format();
    return shape;
}

QImage HandOverFade::blankImage(const CanvasShape& shape)
{
    QImage image(shape.pixels, shape.format);
    image.fill(shape.fill);
    return image;
}

QPixmap HandOverFade::canvasFromImage(QImage image, qreal ratio)
{
    QPixmap canvas = QPixmap::fromImage(std::move(image));
    canvas.setDevicePixelRatio(ratio);
    return canvas;
}

QPixmap HandOverFade::drawn(QWidget& widget, QPixmap canvas)
{
    const qreal ratio = widget.devicePixelRatioF();
    if (canvas.isNull() || canvas.size() != widget.size() * ratio || canvas.devicePixelRatio() != ratio) {
        return widget.grab();
    }
    canvas.fill(widget.palette().window().color());
    widget.render(&canvas);
    return canvas;
}

void HandOverFade::drawBand(QWidget& widget, QPixmap& canvas, int band, int bands)
{
    const int top = widget.height() * band / bands;
    const QRect area(0, top, widget.width(), widget.height() * (band + 1) / bands - top);
    QPainter(&canvas).fillRect(area, widget.palette().window());
    widget.render(&canvas, area.topLeft(), QRegion(area));
}

HandOverFade::~HandOverFade()
{
    m_clock.cancel(m_timer);
}

void HandOverFade::step()
{
    const double progress = m_seconds > 0 ? std::min((m_clock.monotonicSeconds() - m_start) / m_seconds, 1.0) : 1.0;
    if (progress >= 1.0) {
        finish();
        return;
    }
    m_opacity = 1.0 - std::pow(1.0 - progress, 3.0);
    update();
}

// The page that comes was shown in the pass that started the fade; it is laid out at its place and
// drawn a frame later, so its showing and its drawing hold the main thread in two turns, not one.
// The fade's time and its steps begin once it is drawn: until then the fade shows the page that
// went, and no step is already due when this long turn ends, so the input that came meanwhile is
// answered first.
void HandOverFade::drawComingPage()
{
    m_timer = kNoTimer;
    if (!m_pages) {
        finish();
        return;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Left out of the pages' drawing, which would draw its own cover over the page.
    hide();
    m_to = drawn(*m_pages, std::exchange(m_canvas, QPixmap()));
    show();
    m_start = m_clock.monotonicSeconds();
    m_timer = m_clock.every(kStepSeconds, [this] { step(); }, this);
}

void HandOverFade::finish()
{
    m_clock.cancel(m_timer);
    m_timer = kNoTimer;
    m_opacity = 1.0;
    hide();
    deleteLater();
}

bool HandOverFade::eventFilter(QObject* watched, QEvent* event)
{
    // The pictures are of the pages' size: a resize ends the fade.
    if (watched == m_pages && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Hide)) {
        finish();
    }
    return QWidget::eventFilter(watched, event);
}

void HandOverFade::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (m_from.isNull()) {
        painter.fillRect(rect(), palette().window());
    } else {
        painter.drawPixmap(0, 0, m_from);
    }
    if (!m_to.isNull()) {
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_to);
    }
}

} // namespace kestovane
