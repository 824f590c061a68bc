#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace kestovane {

// The heading of a library tab: the chosen category's symbol on a 46-pixel circle washed with its
// colour, the tab's title and a line that counts what it lists. Main thread only.
class LibraryTabHeading final : public QWidget {
    Q_OBJECT
public:
    explicit LibraryTabHeading(QWidget* parent = nullptr);

    // A symbol the icon map does not know shows its fallback.
    void setContent(const QString& symbol, const QColor& color, const QString& title, const QString& count);

    QLabel* iconLabel() const { return m_icon; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    // A smaller circle and title for a short screen.
    void setCompact(bool compact);

private:
    void paintCircle();

    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    int m_iconSize = 46;
    QColor m_wash;
};

} // namespace kestovane
