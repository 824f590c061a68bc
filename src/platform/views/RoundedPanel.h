#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace kestovane {

// A plain container drawn as a filled rectangle with rounded corners and an optional outline; its
// children are laid out by whatever layout it is given.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(const QColor& fill, double cornerRadius, QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    QColor fill() const { return m_fill; }
    // A 1-pixel outline in `color`; an invalid colour draws none.
    void setOutline(const QColor& color);
    // Draws a circle (or capsule) instead of the rounded rectangle.
    void setRound(bool round);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_outline;
    double m_cornerRadius;
    bool m_round = false;
    // The shape as last drawn: panels under clocks are painted again on every tick, and copying
    // is far cheaper than filling and stroking a rounded outline each time.
    QPixmap m_picture;
};

} // namespace kestovane
