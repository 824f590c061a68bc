/*
 * Shows album art in a rounded square, in the cell itself and, through static functions, for other
 * painters. The cell hands its sources to an ArtworkLoad, whose change signal triggers a repaint,
 * and each paint takes whatever image the load holds at that moment.
 */
#include "library/views/ArtworkCell.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace kestovane {

ArtworkCell::ArtworkCell(int size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    // QWidget has several update overloads; this picks the one without arguments.
    connect(&m_load, &ArtworkLoad::imageChanged, this, qOverload<>(&QWidget::update));
}

void ArtworkCell::setArtwork(const std::optional<QByteArray>& albumArt, const std::optional<QString>& albumArtPath,
    const std::optional<QString>& cacheKey)
{
    m_load.setSource(albumArt, albumArtPath, cacheKey);
}

void ArtworkCell::paintRoundedArtwork(QPainter& painter, const QRectF& rect, const std::optional<QImage>& image,
    const QColor& ground, const std::function<void(QPainter&)>& placeholder)
{
    // The painter belongs to the caller, so the clip and hints set here are undone at the end.
    // Without that, later drawing would stay clipped to this square.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, 6, 6);
    painter.setClipPath(clip);
    painter.fillRect(rect, ground);
    if (image && !image->isNull()) {
        // A 200 by 100 image in a 40 by 40 square grows to cover it at 80 by 40; once centred, the
        // clip cuts 20 from each side.
        const QSize filled = image->size().scaled(rect.size().toSize(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(0, 0), filled);
        target.moveCenter(rect.center());
        painter.drawImage(target, *image);
    } else {
        placeholder(painter);
    }
    painter.restore();
}

void ArtworkCell::paintArtwork(QPainter& painter, const QRectF& rect, const std::optional<QImage>& image)
{
    paintRoundedArtwork(painter, rect, image, QColor(128, 128, 128, int(0.15 * 255)), [&rect](QPainter& p) {
        const qreal side = rect.width() * 0.45;
        QRectF symbol(0, 0, side, side);
        symbol.moveCenter(rect.center());
        SymbolIcons::paint(p, symbol, QStringLiteral("music.note"), namedColor(NamedColor::secondaryLabel));
    });
}

void ArtworkCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintArtwork(painter, rect(), m_load.image());
}

} // namespace kestovane
