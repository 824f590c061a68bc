/*
 * Keeps one filtered list of carts and the selection, hover and preview mode that refer to it by
 * id. A change in the store rebuilds that list with its id and row lookups first, and then tells
 * the widgets. Changes to the selection pass through one setter, which drops repeats, sends the
 * signal and, in preview mode, plays the new current cart. The store is searched by id when the
 * current cart itself is needed, so a cart hidden by the search can still be described or played.
 */
#include "imaging/views/ImagingLibraryModel.h"

#include "imaging/ImagingManager.h"
#include "imaging/ImagingNames.h"
#include "imaging/ImagingOrder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/WindowRouting.h"

#include <algorithm>

namespace kestovane {

ImagingLibraryModel::ImagingLibraryModel(Services services, std::optional<QString>* selectedCategory, QObject* parent)
    : LibraryTabState(selectedCategory, parent)
    , m_imaging(services.imaging)
    , m_engine(services.engine)
    , m_preview(std::move(services.preview))
{
    if (m_imaging) {
        // The visible carts are rebuilt before storeChanged goes out, so a listener that counts
        // them there reads the new list and not the one from before the change.
        for (auto signal : {&ImagingManager::itemsChanged, &ImagingManager::customCategoriesChanged}) {
            connect(m_imaging, signal, this, [this] {
                refreshVisibleItems();
                emit storeChanged();
            });
        }
        // The page to show depends both on whether a scan runs and on whether there are items, so
        // either change has to report it.
        for (auto signal : {&ImagingManager::isImportingChanged, &ImagingManager::itemsChanged}) {
            connect(m_imaging, signal, this, &ImagingLibraryModel::contentChanged);
        }
    }
    observeNotifications();
    refreshVisibleItems();
}

// A running scan outranks the carts already loaded: with 500 items in the store and a scan under
// way the answer is still importing. Without a manager the tab counts as empty.
ImagingLibraryModel::Content ImagingLibraryModel::content() const
{
    if (!m_imaging) {
        return Content::empty;
    }
    if (m_imaging->isImporting()) {
        return Content::importing;
    }
    return m_imaging->items().isEmpty() ? Content::empty : Content::carts;
}

void ImagingLibraryModel::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.observe(NotificationName::previewShortcutRequested, this, [this](const Notification& note) {
        // The shortcut is broadcast to all observers, so the model acts only if the note passes
        // the test against its own window and the state of its search field.
        if (passesStrictWindowTest(note.object(), hostWindow(), isSearchFocused())) {
            togglePreview();
        }
    });
    center.observe(NotificationName::libraryDidBecomeActive, this, [this](const Notification&) { setKeyboardActive(true); });
    center.observe(NotificationName::playoutLogDidBecomeActive, this, [this](const Notification&) {
        setKeyboardActive(false);
        // Dropping the selection here does not end preview mode: the setter finds no new id to
        // play and leaves the sound and the mode as they are.
        setSelection(std::nullopt, {}, std::nullopt);
    });
}

QString ImagingLibraryModel::searchPrompt() const
{
    if (const std::optional<QString>& category = selectedCategory()) {
        return QStringLiteral("Search %1...").arg(category->toLower());
    }
    return QStringLiteral("Search all imaging...");
}

// Works from the store through the category to the search text, then replaces the held list and
// both lookups together. Row numbers taken from an earlier list are invalid after this call. The
// signal goes out even when the result is the same as before.
void ImagingLibraryModel::refreshVisibleItems()
{
    QList<ImagingItem> items;
    if (m_imaging) {
        if (const std::optional<QString>& category = selectedCategory()) {
            items = m_imaging->itemsInCustomCategory(*category);
        } else {
            items = m_imaging->items();
            // Only the full list is sorted here, by title; a category's carts keep the order in
            // which the manager returns them.
            sortByText(items, [](const ImagingItem& item) -> const QString& { return item.title; });
        }
    }
    if (!searchText().isEmpty()) {
        items.removeIf([this](const ImagingItem& item) { return !item.title.contains(searchText(), Qt::CaseInsensitive); });
    }
    m_visibleItems = std::move(items);
    m_visibleItemIDs.clear();
    m_visibleItemIndexLookup.clear();
    for (const ImagingItem& item : std::as_const(m_visibleItems)) {
        // The size before the append is the row of this item: the first cart is stored with 0, the
        // second with 1. Swapping the two lines would shift every row by one.
        m_visibleItemIndexLookup.insert(item.id, int(m_visibleItemIDs.size()));
        m_visibleItemIDs.append(item.id);
    }
    emit visibleItemsChanged();
}

// Searches the whole store and not the visible carts, at the cost of a walk through all items, and
// returns a copy.
std::optional<ImagingItem> ImagingLibraryModel::storeItem(const QUuid& id) const
{
    if (!m_imaging) {
        return std::nullopt;
    }
    for (const ImagingItem& item : m_imaging->items()) {
        if (item.id == id) {
            return item;
        }
    }
    return std::nullopt;
}

std::optional<ImagingItem> ImagingLibraryModel::currentItem() const
{
    return m_selectedItemID ? storeItem(*m_selectedItemID) : std::nullopt;
}

// The one place that tells listeners about a new selection. All three parts are compared first, so
// setting the same state again is silent and cannot restart a sound. The fields are stored before
// the signal, since listeners read them back at once.
void ImagingLibraryModel::setSelection(std::optional<QUuid> current, QSet<QUuid> ids, std::optional<QUuid> anchor)
{
    const bool currentChanged = current != m_selectedItemID;
    if (!currentChanged && ids == m_selectedItemIDs && anchor == m_selectionAnchorItemID) {
        return;
    }
    m_selectedItemID = current;
    m_selectedItemIDs = std::move(ids);
    m_selectionAnchorItemID = anchor;
    emit selectionChanged();
    // A range can grow or shrink around the same current cart; only a different current cart is
    // played.
    if (currentChanged) {
        previewNewSelection(m_selectedItemID);
    }
}

// A plain click makes the cart current, selected and the anchor. An extending click selects every
// visible row between anchor and cart: with the anchor on row 5 and a click on row 2, rows 2 to 5
// are selected, row 2 is current and the anchor stays on 5, so the next extending click measures
// from there again. If either row is not visible, it falls back to a plain click.
void ImagingLibraryModel::selectItem(const QUuid& id, bool extendRange)
{
    setSearchFocused(false);
    activateKeyboardSelection();
    if (extendRange && m_selectionAnchorItemID) {
        const auto anchor = m_visibleItemIndexLookup.constFind(*m_selectionAnchorItemID);
        const auto target = m_visibleItemIndexLookup.constFind(id);
        if (anchor != m_visibleItemIndexLookup.constEnd() && target != m_visibleItemIndexLookup.constEnd()) {
            QSet<QUuid> range;
            for (int i = std::min(*anchor, *target); i <= std::max(*anchor, *target); ++i) {
                range.insert(m_visibleItemIDs.at(i));
            }
            setSelection(id, std::move(range), m_selectionAnchorItemID);
            return;
        }
    }
    setSelection(id, {id}, id);
}

void ImagingLibraryModel::moveSelection(int delta)
{
    if (m_visibleItemIDs.isEmpty()) {
        return;
    }
    const int last = int(m_visibleItemIDs.size()) - 1;
    // The starting row when nothing visible is current: a step of 1 begins at the first row, a
    // step of -1 at the last.
    int target = delta < 1 ? last : 0;
    if (m_selectedItemID) {
        const auto position = m_visibleItemIndexLookup.constFind(*m_selectedItemID);
        if (position != m_visibleItemIndexLookup.constEnd()) {
            // The ends hold and do not wrap: with 10 rows, a step of 1 from row 9 stays on 9, and
            // a step of -1 from row 0 stays on 0.
            target = std::clamp(*position + delta, 0, last);
        }
    }
    const QUuid id = m_visibleItemIDs.at(target);
    setSelection(id, {id}, id);
    activateKeyboardSelection();
}

// Brings the selection back inside the visible carts, so the lookup must already be rebuilt when
// this runs. Selected ids that are still visible stay. A hidden current cart gives way to the
// first visible one, or to none when the list is empty, and a hidden anchor moves to the current
// cart.
void ImagingLibraryModel::reconcileSelection()
{
    QSet<QUuid> ids;
    for (const QUuid& id : std::as_const(m_selectedItemIDs)) {
        if (m_visibleItemIndexLookup.contains(id)) {
            ids.insert(id);
        }
    }
    std::optional<QUuid> current = m_selectedItemID;
    if (current && !m_visibleItemIndexLookup.contains(*current)) {
        current = m_visibleItemIDs.isEmpty() ? std::nullopt : std::optional<QUuid>(m_visibleItemIDs.first());
    }
    // If no selected cart survived, the replacement becomes the selection, so a current cart does
    // not stand beside an empty set.
    if (current && ids.isEmpty()) {
        ids.insert(*current);
    }
    std::optional<QUuid> anchor = m_selectionAnchorItemID;
    if (anchor && !m_visibleItemIndexLookup.contains(*anchor)) {
        anchor = current;
    }
    setSelection(current, std::move(ids), anchor);
}

void ImagingLibraryModel::clearSelection()
{
    setSelection(std::nullopt, {}, std::nullopt);
}

void ImagingLibraryModel::resetTabState()
{
    setSearchText(QString());
    clearSelection();
    if (m_hoveredItemID) {
        m_hoveredItemID.reset();
        emit hoveredItemChanged();
    }
}

void ImagingLibraryModel::updateHoveredItem(const QUuid& id, bool isHovering)
{
    const std::optional<QUuid> hovered = isHovering ? std::optional<QUuid>(id) : std::nullopt;
    if (hovered == m_hoveredItemID) {
        return;
    }
    m_hoveredItemID = hovered;
    emit hoveredItemChanged();
}

// Walking the visible carts, and not the set, gives the display order and leaves out hidden ids.
// With an empty set the current cart stands in, if it is visible.
QList<ImagingItem> ImagingLibraryModel::selectedItems() const
{
    QSet<QUuid> asked = m_selectedItemIDs;
    if (asked.isEmpty() && m_selectedItemID) {
        asked.insert(*m_selectedItemID);
    }
    QList<ImagingItem> carts;
    for (const ImagingItem& item : m_visibleItems) {
        if (asked.contains(item.id)) {
            carts.append(item);
        }
    }
    return carts;
}

// A row outside the selection is acted on alone, even while several other carts are selected.
QList<ImagingItem> ImagingLibraryModel::actionTargets(const ImagingItem& cart) const
{
    if (m_selectedItemIDs.contains(cart.id) && m_selectedItemIDs.size() >= 2) {
        return selectedItems();
    }
    return {cart};
}

QString ImagingLibraryModel::selectionSummaryText() const
{
    const std::optional<ImagingItem> cart = currentItem();
    if (!cart) {
        return QStringLiteral("Click a cart, then hit Space to preview.");
    }
    // A cart without a duration still gets its line, ending in "/ --:--".
    return imagingCategoryName(*cart) + QStringLiteral(" / ") + cart->duration.value_or(QStringLiteral("--:--"));
}

// Changes only the flag and reports it; starting or stopping the sound is up to the caller.
void ImagingLibraryModel::setPreviewMode(bool on)
{
    if (on == m_isPreviewMode) {
        return;
    }
    m_isPreviewMode = on;
    emit previewModeChanged();
}

void ImagingLibraryModel::previewCart(const ImagingItem& cart)
{
    if (m_preview.play) {
        m_preview.play(cart.url, 0.0, std::nullopt);
    }
}

// Turning preview off needs no selected cart, so the sound can be stopped after the selection is
// cleared. Turning it on does nothing without a current cart.
void ImagingLibraryModel::togglePreview()
{
    if (m_isPreviewMode) {
        if (m_preview.stop) {
            m_preview.stop();
        }
        setPreviewMode(false);
        return;
    }
    const std::optional<ImagingItem> cart = currentItem();
    if (!cart) {
        return;
    }
    previewCart(*cart);
    setPreviewMode(true);
}

void ImagingLibraryModel::previewNewSelection(const std::optional<QUuid>& id)
{
    if (!m_isPreviewMode || !id) {
        return;
    }
    if (const std::optional<ImagingItem> cart = storeItem(*id)) {
        previewCart(*cart);
    }
}

void ImagingLibraryModel::viewDidDisappear()
{
    // Stops even when preview mode is off, because previewCart can start a sound without the mode.
    if (m_preview.stop) {
        m_preview.stop();
    }
    setPreviewMode(false);
}

} // namespace kestovane
