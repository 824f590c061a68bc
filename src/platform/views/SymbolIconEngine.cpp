/*
 * Serves QIcon's requests for one tinted symbol. paint() and pixmap() both end in scaledPixmap(),
 * which takes the picture from SymbolIcons, shrinks it if it exceeds the request, and lets the
 * application style alter it for modes other than normal. Only those styled pictures are kept
 * here, in m_styled.
 */
#include "platform/views/SymbolIconEngine.h"

#include "platform/views/SymbolIcons.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <cmath>
#include <utility>

namespace kestovane {

SymbolIconEngine::SymbolIconEngine(QString symbol, QColor color, QSize logicalSize)
    : m_symbol(std::move(symbol))
    , m_color(color)
    , m_logicalSize(logicalSize)
{
}

void SymbolIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // The rect is in logical units while scaledPixmap() wants device pixels, so the size is
    // multiplied by the ratio.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap picture = scaledPixmap(rect.size() * ratio, mode, state, ratio);
    if (picture.isNull()) {
        return;
    }
    painter->drawPixmap(rect, picture);
}

QSize SymbolIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    if (isNull()) {
        return {};
    }
    QSize actual = m_logicalSize;
    // The size only ever shrinks: a 16 × 16 symbol answers 16 × 16 to a request for 32 × 32, and
    // 12 × 12 to one for 12 × 20.
    if (actual.width() > size.width() || actual.height() > size.height()) {
        actual.scale(size, Qt::KeepAspectRatio);
    }
    return actual;
}

QPixmap SymbolIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap SymbolIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    const qreal ratio = scale > 1.0 ? scale : 1.0;
    QPixmap picture = SymbolIcons::pixmap(m_symbol, m_logicalSize, m_color, ratio);
    if (picture.isNull()) {
        return {};
    }
    // Both sizes are in device pixels. A 16 × 16 symbol at ratio 2 is 32 × 32 here, so a request
    // for 24 × 24 scales it down, and the ratio is set again to give it a logical size of 12 × 12.
    if (picture.width() > size.width() || picture.height() > size.height()) {
        picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
    }
    // The style belongs to QApplication. Under a plainer application object there is none to ask,
    // so each mode gets the normal picture.
    if (mode == QIcon::Normal || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return picture;
    }
    const QString key = QStringLiteral("%1 %2 %3").arg(int(mode)).arg(picture.width()).arg(picture.height());
    if (const auto found = m_styled.constFind(key); found != m_styled.constEnd()) {
        return *found;
    }
    QStyleOption option;
    option.palette = QApplication::palette();
    QPixmap styled = QApplication::style()->generatedIconPixmap(mode, picture, &option);
    styled.setDevicePixelRatio(ratio);
    m_styled.insert(key, styled);
    return styled;
}

QList<QSize> SymbolIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    if (isNull()) {
        return {};
    }
    return {m_logicalSize, m_logicalSize * 2};
}

QIconEngine* SymbolIconEngine::clone() const
{
    // The copy starts with an empty m_styled and fills it on its own requests.
    return new SymbolIconEngine(m_symbol, m_color, m_logicalSize);
}

QString SymbolIconEngine::key() const
{
    return QStringLiteral("KestovaneSymbol");
}

bool SymbolIconEngine::isNull()
{
    return !SymbolIcons::canDraw(m_symbol);
}

} // namespace kestovane
