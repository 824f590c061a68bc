#include "platform/views/CardShadowView.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace kestovane {
namespace {

// The shape is blurred at a quarter of its size and scaled back up: a soft edge has no detail a
// full-size blur would keep, and the small picture blurs in a fraction of the time.
constexpr int kScale = 4;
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
    const int blur = std::max(0, look.blurRadius);
    const QSize outer = size + QSize(2 * blur, 2 * blur);
    QImage small(QSize(std::max(1, outer.width() / kScale), std::max(1, outer.height() / kScale)), QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.color);
        const double radius = look.cornerRadius / kScale;
        const QRectF shape(QPointF(blur, blur) / kScale, QSizeF(size) / kScale);
        painter.drawRoundedRect(shape, radius, radius);
    }
    // Three box passes of a third of the blur each come close to a Gaussian of the blur's reach.
    const int boxRadius = std::max(1, blur / kScale / kBoxPasses);
    for (int pass = 0; pass < kBoxPasses; ++pass) {
        boxBlurPass(small, boxRadius, true);
        boxBlurPass(small, boxRadius, false);
    }
    return small.scaled(outer, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

void CardShadowView::paintEvent(QPaintEvent* event)
{
    if (!m_card) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize wanted = m_card->size();
    const int blur = std::max(0, m_look.blurRadius);
    if (m_picture.isNull() || m_picture.size() != (wanted + QSize(2 * blur, 2 * blur)) * ratio) {
        Look scaled = m_look;
        scaled.blurRadius = int(blur * ratio);
        scaled.cornerRadius = m_look.cornerRadius * ratio;
        m_picture = QPixmap::fromImage(rendered(wanted * ratio, scaled));
        m_picture.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace kestovane
