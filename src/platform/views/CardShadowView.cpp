#include "platform/views/CardShadowView.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestovane {
namespace {

constexpr int kBoxPasses = 3;

// One box-blur pass of `radius` along rows (`horizontal`) or columns; premultiplied pixels blur
// channel by channel.
void boxBlurPass(QImage& image, int radius, bool horizontal)
{
    const int lines = horizontal ? image.height() : image.width();
    const int length = horizontal ? image.width() : image.height();
    const int window = 2 * radius + 1;
    std::vector<QRgb> source(length);
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> QRgb& {
            return reinterpret_cast<QRgb*>(image.scanLine(horizontal ? line : i))[horizontal ? i : line];
        };
        for (int i = 0; i < length; ++i) {
            source[i] = at(i);
        }
        int sums[4] = {0, 0, 0, 0};
        const auto add = [&](int i, int sign) {
            if (i < 0 || i >= length) {
                return;
            }
            const QRgb pixel = source[i];
            sums[0] += sign * qAlpha(pixel);
            sums[1] += sign * qRed(pixel);
            sums[2] += sign * qGreen(pixel);
            sums[3] += sign * qBlue(pixel);
        };
        for (int i = -radius; i < radius; ++i) {
            add(i, 1);
        }
        for (int i = 0; i < length; ++i) {
            add(i + radius, 1);
            at(i) = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
            add(i - radius, -1);
        }
    }
}

} // namespace

QImage CardShadowView::renderedWhole(QSize size, const Look& look)
{
    const int blur = std::max(0, look.blurRadius);
    QImage image(size + QSize(2 * blur, 2 * blur), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.color);
        painter.drawRoundedRect(QRectF(QPointF(blur, blur), QSizeF(size)), look.cornerRadius, look.cornerRadius);
    }
    // Three box passes of a third of the blur each come close to a Gaussian of the blur's reach.
    const int boxRadius = std::max(1, blur / kBoxPasses);
    for (int pass = 0; pass < kBoxPasses; ++pass) {
        boxBlurPass(image, boxRadius, true);
        boxBlurPass(image, boxRadius, false);
    }
    return image;
}

namespace {

// How far in from a card's corner its sides run straight and the blur no longer reaches the
// corner: beyond it the shadow is the same all along a side, whatever the card's size.
int straightFrom(const CardShadowView::Look& look)
{
    return int(std::ceil(look.cornerRadius)) + std::max(0, look.blurRadius) + 2;
}

// The shadow of the smallest card whose corners and sides are those of any larger card of the
// same look, and how far its corners reach into it: its middle two rows and columns stretched
// between the corners give the shadow of a card of any size from that one up.
struct Slices {
    QImage picture;
    int margin = 0;
};

Slices slicesOf(const CardShadowView::Look& look)
{
    const int half = straightFrom(look);
    return {CardShadowView::renderedWhole(QSize(2 * half, 2 * half), look), half + std::max(0, look.blurRadius) - 1};
}

bool slicesServe(QSize card, const CardShadowView::Look& look)
{
    const int smallest = 2 * straightFrom(look);
    return card.width() >= smallest && card.height() >= smallest;
}

// Draws the slices' `picture` (of `ratio` pixels per point) over `target`: its corners as they are,
// its middle rows and columns stretched between them.
void drawSlices(QPainter& painter, const QRectF& target, const QImage& picture, int margin, qreal ratio)
{
    const qreal size = picture.width();
    const qreal inner = margin; // in the picture's pixels
    const qreal middle = size - 2 * inner;
    const qreal edge = inner / ratio; // in points
    const qreal xs[] = {target.left(), target.left() + edge, target.right() - edge, target.right()};
    const qreal ys[] = {target.top(), target.top() + edge, target.bottom() - edge, target.bottom()};
    const qreal from[] = {0, inner, inner + middle, size};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF to(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            const QRectF source(QPointF(from[column], from[row]), QPointF(from[column + 1], from[row + 1]));
            if (!to.isEmpty()) {
                painter.drawImage(to, picture, source);
            }
        }
    }
}

} // namespace

CardShadowView* CardShadowView::attach(QWidget* card, const Look& look)
{
    return new CardShadowView(card, look);
}

CardShadowView::CardShadowView(QWidget* card, const Look& look)
    : QWidget(card->parentWidget())
    , m_card(card)
    , m_look(look)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    card->installEventFilter(this);
    connect(card, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
    setVisible(!card->isHidden());
}

QImage CardShadowView::rendered(QSize size, const Look& look)
{
    if (!slicesServe(size, look)) {
        return CardShadowView::renderedWhole(size, look);
    }
    const int blur = std::max(0, look.blurRadius);
    QImage image(size + QSize(2 * blur, 2 * blur), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const Slices slices = slicesOf(look);
    QPainter painter(&image);
    drawSlices(painter, QRectF(image.rect()), slices.picture, slices.margin, 1.0);
    return image;
}

void CardShadowView::follow()
{
    if (!m_card) {
        return;
    }
    const int blur = std::max(0, m_look.blurRadius);
    setGeometry(m_card->geometry().adjusted(-blur, -blur, blur, blur).translated(m_look.offset));
    stackUnder(m_card);
}

bool CardShadowView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_card) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            follow();
            break;
        case QEvent::ShowToParent:
            follow();
            show();
            break;
        case QEvent::HideToParent:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A card's shadow is drawn from the corners and sides of the smallest card of its look, made once:
// a window-sized blurred picture per size took the first frame of the window tens of
// milliseconds on a busy machine. A card smaller than that has its whole shadow made.
void CardShadowView::paintEvent(QPaintEvent* event)
{
    if (!m_card) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    Look scaled = m_look;
    scaled.blurRadius = int(std::max(0, m_look.blurRadius) * ratio);
    scaled.cornerRadius = m_look.cornerRadius * ratio;
    const QSize card = m_card->size() * ratio;
    const bool sliced = slicesServe(card, scaled);
    const QSize pictureFor = sliced ? QSize() : card;
    if (m_picture.isNull() || m_pictureRatio != ratio || m_pictureFor != pictureFor) {
        if (sliced) {
            Slices slices = slicesOf(scaled);
            m_picture = std::move(slices.picture);
            m_sliceMargin = slices.margin;
        } else {
            m_picture = CardShadowView::renderedWhole(card, scaled);
        }
        m_pictureRatio = ratio;
        m_pictureFor = pictureFor;
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (sliced) {
        drawSlices(painter, QRectF(rect()), m_picture, m_sliceMargin, ratio);
    } else {
        painter.drawImage(QRectF(rect()), m_picture);
    }
}

} // namespace kestovane
