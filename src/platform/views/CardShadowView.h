#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace kestovane {

// A soft shadow under a rounded card: a sibling placed just below the card that follows its
// geometry. The blurred shape is made once per look and then only copied, where a drop-shadow
// effect renders the whole card into a picture and blurs it again on every repaint of anything in
// it (a button press, a hover), on the main thread. Main thread only.
class CardShadowView : public QWidget {
public:
    struct Look {
        QColor color;
        double cornerRadius = 0;
        int blurRadius = 0;
        QPoint offset;
    };

    // Puts a shadow under `card` (which must have a parent) for as long as the card lives.
    static CardShadowView* attach(QWidget* card, const Look& look);

    // The shadow of a card of `size`, with the card's top-left corner at (blur, blur) of the picture:
    // a card's corners and sides are made once for its look and stretched to its size.
    static QImage rendered(QSize size, const Look& look);
    // The same blurred as one picture, as it is for a card too small for its corners and sides.
    static QImage renderedWhole(QSize size, const Look& look);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CardShadowView(QWidget* card, const Look& look);
    void follow();

    QPointer<QWidget> m_card;
    Look m_look;
    // The shadow's corners and sides (m_pictureFor empty), or a small card's whole shadow.
    QImage m_picture;
    QSize m_pictureFor;
    qreal m_pictureRatio = 0;
    int m_sliceMargin = 0;
};

} // namespace kestovane
