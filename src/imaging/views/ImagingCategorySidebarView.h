#pragma once

#include <QWidget>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kestovane {

class CustomCategorySidebarRow;
class ImagingLibraryModel;

// The imaging tab's left pane: "All Imaging" and one row per category in use, each with its
// number of carts, a "+" that opens the category editor, and a menu per row to edit or delete a
// custom category. Rebuilt whenever the store or the chosen category changes. Main thread only.
class ImagingCategorySidebarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 180;
    static constexpr int kMaximumWidth = 220;

    explicit ImagingCategorySidebarView(ImagingLibraryModel& model, QWidget* parent = nullptr);

    QToolButton* addButton() const { return m_add; }
    // The rows as shown, "All Imaging" first.
    QList<CustomCategorySidebarRow*> rows() const;
    // The context menu of the row for the category name; empty for "All Imaging".
    QMenu* makeRowMenu(const QString& name, QWidget* parent);

private:
    void rebuildRows();

    ImagingLibraryModel& m_model;
    QToolButton* m_add = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
};

} // namespace kestovane
