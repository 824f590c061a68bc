#pragma once

#include "app/StartupLocations.h"
#include "platform/foundation/Clock.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestovane {

class ImagingManager;
class MusicLibraryManager;

// The start-up run, a small state machine on the main thread driven by the Clock:
// 1. the library check: the saved locations are checked (off the main thread); while any is
//    missing the operator is asked to plug it in ("I Plugged It In" checks again) or to go on
//    without it ("Skip for Now": nothing is scanned or reported, and both libraries publish what
//    their caches hold); then the reachable music and imaging folders are imported, the import
//    flags are polled every kPollInterval seconds (music first, then imaging), and the new songs
//    and imaging files are reported when there are any;
// 2. the loading view stays up at least kMinimumDuration seconds in all, alerts included;
// 3. the completion runs.
// The check runs once until setDidRunStartupLibraryCheck(false).
//
// Main thread only.
class StartupSequence : public QObject {
    Q_OBJECT
public:
    static constexpr double kPollInterval = 0.15;
    static constexpr double kMinimumDuration = 1.15;

    StartupSequence(MusicLibraryManager& music, ImagingManager& imaging, QObject* parent = nullptr);
    ~StartupSequence() override;

    bool didRunStartupLibraryCheck() const { return m_didRunStartupLibraryCheck; }
    void setDidRunStartupLibraryCheck(bool value) { m_didRunStartupLibraryCheck = value; }
    // The window the alerts belong to.
    void setAlertWindow(QWidget* window) { m_alertWindow = window; }
    // Runs before the import report shows, which waits until it calls its argument back: the
    // window readies the songs the report announces first.
    using BeforeImportReport = std::function<void(std::function<void()> ready)>;
    void setBeforeImportReport(BeforeImportReport before) { m_beforeImportReport = std::move(before); }

    // Runs the sequence and calls `completion` once at its end.
    void run(std::function<void()> completion);
    // The song cache is still coming in, or the file-system checks are under way on a worker.
    bool isCollectingLocations() const { return m_isCollecting; }

private:
    void runStartupLibraryCheck(std::function<void()> done);
    void collectStartupLocations();
    void handleCollectedLocations(const StartupLocations& locations);
    void showMissingLocationsAlert(const QList<MissingStartupLocation>& missing);
    void skipMissingLocations();
    void startScans(const StartupLocations& locations);
    void waitForImports();
    void pollImportsLater();
    void showStartupImportReport();
    void presentImportReport(const QString& text);
    void finishLibraryCheck();

    MusicLibraryManager& m_music;
    ImagingManager& m_imaging;
    QPointer<QWidget> m_alertWindow;
    bool m_didRunStartupLibraryCheck = false;
    bool m_isCollecting = false;
    StoredStartupLocations m_storedLocations;
    bool m_musicScanStarted = false;
    bool m_imagingScanStarted = false;
    std::function<void()> m_checkDone;
    BeforeImportReport m_beforeImportReport;
    TimerId m_timer = kNoTimer;
};

} // namespace kestovane
