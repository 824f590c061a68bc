#pragma once

#include <QColor>
#include <QPushButton>

namespace kestovane {

// A small swatch of the chosen colour; a click opens the colour dialog (no alpha channel) without
// a nested event loop, and a colour chosen there comes back through colorChosen.
class ColorWellButton : public QPushButton {
    Q_OBJECT
public:
    ColorWellButton(const QString& accessibleName, QWidget* parent = nullptr);

    // Shows the colour; the dialog opens on it.
    void setColor(const QColor& color);
    const QColor& color() const { return m_color; }

signals:
    void colorChosen(const QColor& color);

private:
    void openDialog();

    QColor m_color;
};

} // namespace kestovane
