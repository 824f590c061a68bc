#pragma once

#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/Clock.h"
#include "shows/AutomationBuildInputs.h"
#include "shows/AutomationSpotifyTrack.h"
#include "shows/PlayoutAutomationScheduler.h"
#include "shows/PlayoutAutomationSettings.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace kestovane {

class PlayoutEngine;
class PlaylistPageImporter;

// The log panel's clock automation: the live settings (read when the controller is made, saved
// after every change), the tracks imported from the chosen playlists, and the automation passes
// that keep the log filled. While automation is on it checks 1.2 s after being switched on (or
// made) and every 20 s after that whether the log runs short; the panel also asks at every new
// on-air item. A pass loads the playlists when their tracks are missing, builds the next stretch,
// appends it and starts playback when the settings say so, reporting each stage in the progress
// text and value. The build itself runs on a worker over what it reads taken at its start; the
// items are appended back on the main thread, unless the pass was cancelled meanwhile.
//
// Waits are Clock timers; a pass or fetch carries a generation number, and one that has been
// cancelled finds a newer number after its wait and ends without a trace. Each change of the
// settings, of the pass state or of the tracks is announced once. Main thread only.
class AutomationController final : public QObject {
    Q_OBJECT
public:
    // The libraries and the log as one build reads them; the application reads the managers.
    using BuildInputsSource = std::function<AutomationBuildInputs(const PlayoutAutomationSettings&)>;

    static constexpr double kFirstCheckSeconds = 1.2;
    static constexpr double kCheckIntervalSeconds = 20;
    static constexpr double kReadyPauseSeconds = 0.8;
    static constexpr double kNoMatchesPauseSeconds = 0.9;
    // A target shorter than this counts as this long when the log is checked.
    static constexpr int kShortestTargetMinutes = 15;

    explicit AutomationController(PlayoutEngine& engine, QObject* parent = nullptr);
    ~AutomationController() override;

    // Without a source a build sees the log and no library.
    void setBuildInputsSource(BuildInputsSource source) { m_inputsSource = std::move(source); }
    // Where builds run: the application's worker pool unless a test puts in its own.
    void setBuildRunner(std::shared_ptr<BackgroundTaskRunner> runner) { m_buildRunner = std::move(runner); }
    // The one importer of playlist pages: the panel's refresh, its passes and the editor share it.
    PlaylistPageImporter& importer() const { return *m_importer; }
    // What a build reads now, for these settings.
    AutomationBuildInputs buildInputs() const;
    // Builds over the settings, the playlist tracks and what buildInputs() gives now, on the build
    // runner: a long target over a large library picks among every song once per position, which
    // is a worker's work, not the window's. `done` gets the result on the main thread, unless the
    // controller is gone by then.
    using BuildDone = std::function<void(const PlayoutAutomationScheduler::BuildResult&)>;
    void buildInBackground(BuildDone done);

    const PlayoutAutomationSettings& settings() const { return m_settings; }
    // Saves the new settings, refreshes the playlist tracks, and restarts the periodic check when
    // `enabled` changed. Equal settings change nothing.
    void setSettings(const PlayoutAutomationSettings& settings);

    // The automation switch.
    void setAutomationEnabled(bool enabled);
    // Starts a pass when automation is on, the clock has slots, no pass runs and the log runs short.
    void startAutomationIfNeeded();
    // True when the log has no unplayed item, or (idle) less than the target of unplayed time, or
    // (playing) the item on air is one of the last two unplayed items.
    bool automationNeedsMoreItems() const;

    bool isBuilding() const { return m_building; }
    const QString& progressText() const { return m_progressText; }
    double progressValue() const { return m_progressValue; }

    const QList<AutomationSpotifyTrack>& playlistTracks() const { return m_tracks; }
    // Loads the tracks of these links through the one importer; they become the held tracks. A
    // newer load (here or the panel's) supersedes this one, whose `done` is then never called.
    void loadPlaylistTracks(const QStringList& links, std::function<void(const QList<AutomationSpotifyTrack>&)> done);
    // Drops the loaded tracks, as a change of the playlist choice does.
    void clearPlaylistTracks() { setPlaylistTracks({}); }
    // The links of the tracks held or being fetched, joined with line feeds.
    const QString& fetchKey() const { return m_fetchKey; }
    bool isFetching() const { return m_fetching; }

signals:
    void settingsChanged();
    // The pass state (building, progress text and value) changed.
    void progressChanged();
    void playlistTracksChanged();

private:
    void runAutomationPass();
    void loadPlaylistStage(std::uint64_t pass);
    void buildStage(std::uint64_t pass);
    void addBuiltItems(const QList<PlayoutItem>& items, std::uint64_t pass);
    void endPassAfter(double seconds, std::uint64_t pass);
    void cancelPass();
    void resetPass();
    void setProgress(const QString& text, double value);
    void refreshAutomationPlaylistTracks();
    void setPlaylistTracks(const QList<AutomationSpotifyTrack>& tracks);
    void restartChecks();

    PlayoutEngine& m_engine;
    PlaylistPageImporter* m_importer;
    BuildInputsSource m_inputsSource;
    std::shared_ptr<BackgroundTaskRunner> m_buildRunner = BackgroundTaskRunner::threadPool();
    // Builds on a worker hold it weakly: a controller gone by their end takes no items.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    PlayoutAutomationSettings m_settings;

    bool m_building = false;
    QString m_progressText;
    double m_progressValue = 0;
    std::uint64_t m_pass = 0;
    TimerId m_passTimer = kNoTimer;

    QList<AutomationSpotifyTrack> m_tracks;
    QString m_fetchKey;
    bool m_fetching = false;
    std::uint64_t m_fetch = 0;

    TimerId m_checkTimer = kNoTimer;
};

} // namespace kestovane
