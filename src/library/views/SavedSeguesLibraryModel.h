#pragma once

#include "library/views/SavedSegueCategory.h"
#include "library/views/SavedSegueFilter.h"
#include "platform/foundation/Clock.h"
#include "playout/SavedSegueRecord.h"
#include "playout/SavedSegueStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class QMimeData;

namespace kestovane {

class AudioPreviewer;
class PlayoutEngine;
class SavedSeguePreview;
class VoiceTrackLengthCache;

// The Saved Segues tab's state and what it decides, apart from its widgets: the category and
// search that narrow the store's records, the one selected record, and what the header buttons,
// the cards and the keys do with it.
//
// The selection may name a record that the category or the search hides (it falls back to the
// store's first record, whatever is shown); the buttons and keys act only on a selected record
// that is visible, so they never put into the log a segue the operator cannot see.
//
// The counts and the folded search texts are worked out once per change of the store; a
// keystroke filters them. Main thread only.
class SavedSeguesLibraryModel final : public QObject {
    Q_OBJECT
public:
    // `lengths` measures voice-track files for the total lengths; the model keeps its own when
    // none is given.
    SavedSeguesLibraryModel(SavedSegueStore* store, PlayoutEngine* engine, VoiceTrackLengthCache* lengths = nullptr,
        QObject* parent = nullptr);
    ~SavedSeguesLibraryModel() override;

    SavedSegueStore* store() const { return m_store; }
    VoiceTrackLengthCache& lengths() const { return *m_lengths; }
    // The store's records, newest first.
    const QList<SavedSegueRecord>& segues() const;
    bool hasSegues() const { return !segues().isEmpty(); }

    // --- Narrowing ---
    SavedSegueCategory selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(SavedSegueCategory category);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    QString searchQuery() const { return SavedSegueFilter::searchQuery(m_searchText); }
    int categoryCount(SavedSegueCategory category) const { return m_filter.categoryCount(category); }
    // The records shown, in the store's order.
    QList<SavedSegueRecord> filteredSegues() const;
    int visibleCount() const { return int(m_visibleRows.size()); }
    const SavedSegueRecord& visibleSegue(int row) const { return segues().at(m_visibleRows.at(row)); }
    // The row of the record in the visible list, or -1.
    int visibleRowOf(const QUuid& id) const;

    // --- Selection ---
    const std::optional<QUuid>& selectedID() const { return m_selectedID; }
    // The selected record of the store, else the store's first record, else none.
    std::optional<SavedSegueRecord> selectedSegue() const;
    // The selected record while it is shown; what Preview, Add, Ctrl+Return and Space act on.
    std::optional<SavedSegueRecord> actionableSegue() const;
    bool canActOnSelection() const { return actionableSegue().has_value(); }
    void select(const QUuid& id);
    // Moves within the visible list without wrapping; without a visible selection Up takes the
    // last row and Down the first.
    void moveSelection(int offset);

    // --- Keyboard and search field ---
    // Whether the library pane has the keyboard; the arrow and Space keys act only then.
    bool isKeyboardActive() const { return m_isKeyboardActive; }
    void setKeyboardActive(bool active);
    // A click in the tab: the library takes the keyboard from the log (the pane hears it).
    void activateKeyboard(QObject* window);
    bool isSearchFocused() const { return m_isSearchFocused; }
    void setSearchFocused(bool focused);
    // The pane's counter for this tab's search field: a change focuses the field and empties it
    // (the first value given is where counting starts).
    void setSearchFocusRequest(int request);
    void focusSearch();

    // --- Life cycle ---
    // The tab came into view: the store reads its file again, and the first record is selected
    // when nothing is.
    void tabDidAppear();

    // --- Preview ---
    // Plays previews on `previewer` from now on (none: Preview does nothing).
    void setPreviewer(AudioPreviewer* previewer, Clock& clock = Clock::shared());
    // The preview and its scrubber state; null until a previewer is set.
    SavedSeguePreview* preview() const { return m_preview.get(); }
    bool isPreviewing() const;
    // Starts or stops the preview of the shown selection. While a preview runs, selecting another
    // shown record restarts the preview on it from its start.
    void togglePreview();

    // --- Adding, deleting, dragging ---
    // Selects the record and puts its items after the last row of the log.
    void addToLog(const QUuid& id);
    // Puts the items of the shown selection after the last row of the log, queued.
    void addSelectedToLog();
    // Removes the record from the store, which writes its file; no question is asked.
    void deleteSegue(const QUuid& id);
    // Selects the record and gives the drag data of its items.
    std::unique_ptr<QMimeData> makeDragMimeData(const SavedSegueRecord& record);

    // --- Card texts ---
    QStringList detailTags(const SavedSegueRecord& record) const;
    QString totalDurationText(const SavedSegueRecord& record) const;

signals:
    // The store's records changed: counts, header and cards follow.
    void storeChanged();
    // The visible list changed (store, category or search).
    void visibleSeguesChanged();
    void selectionChanged();
    void selectedCategoryChanged();
    void searchTextChanged();
    void searchFocusChanged();
    // The search field is asked to take the keyboard focus.
    void searchFocusRequested();
    void keyboardActiveChanged();
    // A voice-track length landed: total lengths may read differently.
    void lengthsChanged();
    // The preview started or stopped, or its scrubber moved.
    void previewChanged();

private:
    void storeDidChange();
    void refreshVisibleRows();
    void setSelectedID(std::optional<QUuid> id);
    // Keeps the selection inside the visible list after a change of category or search.
    void keepSelectionVisible();

    QPointer<SavedSegueStore> m_store;
    QPointer<PlayoutEngine> m_engine;
    std::unique_ptr<VoiceTrackLengthCache> m_ownLengths;
    VoiceTrackLengthCache* m_lengths = nullptr;

    SavedSegueFilter m_filter;
    QList<QUuid> m_storeIDs;
    QList<int> m_visibleRows;
    std::optional<QUuid> m_selectedID;
    SavedSegueCategory m_selectedCategory = SavedSegueCategory::all;
    QString m_searchText;
    bool m_isSearchFocused = false;
    std::optional<int> m_searchFocusRequest;
    bool m_isKeyboardActive = true;
    std::unique_ptr<SavedSeguePreview> m_preview;
};

} // namespace kestovane
