/*
 * Paints one catalog image, cropped to a fixed rounded square, or a note on a faint ground while
 * the image is null. Setting an image only stores it and asks for a repaint, and a null image
 * brings the placeholder back.
 */
#include "library/views/CatalogArtworkSquare.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace kestovane {

CatalogArtworkSquare::CatalogArtworkSquare(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kSide, kSide);
}

void CatalogArtworkSquare::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void CatalogArtworkSquare::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 8, 8);
    painter.setClipPath(clip);
    if (m_image.isNull()) {
        painter.fillRect(rect(), namedColor(NamedColor::secondaryLabel, 0.12));
        // For a side of 150 the integer centre is 74, so the 36-pixel note runs from 56 to 92.
        const QRectF note(rect().center().x() - 18, rect().center().y() - 18, 36, 36);
        SymbolIcons::paint(painter, note, QStringLiteral("music.note"), namedColor(NamedColor::secondaryLabel));
        return;
    }
    // Fill the square, keep the aspect, crop what overflows.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // A 300 by 200 image scales to 225 by 150 and starts at x = -37.5, so equal strips are lost
    // left and right.
    const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    painter.drawImage(target, m_image);
}

} // namespace kestovane
