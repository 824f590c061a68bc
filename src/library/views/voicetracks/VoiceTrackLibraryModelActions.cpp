/*
 * Carries out what the user does with voice tracks and their categories: adding takes to the
 * playout log, editing, recording, recategorising, deleting and dragging. The work itself goes to
 * the manager, the engine and the recorder, and the methods check for whichever of them they need
 * before using it. Editing runs in two halves: a begin or start method stores the item and emits a
 * request for an editor, and a save method later receives the edited copy. Deleting takes, and
 * renaming or deleting a category, end by bringing the selection or the category filter into line
 * with what is left.
 */
#include "library/views/voicetracks/VoiceTrackLibraryModel.h"

#include "audio/AudioSettings.h"
#include "imaging/ImagingNames.h"
#include "microphone/MicrophoneService.h"
#include "platform/views/AlertService.h"
#include "playout/PlayoutDragPayload.h"
#include "playout/PlayoutEngine.h"
#include "recording/VoiceTrackLogRefresh.h"
#include "recording/VoiceTrackManager.h"
#include "recording/VoiceTrackRecorder.h"

#include <QMimeData>
#include <QRandomGenerator>

#include <algorithm>

namespace kestovane {

const QStringList& VoiceTrackLibraryModel::newCategoryColors()
{
    static const QStringList colors{"#A855F7", "#EC4899", "#F97316", "#14B8A6", "#22C55E", "#3B82F6", "#F59E0B", "#EF4444",
        "#06B6D4", "#84CC16"};
    return colors;
}

VoiceTrackCategory VoiceTrackLibraryModel::makeNewCategory()
{
    // The bound is exclusive, so the ten colors give an index from 0 to 9. The palette must not
    // become empty, because at() needs a valid index.
    const QStringList& colors = newCategoryColors();
    VoiceTrackCategory category;
    category.colorHex = colors.at(int(QRandomGenerator::global()->bounded(quint32(colors.size()))));
    category.iconSymbol = QStringLiteral("mic.fill");
    return category;
}

void VoiceTrackLibraryModel::addSelectionToLog()
{
    // With no multiple selection to act on, the single selected track is used instead. If that is
    // missing too, the list stays empty and nothing is added.
    QList<VoiceTrackItem> tracks = selectedTracks();
    if (tracks.isEmpty()) {
        if (const std::optional<VoiceTrackItem> track = selectedTrack()) {
            tracks.append(*track);
        }
    }
    addTracksToLog(tracks);
}

void VoiceTrackLibraryModel::addTracksToLog(const QList<VoiceTrackItem>& tracks)
{
    if (!m_engine || !m_manager) {
        return;
    }
    for (const VoiceTrackItem& track : tracks) {
        // The size is read again on each pass, so the takes land at the end in the order given:
        // with 5 items in the log, the first goes in at 5 and the next at 6.
        m_engine->insertItem(m_manager->makePlayoutItem(track), int(m_engine->items().size()));
    }
}

void VoiceTrackLibraryModel::beginEditingTrack(const VoiceTrackItem& track)
{
    // Stored before the signal, because the view's slot reads the track back from the model when
    // it opens the editor.
    m_editingTrack = track;
    emit trackEditorRequested();
}

void VoiceTrackLibraryModel::saveEditedTrack(const VoiceTrackItem& track)
{
    if (m_manager && m_engine) {
        refreshLogAfterTrackEdit(*m_manager, *m_engine, track);
    }
}

// A take just filed by the recorder: the whole library shows, with the new take alone selected.
void VoiceTrackLibraryModel::takeSaved()
{
    const std::optional<QUuid> id = m_recorder ? m_recorder->lastSavedTrackID() : std::nullopt;
    if (!id) {
        return;
    }
    // The category filter is lifted first, so that the take being selected is not hidden by a
    // filter for some other category.
    setSelectedCategory(std::nullopt);
    selectTrack(*id, false);
}

void VoiceTrackLibraryModel::startNewCategory()
{
    m_editingCategory = makeNewCategory();
    emit categoryEditorRequested();
}

void VoiceTrackLibraryModel::beginEditCategory(const VoiceTrackCategory& category)
{
    m_editingCategory = category;
    emit categoryEditorRequested();
}

VoiceTrackLibraryModel::SaveResult VoiceTrackLibraryModel::saveCategory(const VoiceTrackCategory& category)
{
    // Kept even when the checks below refuse the save.
    m_editingCategory = category;
    const QString name = trimmedName(category.name);
    if (!m_manager || name.isEmpty()) {
        return SaveResult::blankName;
    }
    const QList<VoiceTrackCategory>& stored = m_manager->categories();
    // Lookups by name find only the first of two matching names, so a second one is refused.
    for (const VoiceTrackCategory& other : stored) {
        // Comparing ids lets a category keep its own name when just its color or icon changes.
        if (other.id != category.id && namesMatch(other.name, name)) {
            return SaveResult::nameTaken;
        }
    }
    const auto existing = std::find_if(stored.cbegin(), stored.cend(),
        [&category](const VoiceTrackCategory& held) { return held.id == category.id; });
    if (existing == stored.cend()) {
        m_manager->addCategory(category.name, category.colorHex, category.iconSymbol);
        return SaveResult::saved;
    }
    // Copied before the update, because existing points at the stored entry. The old name then
    // tells whether the filter was on this category and has to follow the rename.
    const QString oldName = existing->name;
    m_manager->updateCategory(category);
    if (selectedCategory() == oldName) {
        setSelectedCategory(name);
    }
    return SaveResult::saved;
}

void VoiceTrackLibraryModel::deleteCategory(const QString& name)
{
    if (!m_manager) {
        return;
    }
    m_manager->deleteCategory(name);
    if (selectedCategory() == name) {
        setSelectedCategory(std::nullopt);
    }
}

void VoiceTrackLibraryModel::setRecordTitle(const QString& title)
{
    if (title == m_recordTitle) {
        return;
    }
    m_recordTitle = title;
    emit recordTitleChanged();
}

bool VoiceTrackLibraryModel::isRecording() const
{
    return m_recorder && m_recorder->isRecording();
}

bool VoiceTrackLibraryModel::isFinalizing() const
{
    return m_recorder && m_recorder->isFinalizing();
}

bool VoiceTrackLibraryModel::canToggleRecording() const
{
    if (!m_recorder) {
        return false;
    }
    // A running take can be stopped whatever has happened to the input setting or the microphone
    // permission since it began. The conditions below govern starting only.
    if (m_recorder->isRecording()) {
        return true;
    }
    return m_audioSettings && m_audioSettings->inputEnabled() && m_microphone
        && m_microphone->permissionState() == MicrophoneService::PermissionState::authorized && !m_recorder->isFinalizing();
}

void VoiceTrackLibraryModel::toggleRecording()
{
    if (!canToggleRecording()) {
        return;
    }
    if (m_recorder->isRecording()) {
        // Copied first, because the next call empties m_recordTitle. Clearing it also leaves the
        // title field blank for the next take.
        const QString title = m_recordTitle;
        setRecordTitle(QString());
        m_recorder->stopRecording(title);
        return;
    }
    m_recorder->startRecording();
}

QList<VoiceTrackItem> VoiceTrackLibraryModel::actionTargets(const VoiceTrackItem& track) const
{
    // An action on a row inside a multiple selection covers the whole selection; elsewhere it
    // covers that row alone. With A and B selected, acting on A yields both, while acting on C
    // yields just C.
    if (m_selectedIDs.contains(track.id) && m_selectedIDs.size() >= 2) {
        return selectedTracks();
    }
    return {track};
}

void VoiceTrackLibraryModel::assignCategory(const std::optional<QString>& name, const QList<VoiceTrackItem>& tracks)
{
    if (m_manager && !tracks.isEmpty()) {
        m_manager->setCategory(name, tracks);
    }
}

void VoiceTrackLibraryModel::removeTracks(const QList<VoiceTrackItem>& tracks)
{
    if (!m_manager || tracks.isEmpty()) {
        return;
    }
    m_manager->deleteTracks(tracks);
    reconcileSelection();
}

void VoiceTrackLibraryModel::deleteTracks(const QList<VoiceTrackItem>& tracks)
{
    if (!m_manager) {
        return;
    }
    // Takes that are not queued are deleted at once, and queued ones wait for the answer. Given
    // three takes with one in the log, two go immediately and the question names the third.
    // Without an engine, every take counts as free.
    QList<VoiceTrackItem> free;
    QList<VoiceTrackItem> inLog;
    for (const VoiceTrackItem& track : tracks) {
        (m_engine && !queuedLogRows(*m_engine, *m_manager, track).isEmpty() ? inLog : free).append(track);
    }
    removeTracks(free);
    if (inLog.isEmpty()) {
        return;
    }
    const QString text = inLog.size() == 1
        ? QStringLiteral("\u201C%1\u201D is in the playout log. Delete it and remove it from the log?").arg(inLog.first().title)
        : QStringLiteral("%1 voice tracks are in the playout log. Delete them and remove them from the log?").arg(inLog.size());
    AlertRequest request{QStringLiteral("Voice track in use"), text, {QStringLiteral("Delete"), QStringLiteral("Cancel")},
        AlertStyle::warning};
    // The answer may arrive after the model is gone, so the callback holds a guarded pointer and
    // its own copy of the list. Answer 0 is the first button, Delete.
    QPointer<VoiceTrackLibraryModel> self(this);
    AlertService::shared().present(request, hostWindow(), [self, inLog](int answer) {
        if (!self || answer != 0 || !self->m_manager) {
            return;
        }
        // Look again: the log may have moved on while the question was shown.
        if (self->m_engine) {
            // Rows are gathered into one set and removed in a single call, so removing one take's
            // rows cannot shift the indexes found for another.
            QSet<int> rows;
            for (const VoiceTrackItem& track : inLog) {
                rows.unite(queuedLogRows(*self->m_engine, *self->m_manager, track));
            }
            self->m_engine->removeItems(rows);
        }
        self->removeTracks(inLog);
    });
}

std::unique_ptr<QMimeData> VoiceTrackLibraryModel::makeDragMimeData(const VoiceTrackItem& track)
{
    // Dragging reduces the selection to this track, and the payload carries it alone.
    selectTrack(track.id, false);
    if (!m_manager) {
        return std::make_unique<QMimeData>();
    }
    // The namespace must be spelled out, since this method's own name hides the free function.
    return kestovane::makeDragMimeData(makeDragPayload(m_manager->makePlayoutItem(track)).toJson());
}

} // namespace kestovane
