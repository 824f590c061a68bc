#pragma once

#include "platform/views/CategorySidebarView.h"

namespace kestovane {

class ImagingLibraryModel;

// The imaging tab's left pane: "All Imaging" and one row per category in use, each with its
// number of carts, a "+" that opens the category editor, and a menu per row to edit or delete a
// custom category. Rebuilt whenever the store or the chosen category changes. Main thread only.
class ImagingCategorySidebarView final : public CategorySidebarView {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 180;
    static constexpr int kMaximumWidth = 220;

    explicit ImagingCategorySidebarView(ImagingLibraryModel& model, QWidget* parent = nullptr);

    // The context menu of the row for the category name; empty for "All Imaging".
    QMenu* makeRowMenu(const QString& name, QWidget* parent);

private:
    void rebuildRows() override;

    ImagingLibraryModel& m_model;
};

} // namespace kestovane
