/*
 * Drives the start-up as a chain of callbacks in which each step starts the next one and returns,
 * so the event loop keeps running. The chain goes from the cache read to the location check, then
 * to an alert or the scans, the polling and the report. The branches meet in finishLibraryCheck(),
 * which calls the continuation kept in m_checkDone. m_timer serves the import polling first and
 * the wait for the minimum duration afterwards.
 */
#include "app/StartupSequence.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/views/AlertService.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QtConcurrent/QtConcurrentRun>

namespace kestovane {

StartupSequence::StartupSequence(MusicLibraryManager& music, ImagingManager& imaging, QObject* parent)
    : QObject(parent)
    , m_music(music)
    , m_imaging(imaging)
{
}

// A pending poll or final wait captures this object, so its timer must not outlive it.
StartupSequence::~StartupSequence()
{
    Clock::shared().cancel(m_timer);
}

void StartupSequence::run(std::function<void()> completion)
{
    const double startedAt = Clock::shared().monotonicSeconds();
    runStartupLibraryCheck([this, startedAt, completion = std::move(completion)] {
        // A check that took 0.4 s leaves 0.75 s to wait; one that took 2 s completes at once.
        const double elapsed = Clock::shared().monotonicSeconds() - startedAt;
        if (elapsed >= kMinimumDuration) {
            completion();
            return;
        }
        m_timer = Clock::shared().after(kMinimumDuration - elapsed, [this, completion] {
            m_timer = kNoTimer;
            completion();
        }, this);
    });
}

void StartupSequence::runStartupLibraryCheck(std::function<void()> done)
{
    // The flag is set when the check starts, not when it ends, so a second run() during a check
    // gets its callback at once and waits only for the minimum duration.
    if (m_didRunStartupLibraryCheck) {
        done();
        return;
    }
    m_didRunStartupLibraryCheck = true;
    m_checkDone = std::move(done);
    // Scans compare the folders with the saved song cache, which may still be coming in while the
    // loading view shows.
    m_isCollecting = true;
    m_music.whenMetadataCacheRead(this, [this] { collectStartupLocations(); });
}

void StartupSequence::collectStartupLocations()
{
    // The stored values are read here, on the main thread; only the file-system checks, which a
    // dead network mount can hold up for minutes, run on a worker.
    const StoredStartupLocations stored = StoredStartupLocations::read();
    m_storedLocations = stored;
    // Already set on the first pass, but a repeat after the missing-locations alert comes here
    // with the flag lowered by the previous result.
    m_isCollecting = true;
    // The worker gets its own copy of the stored values and touches no member. The context
    // argument brings the result back to this object's thread, and the handler does not run once
    // the object is destroyed.
    QtConcurrent::run(&workerThreadPool(), [stored] { return checkStartupLocations(stored); }).then(this, [this](const StartupLocations& locations) {
        m_isCollecting = false;
        handleCollectedLocations(locations);
    });
}

void StartupSequence::handleCollectedLocations(const StartupLocations& locations)
{
    if (!locations.missing.isEmpty()) {
        showMissingLocationsAlert(locations.missing);
        return;
    }
    startScans(locations);
}

void StartupSequence::showMissingLocationsAlert(const QList<MissingStartupLocation>& missing)
{
    AlertRequest request{missingLocationsTitle(missing), missingLocationsText(missing),
        {QStringLiteral("I Plugged It In"), QStringLiteral("Skip for Now")}, AlertStyle::warning};
    // The answer may come after this object is gone; the pointer is then null and the answer is
    // dropped.
    QPointer<StartupSequence> self = this;
    AlertService::shared().present(request, m_alertWindow, [self](int button) {
        if (!self) {
            return;
        }
        // Any answer but the first button counts as skipping, so the check repeats only when that
        // was chosen.
        if (button == 0) {
            self->collectStartupLocations();
        } else {
            self->skipMissingLocations();
        }
    });
}

// Publishes for the full saved lists kept by collectStartupLocations(), unreachable folders
// included, and goes straight to the end without the import report.
void StartupSequence::skipMissingLocations()
{
    // Nothing is scanned, but the libraries still show what they had cached. A large song cache is
    // published a slice at a time, so the loading view keeps moving meanwhile.
    m_imaging.publishCachedCarts(m_storedLocations.imagingFolders);
    QPointer<StartupSequence> self = this;
    m_music.publishCachedSongsInSlices(m_storedLocations.musicFolders, [self] {
        if (self) {
            self->finishLibraryCheck();
        }
    });
}

void StartupSequence::startScans(const StartupLocations& locations)
{
    if (locations.reachableMusicFolders.isEmpty() && locations.reachableImagingFolders.isEmpty()) {
        finishLibraryCheck();
        return;
    }
    // These flags tell waitForImports() which imports to wait for. Both scans are started here;
    // only the waiting goes one after the other.
    m_musicScanStarted = !locations.reachableMusicFolders.isEmpty();
    m_imagingScanStarted = !locations.reachableImagingFolders.isEmpty();
    if (m_musicScanStarted) {
        m_music.scanMusicFolders(locations.reachableMusicFolders);
    }
    if (m_imagingScanStarted) {
        m_imaging.scanImagingFolders(locations.reachableImagingFolders);
    }
    // Looks at the imports at once, so a scan must show as importing by the time its call returns,
    // or it counts as ended.
    waitForImports();
}

void StartupSequence::waitForImports()
{
    // The music import first; once it has ended, the imaging import.
    if (m_musicScanStarted && m_music.isImporting()) {
        pollImportsLater();
        return;
    }
    // Once cleared, later polls pass over the music import, even if another one starts while
    // imaging is still running.
    m_musicScanStarted = false;
    if (m_imagingScanStarted && m_imaging.isImporting()) {
        pollImportsLater();
        return;
    }
    m_imagingScanStarted = false;
    showStartupImportReport();
}

void StartupSequence::pollImportsLater()
{
    m_timer = Clock::shared().after(kPollInterval, [this] {
        m_timer = kNoTimer;
        waitForImports();
    }, this);
}

void StartupSequence::showStartupImportReport()
{
    const auto text = startupImportReportText(m_music.lastImportNewCount(), m_imaging.lastImportNewCount());
    if (!text) {
        finishLibraryCheck();
        return;
    }
    if (!m_beforeImportReport) {
        presentImportReport(*text);
        return;
    }
    QPointer<StartupSequence> self = this;
    // The text is copied because the local value is gone if the hook calls back later.
    m_beforeImportReport([self, text = *text] {
        if (self) {
            self->presentImportReport(text);
        }
    });
}

void StartupSequence::presentImportReport(const QString& text)
{
    QPointer<StartupSequence> self = this;
    AlertService::shared().present({QStringLiteral("Library Updated"), text, {QStringLiteral("OK")}, AlertStyle::informational},
        m_alertWindow, [self](int) {
            if (self) {
                self->finishLibraryCheck();
            }
        });
}

void StartupSequence::finishLibraryCheck()
{
    // The member is emptied before the call, so a second finish does nothing, and a callback that
    // starts a new check can store its own continuation.
    if (auto done = std::exchange(m_checkDone, {})) {
        done();
    }
}

} // namespace kestovane
