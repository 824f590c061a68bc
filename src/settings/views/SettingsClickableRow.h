#pragma once

#include <QAbstractButton>

namespace kestovane {

// A borderless button whose whole rectangle is clickable and whose face is the layout it is given
// (a sidebar page, a search result). Optionally drawn highlighted: a rounded fill and outline.
class SettingsClickableRow final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsClickableRow(QWidget* parent = nullptr);

    void setHighlight(const QColor& fill, const QColor& outline, double radius);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill = Qt::transparent;
    QColor m_outline = Qt::transparent;
    double m_radius = 0;
};

} // namespace kestovane
