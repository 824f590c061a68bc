#pragma once

#include "platform/foundation/Clock.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace kestovane {

class ImagingManager;
class LibraryFolderWatcher;
class MusicLibraryManager;

// The main window's scan for new music and imaging files: on demand ("Scan for New Tracks",
// always with a report) and, while "libraryAutoWatchEnabled" is on, whenever the folder watcher
// reports a settled change (reported only when something was found).
//
// Automatic runs never overlap: changes during a run ask for one more run kRerunDelay after it
// ends, and the counts of consecutive runs are reported together kReportDelay after the last.
// A run that finds a library already importing or scanning waits for it (checking every
// kBusyPollInterval) before scanning, so it reports what it really found instead of the refused
// scan's 0.
//
// Main thread only.
class AutomaticLibraryScan final : public QObject {
    Q_OBJECT
public:
    static constexpr double kRerunDelay = 3.0;
    static constexpr double kReportDelay = 2.0;
    static constexpr double kBusyPollInterval = 0.15;

    using FolderList = std::function<QList<QUrl>()>;

    AutomaticLibraryScan(MusicLibraryManager& music, ImagingManager& imaging, QObject* parent = nullptr);
    ~AutomaticLibraryScan() override;

    // The reachable saved folders; the stored bookmarks by default.
    void setFolderLists(FolderList music, FolderList imaging);

    // Follows "libraryAutoWatchEnabled": watches the folders while it is on, forgets every
    // pending automatic count and report when it is off.
    void configureLibraryFolderWatching();
    void runAutomaticLibraryScan(bool showReport, bool automatic);
    void resetAutomaticLibraryScanState();

    LibraryFolderWatcher& watcher() const { return *m_watcher; }
    bool isAutomaticScanInProgress() const { return m_inProgress; }
    bool automaticScanNeedsRerun() const { return m_needsRerun; }
    qint64 pendingSongs() const { return m_pendingSongs; }
    qint64 pendingImaging() const { return m_pendingImaging; }
    bool hasPendingReport() const { return m_alertTask != kNoTimer; }

signals:
    // The "Library Updated" report the main window shows.
    void libraryImportAlert(qint64 songsAdded, qint64 imagingAdded);

private:
    struct Run;
    void startMusicHalf(std::shared_ptr<Run> run, QList<QUrl> folders);
    void startImagingHalf(std::shared_ptr<Run> run, QList<QUrl> folders);
    void halfFinished(const std::shared_ptr<Run>& run);
    void scheduleAutomaticScanReport();

    MusicLibraryManager& m_music;
    ImagingManager& m_imaging;
    FolderList m_musicFolders;
    FolderList m_imagingFolders;
    LibraryFolderWatcher* m_watcher;

    bool m_inProgress = false;
    bool m_needsRerun = false;
    qint64 m_pendingSongs = 0;
    qint64 m_pendingImaging = 0;
    TimerId m_alertTask = kNoTimer;
};

} // namespace kestovane
