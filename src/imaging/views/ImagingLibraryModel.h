#pragma once

#include "imaging/ImagingCustomizationStore.h"
#include "imaging/ImagingItem.h"
#include "imaging/ImagingManager.h"
#include "platform/views/LibraryTabState.h"
#include "playout/PlayoutEngine.h"
#include "audio/AudioPreviewSeam.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QMimeData;

namespace kestovane {

class PlayoutEngine;

// The imaging tab's state and what it decides, apart from its widgets: the category and search
// that narrow the carts, the selection kept inside the visible carts, preview mode, adding carts
// to the log under the add rules, and the category edits of the sidebar.
//
// The visible carts are worked out once whenever the store, the category or the search text
// changes, and held: the table reads them per row, and a search per row would be quadratic on a
// library of thousands of carts. Main thread only.
class ImagingLibraryModel final : public LibraryTabState {
    Q_OBJECT
public:
    struct Services {
        ImagingManager* imaging = nullptr;
        PlayoutEngine* engine = nullptr;
        AudioPreviewSeam preview;
    };

    // What the tab shows: the scan's progress, the split of sidebar and carts, or the message
    // that no imaging is loaded.
    enum class Content { importing, carts, empty };

    enum class SaveResult { saved, blankName, nameTaken };

    // `selectedCategory` is where the chosen category is kept (the library pane's field, so it
    // outlives the tab); the model keeps its own when none is given.
    explicit ImagingLibraryModel(Services services, std::optional<QString>* selectedCategory = nullptr,
        QObject* parent = nullptr);

    ImagingManager* imagingManager() const { return m_imaging; }
    PlayoutEngine* engine() const { return m_engine; }
    Content content() const;

    // --- Window and keyboard ---
    // Takes the keyboard and tells the other panes so.
    void activateKeyboardSelection() { takeKeyboard(); }
    // A click in the list outside any row: the search field lets go of the keyboard.
    void focusCartList() { takeKeyboardFromSearch(); }

    // --- Category and search ---
    QString searchPrompt() const;

    // --- Visible carts ---
    const QList<ImagingItem>& visibleItems() const { return m_visibleItems; }
    const QList<QUuid>& visibleItemIDs() const { return m_visibleItemIDs; }
    const QHash<QUuid, int>& visibleItemIndexLookup() const { return m_visibleItemIndexLookup; }
    // The cart of the whole store named by the selection's current id.
    std::optional<ImagingItem> currentItem() const;

    // --- Selection ---
    const std::optional<QUuid>& selectedItemID() const { return m_selectedItemID; }
    const QSet<QUuid>& selectedItemIDs() const { return m_selectedItemIDs; }
    const std::optional<QUuid>& selectionAnchorItemID() const { return m_selectionAnchorItemID; }
    const std::optional<QUuid>& hoveredItemID() const { return m_hoveredItemID; }
    void selectItem(const QUuid& id, bool extendRange);
    void moveSelection(int delta);
    void reconcileSelection();
    void clearSelection();
    // The tab's own state as when it is first shown: no search text, no selection, no hover. The
    // category filter is the pane's and stays.
    void resetTabState();
    void updateHoveredItem(const QUuid& id, bool isHovering);
    // The selected carts that are visible, in display order.
    QList<ImagingItem> selectedItems() const;
    // What a row action applies to: the selection when the cart is one of several selected.
    QList<ImagingItem> actionTargets(const ImagingItem& cart) const;
    QString selectionSummaryText() const;

    // --- Preview ---
    bool isPreviewMode() const { return m_isPreviewMode; }
    void setPreviewMode(bool on);
    void togglePreview();
    // Plays one cart from its start without touching preview mode.
    void previewCart(const ImagingItem& cart);
    // The tab went away: the sound stops and preview mode ends.
    void viewDidDisappear();

    // --- Adding to the log ---
    PlayoutItem makeLogItem(const ImagingItem& cart) const;
    void addItemToPlayoutLog(const ImagingItem& cart);
    void addSelectedToPlayoutLog();
    void addItemsToPlayoutLog(const QList<ImagingItem>& carts);
    // Selects the dragged cart alone and gives the drag data of its row.
    std::unique_ptr<QMimeData> makeDragMimeData(const ImagingItem& cart);

    // --- Categories ---
    void assignCategoryToSelection(const std::optional<QString>& name);
    void assignCategory(const std::optional<QString>& name, const QList<ImagingItem>& carts);
    // The custom category listed under the name, when there is one: only those can be edited
    // or deleted from the sidebar.
    std::optional<ImagingCustomCategory> customCategoryNamed(const QString& name) const;
    const ImagingCustomCategory& editingCustomCategory() const { return m_editingCustomCategory; }
    void beginNewCategory();
    void beginEditCategory(const ImagingCustomCategory& category);
    // Creates or updates the category and sets its publish switch; nothing changes when the
    // name is blank or another custom category bears it. A renamed selected category stays
    // selected under its new name.
    SaveResult saveEditedCategory(const ImagingCustomCategory& category, bool publishes);
    void deleteCategory(const QString& name);

    // --- Colours and header ---
    // The colour of a custom category of that name; none for a type's title or unreadable text.
    std::optional<QColor> categoryColor(const QString& name) const;
    std::optional<QColor> cartCategoryColor(const ImagingItem& cart) const;
    // The selected category's colour, else the accent.
    QColor headerColor() const;
    QString headerSymbol() const;
    QString headerTitle() const;

signals:
    void contentChanged();
    // The search field is asked to take the keyboard focus.
    void visibleItemsChanged();
    void selectionChanged();
    void hoveredItemChanged();
    void previewModeChanged();
    // The store's carts or categories changed: the sidebar's rows and counts follow.
    void storeChanged();
    void categoryEditorRequested();

private:
    void refreshVisibleRows() override { refreshVisibleItems(); }
    void followVisibleRows() override { reconcileSelection(); }
    void observeNotifications();
    void refreshVisibleItems();
    void setSelection(std::optional<QUuid> current, QSet<QUuid> ids, std::optional<QUuid> anchor);
    void previewNewSelection(const std::optional<QUuid>& id);
    void addBatchToPlayoutLog(const QList<ImagingItem>& carts);
    std::optional<ImagingItem> storeItem(const QUuid& id) const;

    QPointer<ImagingManager> m_imaging;
    QPointer<PlayoutEngine> m_engine;
    AudioPreviewSeam m_preview;

    QList<ImagingItem> m_visibleItems;
    QList<QUuid> m_visibleItemIDs;
    QHash<QUuid, int> m_visibleItemIndexLookup;

    std::optional<QUuid> m_selectedItemID;
    QSet<QUuid> m_selectedItemIDs;
    std::optional<QUuid> m_selectionAnchorItemID;
    std::optional<QUuid> m_hoveredItemID;
    bool m_isPreviewMode = false;
    ImagingCustomCategory m_editingCustomCategory;
};

} // namespace kestovane
