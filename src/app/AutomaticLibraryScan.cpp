/*
 * Runs one scan as up to two halves, music and imaging, which start separately and meet again in
 * halfFinished(). A Run object shared by both halves' callbacks carries the counts and the kind of
 * the run. A run on demand reports straight from it, while automatic runs add to the pending
 * totals, which a delayed timer reports and clears.
 */
#include "app/AutomaticLibraryScan.h"

#include "app/LibraryFolderWatcher.h"
#include "imaging/ImagingFolders.h"
#include "imaging/ImagingManager.h"
#include "library/MusicFolderBookmarks.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/UserDefaults.h"

#include <QPointer>

namespace kestovane {

namespace {
const QString kAutoWatchKey = QStringLiteral("libraryAutoWatchEnabled");

// Runs `start` once `isBusy` answers false, checking every kBusyPollInterval on the Clock.
void startWhenIdle(const QObject* context, std::function<bool()> isBusy, std::function<void()> start)
{
    // An idle library is started inside the caller's own call. Otherwise each check sets up the
    // next one and moves both functions along, so they survive until the start.
    if (!isBusy()) {
        start();
        return;
    }
    Clock::shared().after(AutomaticLibraryScan::kBusyPollInterval,
        [context, isBusy = std::move(isBusy), start = std::move(start)]() mutable { startWhenIdle(context, std::move(isBusy), std::move(start)); },
        context);
}
} // namespace

// What the two halves of one run share. `halves` counts those still outstanding: with both kinds
// of folder it goes 2, 1, 0, and the half that reaches 0 ends the run.
struct AutomaticLibraryScan::Run {
    int halves = 0;
    qint64 songs = 0;
    qint64 imaging = 0;
    bool showReport = false;
    bool automatic = false;
};

AutomaticLibraryScan::AutomaticLibraryScan(MusicLibraryManager& music, ImagingManager& imaging, QObject* parent)
    : QObject(parent)
    , m_music(music)
    , m_imaging(imaging)
    , m_musicFolders([] { return resolveMusicFolderBookmarks(); })
    , m_imagingFolders([] { return resolveImagingFolderBookmarks(); })
    , m_watcher(new LibraryFolderWatcher(this))
{
}

AutomaticLibraryScan::~AutomaticLibraryScan()
{
    Clock::shared().cancel(m_alertTask);
}

void AutomaticLibraryScan::setFolderLists(FolderList music, FolderList imaging)
{
    m_musicFolders = std::move(music);
    m_imagingFolders = std::move(imaging);
}

void AutomaticLibraryScan::configureLibraryFolderWatching()
{
    const bool enabled = UserDefaults::standard().boolForKey(kAutoWatchKey);
    if (!enabled) {
        resetAutomaticLibraryScanState();
    }
    // The watcher gets the folder lists as they are now, so this must be called again after the
    // saved folders change. A scan asks for the lists itself on each run.
    m_watcher->startFolderWatcher(enabled, m_musicFolders(), m_imagingFolders(), [this] { runAutomaticLibraryScan(false, true); });
}

void AutomaticLibraryScan::runAutomaticLibraryScan(bool showReport, bool automatic)
{
    const QList<QUrl> musicFolders = m_musicFolders();
    const QList<QUrl> imagingFolders = m_imagingFolders();
    auto run = std::make_shared<Run>();
    // Counted before either half starts, because a half may finish within its own start. Counting
    // up along the way would let a quick music half end the run before imaging had begun.
    run->halves = (musicFolders.isEmpty() ? 0 : 1) + (imagingFolders.isEmpty() ? 0 : 1);
    run->showReport = showReport;
    run->automatic = automatic;
    if (automatic) {
        if (run->halves == 0) {
            return;
        }
        // However many changes arrive during a run, they set one flag and so lead to one further
        // run. Scans on demand skip this test and leave the flag alone.
        if (m_inProgress) {
            m_needsRerun = true;
            return;
        }
        m_inProgress = true;
    }
    if (run->halves == 0) {
        if (showReport) {
            emit libraryImportAlert(0, 0);
        }
        return;
    }
    if (!musicFolders.isEmpty()) {
        startMusicHalf(run, musicFolders);
    }
    if (!imagingFolders.isEmpty()) {
        startImagingHalf(run, imagingFolders);
    }
}

void AutomaticLibraryScan::startMusicHalf(std::shared_ptr<Run> run, QList<QUrl> folders)
{
    // The library may call back after this object is gone. The callback therefore holds the run by
    // shared pointer and checks this pointer before touching any member.
    QPointer<AutomaticLibraryScan> self = this;
    startWhenIdle(this, [this] { return m_music.isImporting() || m_music.isScanning(); }, [this, self, run, folders] {
        m_music.scanForNewSongs(folders, [self, run](qint64 count) {
            run->songs = count;
            if (self) {
                self->halfFinished(run);
            }
        });
    });
}

void AutomaticLibraryScan::startImagingHalf(std::shared_ptr<Run> run, QList<QUrl> folders)
{
    QPointer<AutomaticLibraryScan> self = this;
    startWhenIdle(this, [this] { return m_imaging.isImporting(); }, [this, self, run, folders] {
        m_imaging.scanForNewImaging(folders, [self, run](int count) {
            run->imaging = count;
            if (self) {
                self->halfFinished(run);
            }
        });
    });
}

void AutomaticLibraryScan::halfFinished(const std::shared_ptr<Run>& run)
{
    if (--run->halves > 0) {
        return;
    }
    // A run on demand reports its own counts at once and leaves the automatic totals untouched.
    // With showReport set it also reports 0 and 0.
    if (!run->automatic) {
        if (run->songs + run->imaging > 0 || run->showReport) {
            emit libraryImportAlert(run->songs, run->imaging);
        }
        return;
    }
    // Automatic counts add up across runs: 3 songs now and 2 in the rerun make one report of 5 if
    // no report falls due in between.
    m_pendingSongs += run->songs;
    m_pendingImaging += run->imaging;
    m_inProgress = false;
    if (!m_needsRerun) {
        scheduleAutomaticScanReport();
        return;
    }
    // Both flags are down before the next run starts; with m_inProgress still set it would only
    // ask for another rerun and return.
    m_needsRerun = false;
    Clock::shared().after(kRerunDelay, [this] { runAutomaticLibraryScan(false, true); }, this);
}

void AutomaticLibraryScan::scheduleAutomaticScanReport()
{
    if (m_pendingSongs + m_pendingImaging < 1) {
        return;
    }
    // A newer result restarts the delay, so a single report timer is pending at a time.
    Clock::shared().cancel(m_alertTask);
    m_alertTask = Clock::shared().after(kReportDelay, [this] {
        // The timer and the totals are cleared before the signal, so a slot that looks at this
        // object or starts a scan finds nothing pending, and no count is reported twice.
        m_alertTask = kNoTimer;
        const qint64 songs = m_pendingSongs;
        const qint64 imaging = m_pendingImaging;
        m_pendingSongs = 0;
        m_pendingImaging = 0;
        if (songs + imaging >= 1) {
            emit libraryImportAlert(songs, imaging);
        }
    }, this);
}

void AutomaticLibraryScan::resetAutomaticLibraryScanState()
{
    Clock::shared().cancel(m_alertTask);
    m_alertTask = kNoTimer;
    m_inProgress = false;
    m_needsRerun = false;
    m_pendingSongs = 0;
    m_pendingImaging = 0;
}

} // namespace kestovane
