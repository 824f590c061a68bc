#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace kestovane {

// A plain-style button of the dark look: a symbol and a title side by side, drawn in one colour
// on a rounded background of that colour at a low opacity. A disabled button is drawn faint.
// Main thread only.
class TintedButton final : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        QString title;
        QColor color;
        double backgroundOpacity = 0.12;
        int symbolSize = 11;
        int titlePixelSize = 10;
        int spacing = 6;
        int paddingX = 11;
        int paddingY = 6;
        int cornerRadius = 7;

        bool operator==(const Look&) const = default;
    };

    explicit TintedButton(QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    // Stretches to the width it is given instead of keeping to its content.
    void setStretches(bool stretches);

    QSize sizeHint() const override;
    // Narrower than the size hint: given less room, the title is elided.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    Look m_look;
};

} // namespace kestovane
