/*
 * Carries out the library page's actions and computes what its buttons, captions and progress
 * titles show. The static functions derive those states from plain snapshots of the two managers.
 * A folder action changes the store, refreshes the window model's lists, posts the notification
 * and then scans; that order matters because the scans take their folders from the window model.
 * The work itself runs in the hooks, and an unset hook is skipped. Now-playing and recording
 * choices are kept as a bookmark with a separate path text for display.
 */
#include "settings/LibrariesPageModel.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/SettingsPreferenceKeys.h"
#include "settings/SettingsWindowModel.h"

namespace kestovane {

namespace {

void run(const std::function<void()>& hook)
{
    if (hook) {
        hook();
    }
}

void runWith(const std::function<void(const QList<QUrl>&)>& hook, const QList<QUrl>& folders)
{
    if (hook) {
        hook(folders);
    }
}

const QString kNowPlayingFileBookmark = QStringLiteral("nowPlayingFileBookmark");
const QString kRecordingFolderBookmark = QStringLiteral("recordingFolderBookmark");

// A missing key and empty data both count as no choice; the clear functions below store empty
// data.
bool holdsData(const QString& key)
{
    return !UserDefaults::standard().dataForKey(key).value_or(QByteArray()).isEmpty();
}

// Compares the path text alone: "/music" and "/music/" count as different folders.
bool listsPath(const QList<QUrl>& folders, const QUrl& folder)
{
    for (const QUrl& listed : folders) {
        if (listed.path() == folder.path()) {
            return true;
        }
    }
    return false;
}

} // namespace

// The window model is held by reference and must outlive this object.
LibrariesPageModel::LibrariesPageModel(SettingsWindowModel& window, LibrariesPageHooks hooks, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_hooks(std::move(hooks))
{
}

LibraryActivity LibrariesPageModel::musicActivity(const MusicLibraryManager& library)
{
    return LibraryActivity{library.isImporting(), library.isScanning(), static_cast<qint64>(library.songs().size()),
        library.importProgress(), library.importCurrentTitle(), library.importCurrent(), library.importTotal()};
}

// Imaging has no scanning state here, so isScanning is false.
LibraryActivity LibrariesPageModel::imagingActivity(const ImagingManager& imaging)
{
    return LibraryActivity{imaging.isImporting(), false, static_cast<qint64>(imaging.items().size()),
        imaging.importProgress(), imaging.importCurrentTitle(), imaging.importCurrent(), imaging.importTotal()};
}

// A scan blocks the two scan actions, an import blocks all four. During a scan with 120 songs and
// no import, the title is "Scanning for new songs...", re-import and clear stay enabled, and the
// caption still reads "120 songs loaded".
LibraryActionStates LibrariesPageModel::musicActions(const LibraryActivity& music)
{
    LibraryActionStates states;
    const bool busy = music.isImporting || music.isScanning;
    states.scanForNew = !busy;
    states.rescan = !busy;
    states.reimportAll = !music.isImporting;
    states.clearAll = !music.isImporting;
    if (busy) {
        // Scanning is asked first, so its title wins when both flags are set.
        states.progressTitle = music.isScanning ? QStringLiteral("Scanning for new songs...")
                                                : QStringLiteral("Importing library...");
    }
    if (!music.isImporting) {
        states.countCaption = QStringLiteral("%1 songs loaded").arg(music.itemCount);
    }
    return states;
}

// clearAll is not set here and keeps its default; either the progress title or the count caption
// is filled.
LibraryActionStates LibrariesPageModel::imagingActions(const LibraryActivity& imaging)
{
    LibraryActionStates states;
    states.scanForNew = !imaging.isImporting;
    states.rescan = !imaging.isImporting;
    states.reimportAll = !imaging.isImporting;
    if (imaging.isImporting) {
        states.progressTitle = QStringLiteral("Importing imaging...");
    } else {
        states.countCaption = QStringLiteral("%1 items loaded").arg(imaging.itemCount);
    }
    return states;
}

// Zero songs never count as complete: 0 of 0 gives "not complete" and a disabled button. With 500
// of 500 the row is complete, yet a new scan can still be started unless an import or silence trim
// is running.
SilenceScanRow LibrariesPageModel::silenceScanRow(const LibraryActivity& music, const LibraryMaintenanceCounts& counts,
    bool silenceTrimRunning)
{
    SilenceScanRow row;
    row.complete = counts.songCount > 0 && counts.silenceScannedSongCount >= counts.songCount;
    row.title = row.complete ? QStringLiteral("Silence scan complete") : QStringLiteral("Silence scan not complete");
    row.countText = QStringLiteral("%1 of %2 tracks scanned").arg(counts.silenceScannedSongCount).arg(counts.songCount);
    row.scanNowEnabled = !music.isImporting && counts.songCount > 0 && !silenceTrimRunning;
    return row;
}

void LibrariesPageModel::openScansAndRun(LibraryMaintenanceScanKind kind)
{
    m_window.selectSection(SettingsSection::scanning);
    if (m_hooks.runLibraryMaintenanceScans) {
        m_hooks.runLibraryMaintenanceScans({kind});
    }
}

void LibrariesPageModel::openSeguePointSetup() { run(m_hooks.showSeguePointSetup); }

// When the store refuses the folder, nothing is refreshed, posted or scanned.
void LibrariesPageModel::addMusicFolder(const QUrl& folder)
{
    if (!m_musicStore.add(folder)) {
        return;
    }
    m_window.refreshMusicFolders();
    postFoldersDidChange();
    rescanMusicLibrary();
}

// With the last folder gone, rescanMusicLibrary clears the library instead of scanning.
void LibrariesPageModel::removeMusicFolder(const QUrl& folder)
{
    m_musicStore.remove(folder);
    m_window.refreshMusicFolders();
    postFoldersDidChange();
    rescanMusicLibrary();
}

// Unlike music, no scan starts here: offerImagingFolderCategories decides whether to ask about
// categories first or finish the change at once.
void LibrariesPageModel::addImagingFolder(const QUrl& folder)
{
    if (!m_imagingStore.add(folder)) {
        return;
    }
    m_window.refreshImagingFolders();
    postFoldersDidChange();
    offerImagingFolderCategories(folder);
}

void LibrariesPageModel::removeImagingFolder(const QUrl& folder)
{
    m_imagingStore.remove(folder);
    m_window.refreshImagingFolders();
    postFoldersDidChange();
    m_window.finishImagingFolderChange();
}

// With no folders this does nothing, where rescanMusicLibrary would clear the library.
void LibrariesPageModel::scanForNewSongs()
{
    if (!m_window.musicFolderURLs().isEmpty()) {
        runWith(m_hooks.scanForNewSongs, m_window.musicFolderURLs());
    }
}

void LibrariesPageModel::rescanMusicLibrary()
{
    if (m_window.musicFolderURLs().isEmpty()) {
        run(m_hooks.clearMusicLibrary);
    } else {
        runWith(m_hooks.scanMusicFolders, m_window.musicFolderURLs());
    }
}

void LibrariesPageModel::rebuildMusicLibrary() { run(m_hooks.rebuildMusicLibrary); }

void LibrariesPageModel::clearMusicLibrary() { run(m_hooks.clearMusicLibrary); }

void LibrariesPageModel::scanForNewImaging()
{
    if (!m_window.imagingFolderURLs().isEmpty()) {
        runWith(m_hooks.scanForNewImaging, m_window.imagingFolderURLs());
    }
}

void LibrariesPageModel::rescanImagingLibrary() { m_window.finishImagingFolderChange(); }

void LibrariesPageModel::rebuildImagingLibrary() { run(m_hooks.rebuildImagingLibrary); }

void LibrariesPageModel::offerImagingFolderCategories(const QUrl& folder)
{
    if (!m_hooks.folderCategorySuggestions) {
        m_window.finishImagingFolderChange();
        return;
    }
    // The answer comes later: it is dropped when the page has gone by then.
    QPointer<LibrariesPageModel> self(this);
    // The folder is captured by value, since the answer may come after this call has returned.
    m_hooks.folderCategorySuggestions(folder, [self, folder](QList<ImagingFolderCategorySuggestion> suggestions) {
        if (self) {
            self->receiveCategoryAnswer(folder, suggestions);
        }
    });
}

void LibrariesPageModel::receiveCategoryAnswer(const QUrl& folder, const QList<ImagingFolderCategorySuggestion>& suggestions)
{
    // A folder removed while it was inspected gets no sheet and no rules; its removal already
    // rescanned what is left.
    if (!listsPath(m_window.imagingFolderURLs(), folder)) {
        return;
    }
    if (suggestions.isEmpty()) {
        m_window.finishImagingFolderChange();
        return;
    }
    // finishImagingFolderChange is not called on this path; the window model takes over with the
    // suggestions.
    m_window.offerImagingCategories(folder, suggestions);
}

// The path and bookmark are stored before the hook runs, so a hook that reads them finds the new
// file. Without a bookmark the path is still stored with empty data, and hasNowPlayingFile then
// answers false.
void LibrariesPageModel::setNowPlayingFile(const QUrl& file)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(SettingsPreferenceKeys::kNowPlayingFilePathDisplay, file.path());
    const std::optional<QByteArray> bookmark = Bookmarks::create(file);
    defaults.setData(kNowPlayingFileBookmark, bookmark.value_or(QByteArray()));
    run(m_hooks.writeNowPlayingFile);
    if (!bookmark) {
        printDiagnosticLine(QStringLiteral("Failed to save now playing bookmark: %1 is not a local file").arg(file.toDisplayString()));
    }
    m_window.refreshFileDisplayPaths();
}

// Empty data marks the choice as cleared for hasNowPlayingFile; the write hook is not run.
void LibrariesPageModel::clearNowPlayingFile()
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setData(kNowPlayingFileBookmark, QByteArray());
    defaults.removeObject(SettingsPreferenceKeys::kNowPlayingFilePathDisplay);
    m_window.refreshFileDisplayPaths();
}

bool LibrariesPageModel::hasNowPlayingFile() const { return holdsData(kNowPlayingFileBookmark); }

// The bookmark is made first: when that fails, the earlier folder and its path text stay as they
// were.
void LibrariesPageModel::setRecordingFolder(const QUrl& folder)
{
    const std::optional<QByteArray> bookmark = Bookmarks::create(folder);
    if (!bookmark) {
        printDiagnosticLine(QStringLiteral("Failed to save recording folder bookmark: %1 is not a local folder").arg(folder.toDisplayString()));
        return;
    }
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setData(kRecordingFolderBookmark, *bookmark);
    defaults.setString(SettingsPreferenceKeys::kRecordingFolderPathDisplay, folder.path());
    m_window.refreshFileDisplayPaths();
}

void LibrariesPageModel::clearRecordingFolder()
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setData(kRecordingFolderBookmark, QByteArray());
    defaults.removeObject(SettingsPreferenceKeys::kRecordingFolderPathDisplay);
    m_window.refreshFileDisplayPaths();
}

bool LibrariesPageModel::hasRecordingFolder() const { return holdsData(kRecordingFolderBookmark); }

// Callers post after the window model's refresh, so listeners that read its folder lists find the
// new ones.
void LibrariesPageModel::postFoldersDidChange()
{
    NotificationCenter::defaultCenter().post(NotificationName::libraryFoldersDidChange);
}

} // namespace kestovane
