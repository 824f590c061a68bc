/*
 * Turns carts into log items and hands them to the playout engine, and carries out the edits of
 * custom categories. Single adds, batches and drags build their items with the same method, so a
 * cart gets the same segue by each route. Adds go through one shared rule-checking helper, which
 * also holds the wording shown when carts are refused. Category edits go to the imaging manager
 * first and then adjust the selected category, so that the filter keeps up with a rename or a
 * deletion.
 */
#include "imaging/views/ImagingLibraryModel.h"

#include "analysis/AutomaticSegue.h"
#include "imaging/DurationTextParsing.h"
#include "imaging/ImagingManager.h"
#include "imaging/ImagingNames.h"
#include "imaging/ImagingType.h"
#include "platform/foundation/ModuleHelpers.h"
#include "playout/views/RuleCheckedAdding.h"
#include "platform/views/NamedColor.h"
#include "playout/PlayoutDragPayload.h"
#include "playout/PlayoutEngine.h"

#include <QMimeData>

namespace kestovane {
namespace {

// Built on the first call and then shared, so single adds and batches draw on the same texts.
const RuleCheckedAdding& imagingAdding()
{
    static const RuleCheckedAdding adding{QStringLiteral("Cannot add imaging"), QStringLiteral("Rule prevented adding this item."),
        QStringLiteral("Some imaging could not be added"), QStringLiteral("carts"), QStringLiteral("A rule prevented adding them.")};
    return adding;
}

} // namespace

// Gives the cart a transition of its own only when both the segue point and the length are known,
// since the overlap is worked out from the two. If there is no manager, no segue point or a
// duration text that does not parse, the item is returned as built from the cart.
PlayoutItem ImagingLibraryModel::makeLogItem(const ImagingItem& cart) const
{
    PlayoutItem item(cart);
    const std::optional<double> seguePoint = m_imaging ? m_imaging->seguePointSeconds(cart) : std::nullopt;
    const std::optional<double> duration = parseDurationText(cart.duration);
    if (!seguePoint || !duration) {
        return item;
    }
    SegueSettings segue;
    segue.mode = SegueSettings::Mode::transition;
    segue.overlapSeconds = timeAfterLeadingTrim(*duration, *seguePoint);
    item.segueToNext = segue;
    return item;
}

void ImagingLibraryModel::addItemToPlayoutLog(const ImagingItem& cart)
{
    if (m_engine) {
        imagingAdding().addOne(*m_engine, makeLogItem(cart), hostWindow());
    }
}

// Sorts the request by size: several visible carts go as a batch, one goes as a single add with
// the single add's wording. If no selected cart is visible, the current cart is looked up in the
// whole store, so a cart that the search hides can still be added.
void ImagingLibraryModel::addSelectedToPlayoutLog()
{
    const QList<ImagingItem> carts = selectedItems();
    if (carts.isEmpty()) {
        if (const std::optional<ImagingItem> cart = currentItem()) {
            addItemToPlayoutLog(*cart);
        }
        return;
    }
    if (carts.size() == 1) {
        addItemToPlayoutLog(carts.first());
        return;
    }
    addBatchToPlayoutLog(carts);
}

void ImagingLibraryModel::addBatchToPlayoutLog(const QList<ImagingItem>& carts)
{
    if (!m_engine) {
        return;
    }
    // Every item is built before the engine is called, so the helper receives the batch as a whole
    // and in the given order.
    QList<PlayoutItem> items;
    for (const ImagingItem& cart : carts) {
        items.append(makeLogItem(cart));
    }
    imagingAdding().addBatch(*m_engine, items, hostWindow());
}

void ImagingLibraryModel::addItemsToPlayoutLog(const QList<ImagingItem>& carts)
{
    if (carts.isEmpty()) {
        return;
    }
    if (carts.size() == 1) {
        addItemToPlayoutLog(carts.first());
        return;
    }
    // The batch is the given carts that are visible, in display order; the selection is only
    // borrowed for it.
    const QSet<QUuid> remembered = m_selectedItemIDs;
    // The set is written directly and not through setSelection, so no signal goes out and nothing
    // is played while it is borrowed. For three given carts of which one is hidden, the other two
    // are added; the user's own set is put back afterwards.
    m_selectedItemIDs.clear();
    for (const ImagingItem& cart : carts) {
        m_selectedItemIDs.insert(cart.id);
    }
    addSelectedToPlayoutLog();
    m_selectedItemIDs = remembered;
}

std::unique_ptr<QMimeData> ImagingLibraryModel::makeDragMimeData(const ImagingItem& cart)
{
    // Selecting first also takes the keyboard from the search field and, in preview mode, plays
    // the cart if it was not already current.
    selectItem(cart.id, false);
    // The namespace is spelled out because this method has the same name as the free function and
    // would hide it.
    return kestovane::makeDragMimeData(makeDragPayload(makeLogItem(cart)).toJson());
}

// Without a name the carts are assigned to no category. The store is called once per cart, so it
// can report changes while the loop runs; pass a list that does not refer to the model's visible
// carts.
void ImagingLibraryModel::assignCategory(const std::optional<QString>& name, const QList<ImagingItem>& carts)
{
    if (!m_imaging) {
        return;
    }
    for (const ImagingItem& cart : carts) {
        m_imaging->setCustomCategory(name, cart.id);
    }
}

void ImagingLibraryModel::assignCategoryToSelection(const std::optional<QString>& name)
{
    assignCategory(name, selectedItems());
    // With a category selected, a cart assigned elsewhere can drop out of the visible rows, so the
    // selection is checked again after the last assignment.
    reconcileSelection();
}

// Compares with namesMatch, the same test that saving uses to find a name already taken, and
// returns a copy of the first match.
std::optional<ImagingCustomCategory> ImagingLibraryModel::customCategoryNamed(const QString& name) const
{
    if (!m_imaging) {
        return std::nullopt;
    }
    for (const ImagingCustomCategory& category : m_imaging->customCategories()) {
        if (namesMatch(category.name, name)) {
            return category;
        }
    }
    return std::nullopt;
}

void ImagingLibraryModel::beginNewCategory()
{
    // The fresh id is what later makes saving add a category: no stored one bears it.
    m_editingCustomCategory = ImagingCustomCategory{QUuid::createUuid(), QString(), QStringLiteral("#F59E0B"),
        QStringLiteral("tag.fill")};
    emit categoryEditorRequested();
}

void ImagingLibraryModel::beginEditCategory(const ImagingCustomCategory& category)
{
    // The copy keeps the stored id, so saving updates that category, even under a new name.
    m_editingCustomCategory = category;
    emit categoryEditorRequested();
}

// Checks the name before touching the store, then adds or updates by id. Without a manager nothing
// can be stored and the answer is blankName.
ImagingLibraryModel::SaveResult ImagingLibraryModel::saveEditedCategory(const ImagingCustomCategory& category, bool publishes)
{
    if (!m_imaging) {
        return SaveResult::blankName;
    }
    // Kept before the checks, so a refused edit is still held with what the user entered.
    m_editingCustomCategory = category;
    const QString name = trimmedName(category.name);
    if (name.isEmpty()) {
        return SaveResult::blankName;
    }
    const QList<ImagingCustomCategory>& stored = m_imaging->customCategories();
    for (const ImagingCustomCategory& other : stored) {
        // The category's own id is left out, so saving it with its name unchanged does not count
        // as taken.
        if (other.id != category.id && namesMatch(other.name, name)) {
            return SaveResult::nameTaken;
        }
    }
    const auto existing = std::find_if(stored.cbegin(), stored.cend(),
        [&category](const ImagingCustomCategory& held) { return held.id == category.id; });
    if (existing == stored.cend()) {
        m_imaging->addCustomCategory(category.name, category.colorHex, category.iconSymbol);
    } else {
        // Copied before the update, since the iterator points into the store's own list, which the
        // update may change.
        const QString oldName = existing->name;
        m_imaging->updateCustomCategory(category);
        // The filter is held by name, so it would go on asking for the old one. If "Sweepers" is
        // selected and renamed "Liners", the filter moves to "Liners"; any other selected category
        // is left alone.
        if (selectedCategory() == oldName) {
            setSelectedCategory(name);
        }
    }
    // Comes after the add or update because the switch is addressed by name, and the store must
    // know the category under it.
    m_imaging->setCategoryPublishesMetadata(publishes, category.name);
    return SaveResult::saved;
}

void ImagingLibraryModel::deleteCategory(const QString& name)
{
    if (!m_imaging) {
        return;
    }
    m_imaging->deleteCustomCategory(name);
    // Only a filter on the deleted category is dropped; the tab then shows all imaging.
    if (selectedCategory() == name) {
        setSelectedCategory(std::nullopt);
    }
}

std::optional<QColor> ImagingLibraryModel::categoryColor(const QString& name) const
{
    if (!m_imaging) {
        return std::nullopt;
    }
    const std::optional<QString> hex = m_imaging->categoryColorHex(name);
    return hex ? colorFromHex(*hex) : std::nullopt;
}

std::optional<QColor> ImagingLibraryModel::cartCategoryColor(const ImagingItem& cart) const
{
    return categoryColor(imagingCategoryName(cart));
}

// The accent colour serves both when no category is selected and when the selected one has no
// colour.
QColor ImagingLibraryModel::headerColor() const
{
    const std::optional<QString>& category = selectedCategory();
    const std::optional<QColor> color = category ? categoryColor(*category) : std::nullopt;
    return color.value_or(namedColor(NamedColor::accent));
}

// The store's symbol for the name comes first, then the icon of an imaging type whose title
// matches regardless of case, and last the grid that also stands for all imaging.
QString ImagingLibraryModel::headerSymbol() const
{
    const std::optional<QString>& category = selectedCategory();
    if (!category) {
        return QStringLiteral("square.grid.2x2");
    }
    if (m_imaging) {
        if (const std::optional<QString> symbol = m_imaging->categoryIconSymbol(*category)) {
            return *symbol;
        }
    }
    for (ImagingType type : allImagingTypes()) {
        if (displayName(type).compare(*category, Qt::CaseInsensitive) == 0) {
            return iconSymbol(type);
        }
    }
    return QStringLiteral("square.grid.2x2");
}

QString ImagingLibraryModel::headerTitle() const
{
    return selectedCategory().value_or(QStringLiteral("All Imaging"));
}

} // namespace kestovane
