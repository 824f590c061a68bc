/*
 * Builds the category pane of the Voice Tracks tab from the library model and sends clicks back to
 * it. A click on a row sets the model's selected category; the model's change signals then run
 * rebuildRows(), which throws the rows away and makes them anew from the model's counts, colours
 * and selection. The view keeps no selection of its own, so the highlight follows the model.
 */
#include "library/views/voicetracks/VoiceTrackCategorySidebarView.h"

#include "library/views/voicetracks/VoiceTrackLibraryModel.h"
#include "platform/views/CustomCategorySidebarRow.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "recording/VoiceTrackManager.h"

#include <QMenu>
#include <QToolButton>

namespace kestovane {
namespace {

// A sidebar row with the tint and symbol the tab chooses (purple for a colour that cannot be read,
// the fallback icon for a symbol the icon map does not know).
class VoiceTrackSidebarRow final : public CustomCategorySidebarRow {
public:
    VoiceTrackSidebarRow(const QString& title, const QColor& tint, const QString& symbol, int count, bool isSelected,
        QWidget* parent)
        : CustomCategorySidebarRow(title, tint, SymbolIcons::knownSymbolOrFallback(symbol), count, isSelected, parent)
    {
    }
};

} // namespace

VoiceTrackCategorySidebarView::VoiceTrackCategorySidebarView(VoiceTrackLibraryModel& model, QWidget* parent)
    : CategorySidebarView({.minimumWidth = kMinimumWidth, .maximumWidth = kMaximumWidth, .title = QStringLiteral("VOICE TRACKS"),
                              .addBesideTitle = true},
          parent)
    , m_model(model)
{
    connect(addButton(), &QToolButton::clicked, &m_model, &VoiceTrackLibraryModel::startNewCategory);
    connect(&m_model, &VoiceTrackLibraryModel::libraryChanged, this, &VoiceTrackCategorySidebarView::rebuildRows);
    connect(&m_model, &VoiceTrackLibraryModel::selectedCategoryChanged, this, &VoiceTrackCategorySidebarView::rebuildRows);
    // The signals report later changes only, so the first set of rows is built here.
    rebuildRows();
}

std::function<void()> VoiceTrackCategorySidebarView::selecting(const std::optional<QString>& selection)
{
    // Captures the selection by value, because the callback runs long after rebuildRows() and its
    // local strings are gone.
    return [this, selection] { m_model.setSelectedCategory(selection); };
}

void VoiceTrackCategorySidebarView::rebuildRows()
{
    clearRows();
    VoiceTrackManager* manager = m_model.manager();
    const std::optional<QString>& selected = m_model.selectedCategory();
    // Takes without a category are selected by this label, while an empty selection means all
    // takes. An empty optional equals no string, so while "All Voice Tracks" is chosen neither
    // this row nor a category row is highlighted.
    const QString uncategorized = VoiceTrackLibraryModel::uncategorizedName();
    addRow(new VoiceTrackSidebarRow(QStringLiteral("All Voice Tracks"), namedColor(NamedColor::purple),
               QStringLiteral("square.grid.2x2"), manager ? int(manager->items().size()) : 0, !selected, rowParent()),
        selecting(std::nullopt));
    addDivider();
    addRow(new VoiceTrackSidebarRow(uncategorized, namedColor(NamedColor::secondaryLabel), QStringLiteral("tray"),
               m_model.uncategorizedCount(), selected == uncategorized, rowParent()),
        selecting(uncategorized));
    // Without a manager the two fixed rows still appear, with counts of 0.
    const QList<VoiceTrackCategory> categories = manager ? manager->categories() : QList<VoiceTrackCategory>();
    if (!categories.isEmpty()) {
        addCategoriesCaption(10);
    }
    for (const VoiceTrackCategory& category : categories) {
        auto* row = new VoiceTrackSidebarRow(category.name, m_model.categoryColor(category), category.iconSymbol,
            m_model.categoryCount(category.name), selected == category.name, rowParent());
        // The menu is built when the row asks for it, from a copy of the category, since the loop
        // variable does not outlive this pass.
        addCategoryRow(row, selecting(category.name), [this, category] { return makeRowMenu(category, this); });
    }
    finishRows();
}

QMenu* VoiceTrackCategorySidebarView::makeRowMenu(const VoiceTrackCategory& category, QWidget* parent)
{
    return makeEditDeleteMenu(
        parent, [this, category] { m_model.beginEditCategory(category); }, [this, name = category.name] { m_model.deleteCategory(name); });
}

} // namespace kestovane
