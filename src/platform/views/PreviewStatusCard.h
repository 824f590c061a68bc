#pragma once

#include <QColor>
#include <QFrame>
#include <QPainterPath>

class QHBoxLayout;
class QLabel;
class QPainter;
class QPushButton;

namespace kestovane {

// The rounded card both preview strips draw: a leading tile, a title with its "PREVIEWING" badge
// over a second line, and two buttons. A subclass adds the tile and the buttons to the row, gives
// them their looks and keeps the texts fitted to their room. Main thread only.
class PreviewStatusCard : public QFrame {
    Q_OBJECT
public:
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* badge() const { return m_badge; }
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* secondaryButton() const { return m_secondary; }

protected:
    // The card stands this far inside the widget on the top and the sides.
    static constexpr int kOuter = 12;

    explicit PreviewStatusCard(QWidget* parent);

    // The tile, the texts and the buttons go here, in that order.
    QHBoxLayout* row() const { return m_row; }
    // Creates the title, badge and second line in a column added to the row, then the two buttons,
    // which the subclass lays out.
    void addTextColumn();
    // The accent read from the hex text, else the application's accent.
    static QColor accentFrom(const QString& hex);

    QPainterPath cardShape() const;
    void paintCard(QPainter& painter, const QPainterPath& shape, const QColor& border) const;

    // Called when the room for the texts changes.
    virtual void fitTexts() = 0;
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* m_row = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_secondary = nullptr;
};

} // namespace kestovane
