#pragma once

#include <QColor>
#include <QHash>
#include <QIconEngine>
#include <QSize>
#include <QString>

namespace kestovane {

// An icon of one symbol in one colour whose pictures are drawn when a view first asks for them,
// at the size and pixel ratio it asks for. Making a button's icon costs nothing; only the pictures
// a screen shows are ever drawn (the tinted pictures are shared through the symbol cache).
// It answers as an icon made of the symbol's picture at `logicalSize` would: never larger than
// that, scaled down to fit a smaller request, and greyed by the style for the disabled look.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor color, QSize logicalSize);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    QString m_symbol;
    QColor m_color;
    QSize m_logicalSize;
    // The style's disabled and selected looks, made once per picture asked for.
    QHash<QString, QPixmap> m_styled;
};

} // namespace kestovane
