#pragma once

#include <QColor>
#include <QPalette>
#include <QSlider>

namespace kestovane {

// A slider whose filled part shows a tint that may change while it is dragged (the Makeup Gain
// slider turns orange above 0 dB). The style keeps its drawn slider parts per palette, so setting
// a fresh palette at each change would redraw them from scratch; this slider keeps one palette
// per tint and paints with it, and a tint it had before draws from what the style already keeps.
//
// Main thread only.
class TintedSlider final : public QSlider {
    Q_OBJECT
public:
    explicit TintedSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    void setTint(const QColor& tint);
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QPalette& tintedPalette();

    QColor m_tint;
    // One palette for each tint shown since the widget's own palette last changed: two in use.
    QList<std::pair<QColor, QPalette>> m_palettes;
};

} // namespace kestovane
