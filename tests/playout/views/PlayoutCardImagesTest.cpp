// The log's cards drawn from kept images: the pixels of painting the card straight into the
// window, a new look or a new picture drawn afresh, and rounded pictures clear at the corners.

#include "playout/views/PlayoutCardImages.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kestovane;

namespace {

constexpr QSize kCanvas{120, 80};
constexpr QPoint kAt{7, 5};

QImage canvas()
{
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 32, 36));
    return image;
}

// The card as the log painted it before the images were kept: three antialiased fills.
QImage paintedStraight(const PlayoutCardImages::Look& look)
{
    QImage image = canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(QPointF(kAt), QSizeF(look.size));
    QPainterPath shape;
    shape.addRoundedRect(card, look.radius, look.radius);
    painter.fillPath(shape, look.fill);
    painter.save();
    painter.setClipRect(QRectF(card.left(), card.top(), look.barWidth, card.height()));
    painter.fillPath(shape, look.bar);
    painter.restore();
    PlayoutCardImages::paintOutline(painter, card, look.radius, look.outline);
    return image;
}

QImage paintedFromImages(PlayoutCardImages& cards, const PlayoutCardImages::Look& look)
{
    QImage image = canvas();
    QPainter painter(&image);
    cards.paint(painter, kAt, look);
    return image;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                   std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

TEST(PlayoutCardImagesTest, AKeptCardHasThePixelsOfTheCardPaintedStraight)
{
    const PlayoutCardImages::Look looks[] = {
        {QSize(100, 60), 9, QColor(255, 255, 255, 20), QColor(80, 200, 120), 3, QColor(255, 255, 255, 15)},
        {QSize(100, 60), 9, QColor(40, 90, 200, 90), QColor(255, 160, 0), 4, QColor(10, 132, 255, 122)},
        {QSize(44, 44), 7, QColor(255, 255, 255, 20), QColor(), 0, QColor()},
    };
    PlayoutCardImages cards;
    for (const auto& look : looks) {
        SCOPED_TRACE(look.fill.name(QColor::HexArgb).toStdString());
        const QImage straight = paintedStraight(look);
        // Drawn twice: the second comes from the kept image and must still be the card's own look.
        EXPECT_LE(largestDifference(paintedFromImages(cards, look), straight), 2);
        EXPECT_LE(largestDifference(paintedFromImages(cards, look), straight), 2);
    }
}

TEST(PlayoutCardImagesTest, ARoundedPictureIsClearAtItsCornersAndANewPictureIsDrawnAfresh)
{
    PlayoutCardImages cards;
    QImage red(44, 44, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    QImage blue = red.copy();
    blue.fill(Qt::blue);

    const auto painted = [&](const QImage& picture) {
        QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        cards.paintRounded(painter, QRect(kAt, QSize(44, 44)), picture, 7);
        return image;
    };
    const QImage first = painted(red);
    EXPECT_EQ(qAlpha(first.pixel(kAt)), 0);
    EXPECT_EQ(first.pixel(kAt + QPoint(22, 22)), QColor(Qt::red).rgba());
    EXPECT_EQ(qAlpha(first.pixel(kAt + QPoint(43, 43))), 0);
    // The same size and look, another image: the row's cover changed.
    EXPECT_EQ(painted(blue).pixel(kAt + QPoint(22, 22)), QColor(Qt::blue).rgba());
}

} // namespace
