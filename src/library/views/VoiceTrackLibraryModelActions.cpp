/*
 * Carries out the voice-track library's commands: adding takes to the log, opening the editors,
 * and saving or deleting categories. An editor opens in two steps: the record is put in
 * m_editingTrack or m_editingCategory, then a signal asks for the sheet. The selected category is
 * held by name, so renaming or deleting a category also moves the selection.
 */
#include "library/views/VoiceTrackLibraryModel.h"

#include "imaging/ImagingNames.h"
#include "playout/PlayoutEngine.h"
#include "recording/VoiceTrackLogRefresh.h"
#include "recording/VoiceTrackManager.h"
#include "recording/VoiceTrackRecorder.h"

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
    const QStringList& colors = newCategoryColors();
    VoiceTrackCategory category;
    // The upper bound is exclusive, so ten colours give an index from 0 to 9. The name stays
    // empty, which the editor sheet titles as a new category.
    category.colorHex = colors.at(int(QRandomGenerator::global()->bounded(quint32(colors.size()))));
    category.iconSymbol = QStringLiteral("mic.fill");
    return category;
}

// A multiple selection takes precedence, and the single selected track is used only when that is
// empty. With neither, the list is empty and nothing is added.
void VoiceTrackLibraryModel::addSelectionToLog()
{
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
        // The end index is read again for each track, so the takes keep their order: in a log of 5
        // items, three takes go to 5, 6 and 7.
        m_engine->insertItem(m_manager->makePlayoutItem(track), int(m_engine->items().size()));
    }
}

void VoiceTrackLibraryModel::beginEditingTrack(const VoiceTrackItem& track)
{
    // Stored before the signal, because a directly connected slot runs inside the emit and may
    // read it.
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
    // No recorder and no saved take are treated alike: the selection stays as it is.
    const std::optional<QUuid> id = m_recorder ? m_recorder->lastSavedTrackID() : std::nullopt;
    if (!id) {
        return;
    }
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
    // Kept before the checks, so a refused save leaves the typed record as the one being edited.
    m_editingCategory = category;
    const QString name = trimmedName(category.name);
    if (!m_manager || name.isEmpty()) {
        return SaveResult::blankName;
    }
    const QList<VoiceTrackCategory>& stored = m_manager->categories();
    // Lookups by name find only the first of two matching names, so a second one is refused.
    for (const VoiceTrackCategory& other : stored) {
        // The category's own id is passed over, so it can be saved again under its present name.
        if (other.id != category.id && namesMatch(other.name, name)) {
            return SaveResult::nameTaken;
        }
    }
    // The id, not the name, decides between adding and updating, so a renamed category is still
    // found.
    const auto existing = std::find_if(stored.cbegin(), stored.cend(),
        [&category](const VoiceTrackCategory& held) { return held.id == category.id; });
    if (existing == stored.cend()) {
        m_manager->addCategory(category.name, category.colorHex, category.iconSymbol);
        return SaveResult::saved;
    }
    // Copied before the update, which may change the entry the iterator points to. If "News" is
    // selected and becomes "Bulletins", the selection follows to the trimmed new name.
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
    // The selection would otherwise name a category that has been deleted, so it falls back to all
    // tracks.
    if (selectedCategory() == name) {
        setSelectedCategory(std::nullopt);
    }
}

} // namespace kestovane
