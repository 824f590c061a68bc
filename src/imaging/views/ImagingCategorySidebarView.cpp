/*
 * Lists the imaging categories in use, with a row for all carts on top. Clicks go to the library
 * model as a new selected category; its signals come back here and rebuild the whole list, so no
 * row has to be updated in place.
 */
#include "imaging/views/ImagingCategorySidebarView.h"

#include "imaging/ImagingManager.h"
#include "imaging/views/ImagingLibraryModel.h"
#include "platform/views/CustomCategorySidebarRow.h"
#include "platform/views/NamedColor.h"

#include <QMenu>
#include <QToolButton>

namespace kestovane {
namespace {

// The row that stands for every cart: "All Imaging" in the accent colour.
class AllImagingSidebarRow final : public CustomCategorySidebarRow {
public:
    AllImagingSidebarRow(int count, bool isSelected, QWidget* parent)
        : CustomCategorySidebarRow(QStringLiteral("All Imaging"), namedColor(NamedColor::accent),
              QStringLiteral("square.grid.2x2"), count, isSelected, parent)
    {
    }
};

} // namespace

ImagingCategorySidebarView::ImagingCategorySidebarView(ImagingLibraryModel& model, QWidget* parent)
    : CategorySidebarView({.minimumWidth = kMinimumWidth, .maximumWidth = kMaximumWidth, .title = QStringLiteral("IMAGING")}, parent)
    , m_model(model)
{
    connect(addButton(), &QToolButton::clicked, &m_model, &ImagingLibraryModel::beginNewCategory);
    connect(&m_model, &ImagingLibraryModel::storeChanged, this, &ImagingCategorySidebarView::rebuildRows);
    connect(&m_model, &ImagingLibraryModel::selectedCategoryChanged, this, &ImagingCategorySidebarView::rebuildRows);
    rebuildRows();
}

// Count and highlight are given to a row when it is made, so even a change of selection replaces
// all rows. Without a store there are no category rows and the count for all carts is 0.
void ImagingCategorySidebarView::rebuildRows()
{
    clearRows();
    ImagingManager* store = m_model.imagingManager();
    const std::optional<QString>& selected = m_model.selectedCategory();
    addRow(new AllImagingSidebarRow(store ? int(store->items().size()) : 0, !selected, rowParent()),
        [this] { m_model.setSelectedCategory(std::nullopt); });
    addDivider();
    const QStringList names = store ? store->categoryNamesInUse() : QStringList();
    if (!names.isEmpty()) {
        addDivider();
        addCategoriesCaption(0);
    }
    // Names exist only when there is a store, so it is used here without a test.
    for (const QString& name : names) {
        auto* row = new CustomCategorySidebarRow(name, store->categoryColorHex(name), store->categoryIconSymbol(name),
            int(store->itemsInCustomCategory(name).size()), selected == name, rowParent());
        // The name is captured by value, since the handlers run after this loop has ended.
        addCategoryRow(row, [this, name] { m_model.setSelectedCategory(name); }, [this, name] { return makeRowMenu(name, this); });
    }
    finishRows();
}

QMenu* ImagingCategorySidebarView::makeRowMenu(const QString& name, QWidget* parent)
{
    // Only the operator's own categories can be edited or deleted: deleting a type's title would
    // file every cart of that type under "Uncategorized" for good.
    const std::optional<ImagingCustomCategory> custom = m_model.customCategoryNamed(name);
    // A name without a custom category gets an empty menu, so the caller receives a menu object
    // either way.
    if (!custom) {
        return new QMenu(parent);
    }
    // The category is copied into the action, because the local one is gone once this method
    // returns.
    return makeEditDeleteMenu(
        parent, [this, category = *custom] { m_model.beginEditCategory(category); }, [this, name] { m_model.deleteCategory(name); });
}

} // namespace kestovane
