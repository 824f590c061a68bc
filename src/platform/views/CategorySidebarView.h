#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kestovane {

class CustomCategorySidebarRow;

// The left pane of a tab that files its items by category: an upper-case title, a "+" that asks
// for a new category, and the rows the tab lays out in rebuildRows() (an "All" row, dividers,
// a "CATEGORIES" caption, one row per category with its menu). Each tab configures the texts and
// widths and rebuilds from its own model. Main thread only.
class CategorySidebarView : public QWidget {
    Q_OBJECT
public:
    struct Config {
        int minimumWidth = 180;
        int maximumWidth = 220;
        QString title;
        // The "+" stands on the title's row; otherwise on a row of its own below it.
        bool addBesideTitle = false;
    };

    QToolButton* addButton() const { return m_add; }
    // The rows as shown, top first.
    QList<CustomCategorySidebarRow*> rows() const;

protected:
    CategorySidebarView(const Config& config, QWidget* parent);

    // Lays the rows out afresh with the helpers below.
    virtual void rebuildRows() = 0;

    // Drops every row, the next paint shows the new ones.
    void clearRows();
    // A row whose click chooses `select`.
    void addRow(CustomCategorySidebarRow* row, std::function<void()> select);
    // A row whose click chooses `select` and whose secondary click pops up `makeMenu`'s menu (none
    // when the menu is empty).
    void addCategoryRow(CustomCategorySidebarRow* row, std::function<void()> select, std::function<QMenu*()> makeMenu);
    void addDivider();
    // The "CATEGORIES" caption, `topMargin` below what stands above it.
    void addCategoriesCaption(int topMargin);
    // Shows the rows at once, even before the event loop runs.
    void finishRows();
    QWidget* rowParent() const { return m_rows; }
    // A menu with "Edit Category" and "Delete Category".
    QMenu* makeEditDeleteMenu(QWidget* parent, std::function<void()> edit, std::function<void()> remove);

private:
    QToolButton* m_add = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
};

} // namespace kestovane
