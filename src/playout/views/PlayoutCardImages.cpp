/*
 * Draws rounded cards and rounded pictures once into transparent images and reuses the finished
 * image on later paints. paint and paintRounded look their image up in a small list, matching on
 * all that shapes the pixels, the device pixel ratio included. A miss renders the image, after
 * dropping the last entry when the list is full. Sizes and radii are in logical pixels; the ratio
 * decides how many device pixels back them.
 */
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

// The image of the first entry that `matches`, made by `make` (and the least recently used entry
// let go of) when none does; the entry used is moved to the front.
template <typename Entries, typename Matches, typename Make>
const QImage& keptImage(Entries& entries, std::size_t most, const Matches& matches, const Make& make)
{
    const auto known = std::find_if(entries.begin(), entries.end(), matches);
    if (known != entries.end()) {
        // Only the hit moves and the rest keep their order: with A, B, C kept, a hit on C gives C,
        // A, B. The returned reference holds only until the next lookup in the same list, which
        // may shift or drop entries.
        std::rotate(entries.begin(), known, known + 1);
        return entries.front().image;
    }
    if (entries.size() >= most) {
        entries.pop_back();
    }
    entries.insert(entries.begin(), make());
    return entries.front().image;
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
    return keptImage(
        m_entries, kMostLooks, [&](const Entry& entry) { return entry.ratio == ratio && entry.look == look; },
        [&] { return Entry{look, ratio, render(look, ratio)}; });
}

QImage PlayoutCardImages::render(const Look& look, qreal ratio)
{
    QImage image = blankImage(look.size, ratio);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card(QPointF(0, 0), QSizeF(look.size));
        const qreal radius = look.radius;
        QPainterPath shape;
        shape.addRoundedRect(card, radius, radius);
        painter.fillPath(shape, look.fill);
        if (look.barWidth > 0 && look.bar.alpha() > 0) {
            // The whole card shape is filled again under a clip, so the bar follows the card's
            // rounded left corners.
            painter.setClipRect(QRectF(0, 0, look.barWidth, card.height()));
            painter.fillPath(shape, look.bar);
            painter.setClipping(false);
        }
        if (look.outline.alpha() > 0) {
            paintOutline(painter, card, radius, look.outline);
        }
    }
    return image;
}

const QImage& PlayoutCardImages::roundedFor(const QImage& picture, QSize size, int radius, qreal ratio)
{
    // Copies of an unchanged QImage share this key and changed pixels get a new one, so the pixels
    // need no comparing.
    const qint64 key = picture.cacheKey();
    return keptImage(
        m_pictures, kMostPictures,
        [&](const Picture& entry) {
            return entry.pictureKey == key && entry.size == size && entry.radius == radius && entry.ratio == ratio;
        },
        [&] { return Picture{key, size, radius, ratio, rounded(picture, size, radius, ratio)}; });
}

QImage PlayoutCardImages::rounded(const QImage& picture, QSize size, int radius, qreal ratio)
{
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
    return image;
}

QImage PlayoutCardImages::blankImage(QSize size, qreal ratio)
{
    // Rounded up so a fractional size loses no edge: 101 logical pixels at ratio 1.25 are 126.25,
    // so 127 are made. New QImage pixels are uninitialised, hence the transparent fill.
    QImage image(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

void PlayoutCardImages::paintOutline(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    // The area inside both shapes stays empty under the odd-even rule. For radius 9 the corners
    // are 9.5 and 8.5, one pixel apart like the straight sides.
    ring.addRoundedRect(rect, radius + 0.5, radius + 0.5);
    ring.addRoundedRect(rect.adjusted(1, 1, -1, -1), radius - 0.5, radius - 0.5);
    painter.fillPath(ring, color);
}

} // namespace kestovane
