#include "playout/views/PlayoutCardImages.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

qreal ratioOf(const QPainter& painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// Moves the entry `found` to the front and returns it.
template <typename Entries>
auto& keepAsMostRecent(Entries& entries, typename Entries::iterator found)
{
    std::rotate(entries.begin(), found, found + 1);
    return entries.front();
}

} // namespace

void PlayoutCardImages::paint(QPainter& painter, QPoint topLeft, const Look& look)
{
    if (look.size.isEmpty()) {
        return;
    }
    painter.drawImage(topLeft, imageFor(look, ratioOf(painter)));
}

void PlayoutCardImages::paintRounded(QPainter& painter, const QRect& target, const QImage& picture, int radius)
{
    if (target.isEmpty() || picture.isNull()) {
        return;
    }
    painter.drawImage(target.topLeft(), roundedFor(picture, target.size(), radius, ratioOf(painter)));
}

const QImage& PlayoutCardImages::imageFor(const Look& look, qreal ratio)
{
    const auto known = std::find_if(m_entries.begin(), m_entries.end(),
        [&](const Entry& entry) { return entry.ratio == ratio && entry.look == look; });
    if (known != m_entries.end()) {
        return keepAsMostRecent(m_entries, known).image;
    }
    if (m_entries.size() >= kMostLooks) {
        m_entries.pop_back();
    }
    m_entries.insert(m_entries.begin(), Entry{look, ratio, render(look, ratio)});
    return m_entries.front().image;
}

QImage PlayoutCardImages::render(const Look& look, qreal ratio)
{
    QImage image = blankImage(look.size, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(QPointF(0, 0), QSizeF(look.size));
    const qreal radius = look.radius;
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    painter.fillPath(shape, look.fill);
    if (look.barWidth > 0 && look.bar.alpha() > 0) {
        painter.save();
        painter.setClipRect(QRectF(0, 0, look.barWidth, card.height()), Qt::IntersectClip);
        painter.fillPath(shape, look.bar);
        painter.restore();
    }
    if (look.outline.alpha() > 0) {
        paintOutline(painter, card, radius, look.outline);
    }
    return image;
}

const QImage& PlayoutCardImages::roundedFor(const QImage& picture, QSize size, int radius, qreal ratio)
{
    const qint64 key = picture.cacheKey();
    const auto known = std::find_if(m_pictures.begin(), m_pictures.end(), [&](const Picture& entry) {
        return entry.pictureKey == key && entry.size == size && entry.radius == radius && entry.ratio == ratio;
    });
    if (known != m_pictures.end()) {
        return keepAsMostRecent(m_pictures, known).image;
    }
    QImage image = blankImage(size, ratio);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(QPointF(0, 0), QSizeF(size));
        QPainterPath shape;
        shape.addRoundedRect(bounds, radius, radius);
        painter.setClipPath(shape);
        painter.drawImage(bounds, picture);
    }
    if (m_pictures.size() >= kMostPictures) {
        m_pictures.pop_back();
    }
    m_pictures.insert(m_pictures.begin(), Picture{key, size, radius, ratio, std::move(image)});
    return m_pictures.front().image;
}

QImage PlayoutCardImages::blankImage(QSize size, qreal ratio)
{
    QImage image(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

void PlayoutCardImages::paintOutline(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(rect, radius + 0.5, radius + 0.5);
    ring.addRoundedRect(rect.adjusted(1, 1, -1, -1), radius - 0.5, radius - 0.5);
    painter.fillPath(ring, color);
}

} // namespace kestovane
