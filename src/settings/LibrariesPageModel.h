#pragma once

#include "imaging/ImagingFolderCategorySuggestion.h"
#include "platform/foundation/LibraryFolderStore.h"
#include "maintenance/LibraryMaintenanceCounts.h"
#include "maintenance/LibraryMaintenanceScanKind.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestovane {

class ImagingManager;
class MusicLibraryManager;
class SettingsWindowModel;

// What the Libraries page asks of the two library managers. Each hook may be empty.
struct LibrariesPageHooks {
    std::function<void(const QList<QUrl>& folders)> scanMusicFolders; // a full import
    std::function<void(const QList<QUrl>& folders)> scanForNewSongs;
    std::function<void()> rebuildMusicLibrary;
    std::function<void()> clearMusicLibrary;
    std::function<void(const QList<QUrl>& folders)> scanForNewImaging;
    std::function<void()> rebuildImagingLibrary;
    // Inspects `folder` off the main thread and answers later, on the main thread, with the
    // audio sub-folders and their proposed categories.
    std::function<void(const QUrl& folder, std::function<void(QList<ImagingFolderCategorySuggestion>)> answer)>
        folderCategorySuggestions;
    // The engine writes the song on air to the chosen file (or nothing while the export is off).
    std::function<void()> writeNowPlayingFile;
    // The Scans page's run of these kinds, and the segue point editor.
    std::function<void(const QList<LibraryMaintenanceScanKind>& kinds)> runLibraryMaintenanceScans;
    std::function<void()> showSeguePointSetup;
};

// The Music card's last row: how far the silence scan has come.
struct SilenceScanRow {
    bool complete = false;
    QString title;
    QString countText;
    bool scanNowEnabled = false;
};

// A library manager's flags and size, as the page shows them.
struct LibraryActivity {
    bool isImporting = false;
    bool isScanning = false;
    qint64 itemCount = 0;
    double importProgress = 0.0;
    QString importCurrentTitle;
    qint64 importCurrent = 0;
    qint64 importTotal = 0;
};

// Which of a card's action buttons are enabled, its progress title and its count caption.
struct LibraryActionStates {
    bool scanForNew = false;
    bool rescan = false;
    bool reimportAll = false;
    bool clearAll = false; // music only
    // Shown only while a progress block is up.
    std::optional<QString> progressTitle;
    // Shown only while the manager is not importing.
    std::optional<QString> countCaption;
};

// The Libraries page's decisions: adding and removing music and imaging folders, the action
// buttons, and the imaging category offer. Folder lists and display texts live in the window's
// model; this keeps the folder store writes, the notification and the scans that follow.
//
// Main thread only.
class LibrariesPageModel : public QObject {
    Q_OBJECT
public:
    LibrariesPageModel(SettingsWindowModel& window, LibrariesPageHooks hooks, QObject* parent = nullptr);

    // What the page shows of each manager now.
    static LibraryActivity musicActivity(const MusicLibraryManager& library);
    static LibraryActivity imagingActivity(const ImagingManager& imaging);
    static LibraryActionStates musicActions(const LibraryActivity& music);
    static LibraryActionStates imagingActions(const LibraryActivity& imaging);
    // From the maintenance counts (kept per library change, never walked per repaint).
    static SilenceScanRow silenceScanRow(const LibraryActivity& music, const LibraryMaintenanceCounts& counts,
        bool silenceTrimRunning);

    // "Scan Now" and "Scan Automatically": the Scans page, running that one kind.
    void openScansAndRun(LibraryMaintenanceScanKind kind);
    // "Open Setup": the segue point editor over this page.
    void openSeguePointSetup();

    void addMusicFolder(const QUrl& folder);
    void removeMusicFolder(const QUrl& folder);
    void addImagingFolder(const QUrl& folder);
    void removeImagingFolder(const QUrl& folder);

    // "Scan for New Songs", "Rescan", "Re-import All", "Clear All Song Data".
    void scanForNewSongs();
    void rescanMusicLibrary();
    void rebuildMusicLibrary();
    void clearMusicLibrary();
    // "Scan for New Imaging", "Rescan", "Re-import All".
    void scanForNewImaging();
    void rescanImagingLibrary();
    void rebuildImagingLibrary();

    // The now-playing file: stored as a bookmark and a display path. A file that cannot be kept as
    // a bookmark keeps its path (the engine falls back to it) and prints a failure line.
    void setNowPlayingFile(const QUrl& file);
    void clearNowPlayingFile();
    bool hasNowPlayingFile() const;
    // The recording folder. One that cannot be kept as a bookmark changes nothing.
    void setRecordingFolder(const QUrl& folder);
    void clearRecordingFolder();
    bool hasRecordingFolder() const;

private:
    void offerImagingFolderCategories(const QUrl& folder);
    void receiveCategoryAnswer(const QUrl& folder, const QList<ImagingFolderCategorySuggestion>& suggestions);
    static void postFoldersDidChange();

    SettingsWindowModel& m_window;
    LibrariesPageHooks m_hooks;
    LibraryFolderStore m_musicStore = LibraryFolderStore::music();
    LibraryFolderStore m_imagingStore = LibraryFolderStore::imaging();
};

} // namespace kestovane
