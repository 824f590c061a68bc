/*
 * Keeps the filter's records, the visible rows and the selected id in step as the store, the
 * category or the search changes. Visible rows are indexes into the store's list, so a store
 * change refills the filter and rebuilds them before its signals go out. After that a lost
 * selection goes to the store's first record, whereas narrowing moves a hidden selection to the
 * first visible one. Selection changes all pass through setSelectedID(), which also moves a
 * running preview along. Previewing and adding to the log start from actionableSegue().
 */
#include "library/views/SavedSeguesLibraryModel.h"

#include "library/views/SavedSegueDetails.h"
#include "library/views/SavedSeguePreview.h"
#include "library/views/voicetracks/VoiceTrackLengthCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "playout/PlayoutDragPayload.h"
#include "playout/PlayoutEngine.h"
#include "playout/SavedSegueDragPayload.h"
#include "playout/SavedSegueStore.h"

#include <QMimeData>

#include <algorithm>

namespace kestovane {

SavedSeguesLibraryModel::SavedSeguesLibraryModel(SavedSegueStore* store, PlayoutEngine* engine,
    VoiceTrackLengthCache* lengths, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_engine(engine)
{
    // A cache passed in is held by plain pointer and not owned, so it must outlive the model.
    if (!lengths) {
        m_ownLengths = std::make_unique<VoiceTrackLengthCache>();
        lengths = m_ownLengths.get();
    }
    m_lengths = lengths;
    connect(m_lengths, &VoiceTrackLengthCache::lengthLanded, this, &SavedSeguesLibraryModel::lengthsChanged);
    if (m_store) {
        connect(m_store, &SavedSegueStore::seguesChanged, this, &SavedSeguesLibraryModel::storeDidChange);
    }
    // Fills the filter and selects the first record at once, without waiting for the store's first
    // signal.
    storeDidChange();
}

// Defined here because the header only forward-declares the types its unique_ptr members hold, and
// deleting them needs the full types.
SavedSeguesLibraryModel::~SavedSeguesLibraryModel() = default;

const QList<SavedSegueRecord>& SavedSeguesLibraryModel::segues() const
{
    // Static, so that the returned reference stays valid when there is no store.
    static const QList<SavedSegueRecord> none;
    return m_store ? m_store->segues() : none;
}

void SavedSeguesLibraryModel::storeDidChange()
{
    const QList<SavedSegueRecord>& records = segues();
    m_filter.setRecords(records);
    QList<QUuid> ids;
    ids.reserve(records.size());
    for (const SavedSegueRecord& record : records) {
        ids.append(record.id);
    }
    // Compared before m_storeIDs is overwritten. An edit that leaves the ids and their order alone
    // refreshes rows and cards but never moves the selection.
    const bool idsChanged = ids != m_storeIDs;
    m_storeIDs = std::move(ids);
    refreshVisibleRows();
    // Listeners can still find a removed record's id in selectedID() at this point;
    // selectedSegue() then gives the store's first record. With C, B, A in the store and B
    // selected, deleting B moves the selection to C below.
    emit storeChanged();
    if (!idsChanged) {
        return;
    }
    if (m_storeIDs.isEmpty()) {
        setSelectedID(std::nullopt);
    } else if (!m_selectedID || !m_storeIDs.contains(*m_selectedID)) {
        // The store's first record, even when the category or the search hides it.
        setSelectedID(m_storeIDs.first());
    }
}

void SavedSeguesLibraryModel::refreshVisibleRows()
{
    m_visibleRows = m_filter.filteredRows(m_selectedCategory, searchQuery());
    emit visibleSeguesChanged();
}

QList<SavedSegueRecord> SavedSeguesLibraryModel::filteredSegues() const
{
    QList<SavedSegueRecord> records;
    records.reserve(m_visibleRows.size());
    for (int row : m_visibleRows) {
        records.append(segues().at(row));
    }
    return records;
}

int SavedSeguesLibraryModel::visibleRowOf(const QUuid& id) const
{
    for (int row = 0; row < m_visibleRows.size(); ++row) {
        if (segues().at(m_visibleRows.at(row)).id == id) {
            return row;
        }
    }
    return -1;
}

void SavedSeguesLibraryModel::setSelectedCategory(SavedSegueCategory category)
{
    if (category == m_selectedCategory) {
        return;
    }
    m_selectedCategory = category;
    // Rows are rebuilt before the signal so that listeners read the new list, and the selection is
    // settled last because it depends on those rows.
    refreshVisibleRows();
    emit selectedCategoryChanged();
    keepSelectionVisible();
}

void SavedSeguesLibraryModel::setSearchText(const QString& text)
{
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    refreshVisibleRows();
    emit searchTextChanged();
    keepSelectionVisible();
}

void SavedSeguesLibraryModel::keepSelectionVisible()
{
    if (m_selectedID && visibleRowOf(*m_selectedID) >= 0) {
        return;
    }
    // With nothing visible the selection is cleared, so it can be none although the store has
    // records.
    setSelectedID(m_visibleRows.isEmpty() ? std::nullopt : std::optional<QUuid>(visibleSegue(0).id));
}

std::optional<SavedSegueRecord> SavedSeguesLibraryModel::selectedSegue() const
{
    const QList<SavedSegueRecord>& records = segues();
    if (m_selectedID) {
        const auto found = std::find_if(records.cbegin(), records.cend(),
            [&](const SavedSegueRecord& record) { return record.id == *m_selectedID; });
        if (found != records.cend()) {
            return *found;
        }
    }
    return records.isEmpty() ? std::nullopt : std::optional<SavedSegueRecord>(records.first());
}

std::optional<SavedSegueRecord> SavedSeguesLibraryModel::actionableSegue() const
{
    if (!m_selectedID) {
        return std::nullopt;
    }
    const int row = visibleRowOf(*m_selectedID);
    return row < 0 ? std::nullopt : std::optional<SavedSegueRecord>(visibleSegue(row));
}

void SavedSeguesLibraryModel::select(const QUuid& id)
{
    setSelectedID(id);
}

void SavedSeguesLibraryModel::setSelectedID(std::optional<QUuid> id)
{
    // Selecting the same record again neither signals nor restarts its preview.
    if (id == m_selectedID) {
        return;
    }
    m_selectedID = std::move(id);
    emit selectionChanged();
    // A new shown selection takes over a running preview from its start.
    if (isPreviewing() && m_selectedID) {
        // If the new selection is hidden by the category or the search, the running preview is
        // left as it is.
        if (const std::optional<SavedSegueRecord> shown = actionableSegue(); shown && shown->id == *m_selectedID) {
            m_preview->startPreview(*shown, 0);
        }
    }
}

void SavedSeguesLibraryModel::moveSelection(int offset)
{
    if (m_visibleRows.isEmpty()) {
        return;
    }
    const int last = visibleCount() - 1;
    const int current = m_selectedID ? visibleRowOf(*m_selectedID) : -1;
    // The clamp stops at the ends: with 5 rows, moving by 3 from row 3 gives row 4.
    const int target = current >= 0 ? std::clamp(current + offset, 0, last) : (offset < 0 ? last : 0);
    setSelectedID(visibleSegue(target).id);
}

void SavedSeguesLibraryModel::setKeyboardActive(bool active)
{
    if (active == m_isKeyboardActive) {
        return;
    }
    m_isKeyboardActive = active;
    emit keyboardActiveChanged();
}

void SavedSeguesLibraryModel::activateKeyboard(QObject* window)
{
    setKeyboardActive(true);
    // Posted on every call, even when the keyboard was already active here and setKeyboardActive()
    // stayed silent.
    NotificationCenter::defaultCenter().post(NotificationName::libraryDidBecomeActive, window);
}

void SavedSeguesLibraryModel::setSearchFocused(bool focused)
{
    if (focused == m_isSearchFocused) {
        return;
    }
    m_isSearchFocused = focused;
    emit searchFocusChanged();
}

void SavedSeguesLibraryModel::setSearchFocusRequest(int request)
{
    // Compared before the new value is stored. Given 3, 3, 4 in turn, only the 4 focuses the
    // field.
    const bool changed = m_searchFocusRequest && *m_searchFocusRequest != request;
    m_searchFocusRequest = request;
    if (changed) {
        focusSearch();
    }
}

void SavedSeguesLibraryModel::focusSearch()
{
    setSearchFocused(true);
    // Emitted even when the field already counts as focused, where setSearchFocused() signals
    // nothing.
    emit searchFocusRequested();
    setSearchText(QString());
}

void SavedSeguesLibraryModel::tabDidAppear()
{
    if (m_store) {
        m_store->reload();
    }
    // The selection can be none here after a search that matched nothing.
    if (!m_selectedID && !m_storeIDs.isEmpty()) {
        setSelectedID(m_storeIDs.first());
    }
}

void SavedSeguesLibraryModel::setPreviewer(AudioPreviewer* previewer, Clock& clock)
{
    // A length the cache already has opens no file; an unmeasured one is read here, once.
    auto voiceTrackLength = [lengths = QPointer<VoiceTrackLengthCache>(m_lengths)](const QUrl& url) -> std::optional<double> {
        if (lengths) {
            if (const std::optional<double> cached = lengths->length(url)) {
                return cached;
            }
        }
        return securityScopedAudioFileDuration(url);
    };
    // Destroys any earlier preview. SavedSeguePreviewBar holds its preview by reference, so a bar
    // built on the old one must not be used after this.
    m_preview = std::make_unique<SavedSeguePreview>(previewer, std::move(voiceTrackLength), clock);
    connect(m_preview.get(), &SavedSeguePreview::stateChanged, this, &SavedSeguesLibraryModel::previewChanged);
    emit previewChanged();
}

bool SavedSeguesLibraryModel::isPreviewing() const
{
    return m_preview && m_preview->isPreviewing();
}

void SavedSeguesLibraryModel::togglePreview()
{
    if (m_preview) {
        // A hidden or missing selection is passed on as none, and the preview decides what that
        // means.
        m_preview->togglePreview(actionableSegue());
    }
}

void SavedSeguesLibraryModel::addToLog(const QUuid& id)
{
    // Selecting does not make the record visible: if the category or the search hides it, nothing
    // is added to the log.
    select(id);
    addSelectedToLog();
}

void SavedSeguesLibraryModel::addSelectedToLog()
{
    const std::optional<SavedSegueRecord> record = actionableSegue();
    if (!record || !m_engine) {
        return;
    }
    // The item count is the index after the last row: with 12 rows the segue goes in at 12.
    m_engine->insertSnapshotItems(record->items, int(m_engine->items().size()));
}

void SavedSeguesLibraryModel::deleteSegue(const QUuid& id)
{
    if (m_store) {
        // The selection is not touched here; it follows in storeDidChange() when the store signals
        // the change.
        m_store->deleteSegue(id);
    }
}

std::unique_ptr<QMimeData> SavedSeguesLibraryModel::makeDragMimeData(const SavedSegueRecord& record)
{
    select(record.id);
    SavedSegueDragPayload payload;
    payload.items = record.items;
    // The qualified name is needed, since inside the class the plain name finds this method
    // instead of the free function.
    return kestovane::makeDragMimeData(payload.toJson());
}

QStringList SavedSeguesLibraryModel::detailTags(const SavedSegueRecord& record) const
{
    // Asks only the cache, without the file reading that the preview's lookup falls back on.
    // Lengths that land later are announced by lengthsChanged.
    return SavedSegueDetails::detailTags(record, [this](const QUrl& url) { return m_lengths->length(url); });
}

QString SavedSeguesLibraryModel::totalDurationText(const SavedSegueRecord& record) const
{
    return SavedSegueDetails::totalDurationText(record, [this](const QUrl& url) { return m_lengths->length(url); });
}

} // namespace kestovane
