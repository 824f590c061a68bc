#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLayout;

namespace kestovane {

// One row of a category sidebar: a category's symbol, its name and its number of items, filled
// with the category colour while selected. The sidebar owns the taps, menus and counts. Main
// thread only.
class CustomCategorySidebarRow : public QWidget {
    Q_OBJECT
public:
    CustomCategorySidebarRow(const QString& categoryName, const std::optional<QString>& colorHex,
        const std::optional<QString>& iconSymbol, int count, bool isSelected, QWidget* parent = nullptr);

    const QString& categoryName() const { return m_name; }
    // The colour of an absent or unreadable hex text is orange; the symbol of an absent one "tag.fill".
    QColor categoryColor() const { return m_color; }
    const QString& symbol() const { return m_symbol; }
    int count() const { return m_count; }
    bool isSelected() const { return m_isSelected; }

    QSize sizeHint() const override;

    // The sidebar rows standing in `layout`, top to bottom.
    static QList<CustomCategorySidebarRow*> rowsIn(const QLayout& layout);
    // Widgets added to a shown parent appear only once the event loop has run; this shows every
    // widget of `layout` at once.
    static void showAllIn(const QLayout& layout);

signals:
    void clicked();

protected:
    CustomCategorySidebarRow(QString name, QColor color, QString symbol, int count, bool isSelected, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_name;
    QColor m_color;
    QString m_symbol;
    int m_count;
    bool m_isSelected;
};

} // namespace kestovane
