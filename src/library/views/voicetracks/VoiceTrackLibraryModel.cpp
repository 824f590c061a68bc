/*
 * Keeps the Voice Tracks tab's visible takes, selection and preview in step with the library.
 * Changes in the manager run refreshFilteredTracks(), which rebuilds the list, the id list and the
 * id-to-row index together; range selection, stepping and reconciling all rely on that index.
 * Selection changes go through setSelection(), which also starts playback in preview mode. The
 * services may be absent, so code that uses one tests it first.
 */
#include "library/views/voicetracks/VoiceTrackLibraryModel.h"

#include "audio/AudioSettings.h"
#include "imaging/ImagingNames.h"
#include "microphone/MicrophoneService.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/WindowRouting.h"
#include "platform/views/NamedColor.h"
#include "playout/DurationText.h"
#include "playout/PlayoutEngine.h"
#include "recording/VoiceTrackManager.h"
#include "recording/VoiceTrackRecorder.h"

#include <algorithm>

namespace kestovane {

VoiceTrackLibraryModel::VoiceTrackLibraryModel(Services services, std::optional<QString>* selectedCategory, QObject* parent)
    : LibraryTabState(selectedCategory, parent)
    , m_manager(services.manager)
    , m_recorder(services.recorder)
    , m_microphone(services.microphone)
    , m_audioSettings(services.audioSettings)
    , m_engine(services.engine)
    , m_preview(std::move(services.preview))
    , m_editingCategory(makeNewCategory())
{
    observeServices();
    // The observers report later changes only, so the list is filled once here.
    refreshFilteredTracks();
}

// Like the other service getters, gives null when no service was passed or once it has been
// destroyed, because the member is a QPointer.
VoiceTrackManager* VoiceTrackLibraryModel::manager() const
{
    return m_manager;
}

VoiceTrackRecorder* VoiceTrackLibraryModel::recorder() const
{
    return m_recorder;
}

MicrophoneService* VoiceTrackLibraryModel::microphone() const
{
    return m_microphone;
}

AudioSettings* VoiceTrackLibraryModel::audioSettings() const
{
    return m_audioSettings;
}

PlayoutEngine* VoiceTrackLibraryModel::engine() const
{
    return m_engine;
}

void VoiceTrackLibraryModel::observeServices()
{
    if (m_manager) {
        for (auto signal : {&VoiceTrackManager::itemsChanged, &VoiceTrackManager::categoriesChanged}) {
            connect(m_manager, signal, this, [this] {
                // The list is refreshed before libraryChanged goes out, so its listeners read rows
                // that match the library.
                refreshFilteredTracks();
                emit libraryChanged();
            });
        }
    }
    if (m_recorder) {
        connect(m_recorder, &VoiceTrackRecorder::lastSavedTrackIDChanged, this, &VoiceTrackLibraryModel::takeSaved);
        for (auto signal : {&VoiceTrackRecorder::isRecordingChanged, &VoiceTrackRecorder::isFinalizingChanged,
                 &VoiceTrackRecorder::recordingDurationChanged, &VoiceTrackRecorder::statusTextChanged}) {
            connect(m_recorder, signal, this, &VoiceTrackLibraryModel::recorderStateChanged);
        }
    }
    if (m_audioSettings) {
        connect(m_audioSettings, &AudioSettings::inputEnabledChanged, this, &VoiceTrackLibraryModel::recorderStateChanged);
    }
    if (m_microphone) {
        connect(m_microphone, &MicrophoneService::permissionStateChanged, this, &VoiceTrackLibraryModel::recorderStateChanged);
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.observe(NotificationName::previewShortcutRequested, this, [this](const Notification& note) {
        // The shortcut is a broadcast, so it is tested against this tab's window and the search
        // field's focus before it acts.
        if (passesStrictWindowTest(note.object(), hostWindow(), isSearchFocused())) {
            togglePreview();
        }
    });
    center.observe(NotificationName::libraryDidBecomeActive, this, [this](const Notification&) { setKeyboardActive(true); });
    center.observe(NotificationName::playoutLogDidBecomeActive, this, [this](const Notification&) { setKeyboardActive(false); });
}

int VoiceTrackLibraryModel::uncategorizedCount() const
{
    if (!m_manager) {
        return 0;
    }
    const QList<VoiceTrackItem>& items = m_manager->items();
    // Counts takes that store no category name at all, rather than comparing display labels.
    return int(std::count_if(items.cbegin(), items.cend(), [](const VoiceTrackItem& item) { return !item.categoryName; }));
}

int VoiceTrackLibraryModel::categoryCount(const QString& name) const
{
    if (!m_manager) {
        return 0;
    }
    const QList<VoiceTrackItem>& items = m_manager->items();
    return int(std::count_if(items.cbegin(), items.cend(),
        [&name](const VoiceTrackItem& item) { return item.categoryName && namesMatch(*item.categoryName, name); }));
}

QColor VoiceTrackLibraryModel::categoryColor(const VoiceTrackCategory& category) const
{
    return colorFromHex(category.colorHex).value_or(namedColor(NamedColor::purple));
}

QColor VoiceTrackLibraryModel::trackColor(const VoiceTrackItem& track) const
{
    // Looks the category up by the take's display label; a label the manager knows no category for
    // gives purple.
    const std::optional<VoiceTrackCategory> category = m_manager ? m_manager->category(track.categoryDisplayName()) : std::nullopt;
    return category ? categoryColor(*category) : namedColor(NamedColor::purple);
}

QColor VoiceTrackLibraryModel::selectedCategoryColor() const
{
    const std::optional<QString>& name = selectedCategory();
    // "Uncategorized" is a label for takes without a category, so it is not looked up as one.
    if (!name || *name == uncategorizedName() || !m_manager) {
        return namedColor(NamedColor::purple);
    }
    const std::optional<VoiceTrackCategory> category = m_manager->category(*name);
    return category ? categoryColor(*category) : namedColor(NamedColor::purple);
}

QString VoiceTrackLibraryModel::headerSymbol() const
{
    const std::optional<QString>& name = selectedCategory();
    if (name && *name != uncategorizedName() && m_manager) {
        if (const std::optional<VoiceTrackCategory> category = m_manager->category(*name)) {
            return category->iconSymbol;
        }
    }
    return QStringLiteral("mic.fill");
}

QString VoiceTrackLibraryModel::headerTitle() const
{
    return selectedCategory().value_or(QStringLiteral("All Voice Tracks"));
}

void VoiceTrackLibraryModel::refreshFilteredTracks()
{
    QList<VoiceTrackItem> tracks = m_manager ? m_manager->tracksInCategory(selectedCategory()) : QList<VoiceTrackItem>();
    const QString query = searchText().trimmed();
    if (!query.isEmpty()) {
        // A take stays when either its title or its category label contains the query. Typing "
        // news " searches for "news" and keeps a take titled "Evening News".
        tracks.removeIf([&query](const VoiceTrackItem& track) {
            return !track.title.contains(query, Qt::CaseInsensitive)
                && !track.categoryDisplayName().contains(query, Qt::CaseInsensitive);
        });
    }
    m_filteredTracks = std::move(tracks);
    m_filteredTrackIDs.clear();
    m_filteredIndex.clear();
    for (const VoiceTrackItem& track : std::as_const(m_filteredTracks)) {
        // The list size before the append is the row the take is about to get: 0 for the first, 1
        // for the second.
        m_filteredIndex.insert(track.id, int(m_filteredTrackIDs.size()));
        m_filteredTrackIDs.append(track.id);
    }
    emit filteredTracksChanged();
}

std::optional<VoiceTrackItem> VoiceTrackLibraryModel::libraryTrack(const QUuid& id) const
{
    if (!m_manager) {
        return std::nullopt;
    }
    const QList<VoiceTrackItem>& items = m_manager->items();
    const auto found = std::find_if(items.cbegin(), items.cend(), [&id](const VoiceTrackItem& item) { return item.id == id; });
    return found == items.cend() ? std::nullopt : std::optional<VoiceTrackItem>(*found);
}

std::optional<VoiceTrackItem> VoiceTrackLibraryModel::selectedTrack() const
{
    return m_selectedID ? libraryTrack(*m_selectedID) : std::nullopt;
}

QList<VoiceTrackItem> VoiceTrackLibraryModel::selectedTracks() const
{
    // Works on a copy, so falling back to the focused take does not alter the stored selection.
    // Walking the visible takes gives list order and drops selected takes the filter hides.
    QSet<QUuid> wanted = m_selectedIDs;
    if (wanted.isEmpty() && m_selectedID) {
        wanted.insert(*m_selectedID);
    }
    QList<VoiceTrackItem> tracks;
    for (const VoiceTrackItem& track : m_filteredTracks) {
        if (wanted.contains(track.id)) {
            tracks.append(track);
        }
    }
    return tracks;
}

QString VoiceTrackLibraryModel::trackSummary(const VoiceTrackItem& track)
{
    return track.categoryDisplayName() + QStringLiteral(" / ") + formatPlaybackTime(track.trimmedLengthSeconds());
}

// Stores the focused take, the selected set and the range anchor together, so one selectionChanged
// covers them all. An identical selection returns early, which avoids both a needless signal and a
// restart of the preview.
void VoiceTrackLibraryModel::setSelection(std::optional<QUuid> current, QSet<QUuid> ids, std::optional<QUuid> anchor)
{
    const bool currentChanged = current != m_selectedID;
    if (!currentChanged && ids == m_selectedIDs && anchor == m_selectionAnchorID) {
        return;
    }
    m_selectedID = current;
    m_selectedIDs = std::move(ids);
    m_selectionAnchorID = anchor;
    emit selectionChanged();
    // In preview mode a newly focused take plays at once; a focus that goes away leaves the sound.
    if (currentChanged && m_isPreviewMode && m_selectedID) {
        // A focused take that has left the library is not found here, so nothing is played for it.
        if (const std::optional<VoiceTrackItem> track = libraryTrack(*m_selectedID)) {
            previewTrack(*track);
        }
    }
}

// Selects one take, or the range between the anchor and the take. The anchor stays put while a
// range is extended, so the next extension starts from the same row: with the anchor at row 2,
// extending to row 5 selects 2 to 5, and then extending to row 1 selects 1 to 2.
void VoiceTrackLibraryModel::selectTrack(const QUuid& id, bool extendRange)
{
    setSearchFocused(false);
    activateKeyboard();
    if (extendRange && m_selectionAnchorID) {
        const int anchor = filteredIndex(*m_selectionAnchorID);
        const int target = filteredIndex(id);
        // filteredIndex() gives -1 for a hidden take; if either end is hidden, the take is
        // selected alone and becomes the new anchor.
        if (anchor >= 0 && target >= 0) {
            QSet<QUuid> range;
            for (int i = std::min(anchor, target); i <= std::max(anchor, target); ++i) {
                range.insert(m_filteredTrackIDs.at(i));
            }
            setSelection(id, std::move(range), m_selectionAnchorID);
            return;
        }
    }
    setSelection(id, {id}, id);
}

void VoiceTrackLibraryModel::moveSelection(int step)
{
    if (m_filteredTrackIDs.isEmpty()) {
        return;
    }
    const int last = int(m_filteredTrackIDs.size()) - 1;
    // Used when no visible take is focused: a step down begins at the first row, a step up at the
    // last.
    int target = step < 1 ? last : 0;
    if (m_selectedID) {
        if (const int position = filteredIndex(*m_selectedID); position >= 0) {
            // Clamped, so stepping stops at the ends instead of wrapping: with 10 rows, row 8 and
            // a step of 5 give 13, cut to 9.
            target = std::clamp(position + step, 0, last);
        }
    }
    selectTrack(m_filteredTrackIDs.at(target), false);
}

// Drops hidden takes from the selection and moves a hidden focus to the first visible take, or to
// none when the list is empty. It relies on m_filteredIndex, so it must run after the list is
// refreshed. Since it ends in setSelection(), a focus moved here plays at once in preview mode.
void VoiceTrackLibraryModel::reconcileSelection()
{
    QSet<QUuid> ids;
    for (const QUuid& id : std::as_const(m_selectedIDs)) {
        if (m_filteredIndex.contains(id)) {
            ids.insert(id);
        }
    }
    std::optional<QUuid> current = m_selectedID;
    if (current && !m_filteredIndex.contains(*current)) {
        current = m_filteredTrackIDs.isEmpty() ? std::nullopt : std::optional<QUuid>(m_filteredTrackIDs.first());
    }
    // Keeps a focused take from being left with an empty selected set.
    if (current && ids.isEmpty()) {
        ids.insert(*current);
    }
    // The anchor is passed on even if it is now hidden; selectTrack() checks its row before using
    // it.
    setSelection(current, std::move(ids), m_selectionAnchorID);
}

void VoiceTrackLibraryModel::clearSelection()
{
    setSelection(std::nullopt, {}, std::nullopt);
}

void VoiceTrackLibraryModel::updateHoveredTrack(const QUuid& id, bool isHovering)
{
    const std::optional<QUuid> hovered = isHovering ? std::optional<QUuid>(id) : std::nullopt;
    if (hovered == m_hoveredID) {
        return;
    }
    m_hoveredID = hovered;
    emit hoveredTrackChanged();
}

void VoiceTrackLibraryModel::setPreviewMode(bool on)
{
    if (on == m_isPreviewMode) {
        return;
    }
    m_isPreviewMode = on;
    emit previewModeChanged();
}

void VoiceTrackLibraryModel::previewTrack(const VoiceTrackItem& track)
{
    // The file path comes from the manager, so without one, or without a play callback, nothing
    // happens.
    if (m_preview.play && m_manager) {
        m_preview.play(QUrl::fromLocalFile(m_manager->storedFilePath(track)), 0.0, std::nullopt);
    }
}

void VoiceTrackLibraryModel::togglePreview()
{
    if (m_isPreviewMode) {
        if (m_preview.stop) {
            m_preview.stop();
        }
        setPreviewMode(false);
        return;
    }
    // With no focused take in the library, preview mode stays off.
    const std::optional<VoiceTrackItem> track = selectedTrack();
    if (!track) {
        return;
    }
    // Played explicitly, because setPreviewMode() only flips the flag and setSelection() plays
    // only when the focus changes.
    previewTrack(*track);
    setPreviewMode(true);
}

void VoiceTrackLibraryModel::viewDidDisappear()
{
    // Stops without looking at the mode, since previewTrack() can start a sound while preview mode
    // is off.
    if (m_preview.stop) {
        m_preview.stop();
    }
    setPreviewMode(false);
}

} // namespace kestovane
