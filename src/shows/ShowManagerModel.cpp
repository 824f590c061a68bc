/*
 * Holds the state of the show manager and turns its actions into calls on the store and the
 * engine. The selection is an id, looked up in the store's list each time, so it survives
 * re-sorting; the name and icon are drafts that reach a record only through a save or an update.
 * Saving and updating take a snapshot from the engine, and loading hands one back. Store changes
 * show in the list at once, while the feedback text follows when the write reports. Call
 * loadShows() before the actions, since the store starts empty.
 */
#include "shows/ShowManagerModel.h"

#include "platform/foundation/Clock.h"
#include "playout/PlayoutEngine.h"

#include <QFileInfo>

namespace kestovane {

ShowManagerModel::ShowManagerModel(PlayoutEngine& engine, QObject* parent)
    : ShowManagerModel(engine, ShowLibraryStore::defaultStorageURL(), parent)
{
}

ShowManagerModel::ShowManagerModel(PlayoutEngine& engine, QUrl storageURL, QObject* parent)
    : KestovaneObservableModel(parent)
    , m_engine(engine)
    , m_store(std::move(storageURL))
{
}

const QStringList& ShowManagerModel::iconOptions()
{
    // The first entry is also the initial m_draftIcon, so the two should change together.
    static const QStringList options{"music.note.list", "waveform", "radio", "hifispeaker", "mic.fill", "headphones",
        "sparkles", "clock", "star.fill", "bolt.fill", "moon.stars.fill", "sun.max.fill", "party.popper.fill",
        "record.circle", "calendar"};
    return options;
}

const SavedShowRecord* ShowManagerModel::selectedShow() const
{
    // The pointer leads into the store's list and holds only until that list next changes; copy
    // what is needed before calling the store.
    if (!m_selectedShowID) {
        return nullptr;
    }
    for (const SavedShowRecord& record : m_store.shows()) {
        if (record.id == *m_selectedShowID) {
            return &record;
        }
    }
    return nullptr;
}

QString ShowManagerModel::trimmedName() const
{
    return m_draftName.trimmed();
}

bool ShowManagerModel::canSave() const
{
    return !trimmedName().isEmpty();
}

void ShowManagerModel::setSelectedShowID(const std::optional<QUuid>& id)
{
    // Choosing the selected show again keeps the edits typed so far instead of refilling the
    // drafts.
    if (id == m_selectedShowID) {
        return;
    }
    m_selectedShowID = id;
    if (const SavedShowRecord* show = selectedShow()) {
        m_draftName = show->name;
        m_draftIcon = show->iconSymbol;
    }
    emit changed();
}

void ShowManagerModel::setDraftName(const QString& name)
{
    assignIfChanged(m_draftName, name, &ShowManagerModel::changed);
}

void ShowManagerModel::setDraftIcon(const QString& symbol)
{
    assignIfChanged(m_draftIcon, symbol, &ShowManagerModel::changed);
}

void ShowManagerModel::setLoadMode(ShowLoadMode mode)
{
    assignIfChanged(m_loadMode, mode, &ShowManagerModel::changed);
}

void ShowManagerModel::selectFirstShow()
{
    // Needs a non-empty list, which both callers check. It emits nothing, so they must emit
    // changed() afterwards.
    const SavedShowRecord& first = m_store.shows().first();
    m_selectedShowID = first.id;
    m_draftName = first.name;
    m_draftIcon = first.iconSymbol;
}

void ShowManagerModel::loadShows()
{
    m_store.load();
    if (!m_store.shows().isEmpty()) {
        selectFirstShow();
    }
    if (!m_store.keptAsidePath().isEmpty()) {
        m_feedbackText = QStringLiteral("Some saved shows could not be read; the original file was kept as ")
            + QFileInfo(m_store.keptAsidePath()).fileName();
    }
    emit changed();
}

// The feedback waits for the write: a save is called done only once the file holds it.
ShowLibraryStore::WriteReport ShowManagerModel::feedbackOnWrite(const QString& success)
{
    // Captures the model by plain pointer. This relies on the store being a member of the model
    // and dropping reports once it is destroyed.
    return [this, success](const FileWriteResult& written) {
        m_feedbackText = written ? success : QStringLiteral("Could not save: ") + written.error;
        emit changed();
    };
}

void ShowManagerModel::saveAsNewShow()
{
    const QString name = trimmedName();
    if (name.isEmpty()) {
        return;
    }
    SavedShowRecord record;
    record.name = name;
    record.iconSymbol = m_draftIcon;
    record.createdAt = Clock::shared().now();
    // Copied instead of asking the clock twice, so a new show carries two equal dates.
    record.updatedAt = record.createdAt;
    record.items = m_engine.makeShowSnapshot();
    m_store.addShow(record, feedbackOnWrite(QStringLiteral("Saved new show \"%1\".").arg(name)));
    // Comes after addShow(): the id must already be listed for selectedShow() to find it and
    // refill the drafts, which replaces the typed name with the trimmed one.
    setSelectedShowID(record.id);
    emit changed();
}

void ShowManagerModel::updateSelectedShow()
{
    if (!canUpdate()) {
        return;
    }
    // Replaces the show's rows with the current log as well as its name and icon. The store then
    // moves the show to the front, and the selection follows by id.
    m_store.updateShow(*m_selectedShowID, trimmedName(), m_draftIcon, m_engine.makeShowSnapshot(),
        feedbackOnWrite(QStringLiteral("Updated show with the current playout log.")));
    emit changed();
}

void ShowManagerModel::updateSelectedMetadata()
{
    if (!canUpdate()) {
        return;
    }
    // Leaves the saved rows alone, but the show still gets a new updatedAt and moves to the front.
    m_store.updateMetadata(*m_selectedShowID, trimmedName(), m_draftIcon, feedbackOnWrite(QStringLiteral("Saved metadata changes.")));
    emit changed();
}

void ShowManagerModel::loadSelectedShow()
{
    const SavedShowRecord* show = selectedShow();
    if (!show) {
        return;
    }
    // A copy of its own, so the rows stay valid whatever happens to the store's list during the
    // engine call.
    const QList<ShowSnapshotItem> items = show->items;
    m_engine.loadShowSnapshot(items, m_loadMode);
    emit closeRequested();
}

void ShowManagerModel::deleteSelectedShow()
{
    const SavedShowRecord* show = selectedShow();
    if (!show) {
        return;
    }
    // Taken before the deletion, which replaces the list that show points into.
    const QString name = show->name;
    m_store.deleteShow(show->id, feedbackOnWrite(QStringLiteral("Deleted \"%1\".").arg(name)));
    if (m_store.shows().isEmpty()) {
        // With nothing left to select, the draft name and icon stay, so they can still be saved as
        // a new show.
        m_selectedShowID.reset();
    } else {
        selectFirstShow();
    }
    emit changed();
}

} // namespace kestovane
