/*
 * Keeps the log filled by running passes as a chain: runAutomationPass() leads to
 * loadPlaylistStage(), buildStage(), the worker build and addBuiltItems(), and endPassAfter()
 * clears the pass state after a pause. The periodic check and the automation switch both enter
 * through startAutomationIfNeeded(). Callbacks that may arrive late compare the number they
 * captured with m_pass, or with m_fetch for the playlist fetches made outside a pass. Changed
 * settings are stored first, then announced, and only then acted on.
 */
#include "shows/AutomationController.h"

#include "playout/PlayoutEngine.h"
#include "shows/PlaylistPageImporter.h"
#include "shows/TimecodeText.h"

#include <algorithm>

namespace kestovane {
namespace {

AutomationBuildInputs logOnlyInputs(const PlayoutEngine& engine)
{
    AutomationBuildInputs inputs;
    inputs.logItems = engine.items();
    inputs.now = Clock::shared().now();
    return inputs;
}

} // namespace

AutomationController::AutomationController(PlayoutEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_importer(new PlaylistPageImporter(this))
    , m_settings(PlayoutAutomationSettings::load())
{
    restartChecks();
}

AutomationController::~AutomationController()
{
    // Only the waits need cancelling here; a build still on the worker is stopped by m_alive
    // expiring with the members.
    Clock::shared().cancel(m_checkTimer);
    Clock::shared().cancel(m_passTimer);
}

void AutomationController::setSettings(const PlayoutAutomationSettings& settings)
{
    if (settings == m_settings) {
        return;
    }
    // Taken before the assignment below, after which both sides would be equal.
    const bool enabledChanged = settings.enabled != m_settings.enabled;
    m_settings = settings;
    PlayoutAutomationSettings::save(m_settings);
    emit settingsChanged();
    refreshAutomationPlaylistTracks();
    // Other edits leave the running check alone, as a restart would replace its 20 s rhythm with a
    // new first wait.
    if (enabledChanged) {
        restartChecks();
    }
}

void AutomationController::setAutomationEnabled(bool enabled)
{
    // Drops a running pass even when switching on, because a set m_building would make
    // startAutomationIfNeeded() return without doing anything.
    cancelPass();
    PlayoutAutomationSettings changed = m_settings;
    changed.enabled = enabled;
    setSettings(changed);
    if (enabled) {
        startAutomationIfNeeded();
        // Playback starts with what the log already holds; the items of the pass begun above
        // arrive later, and addBuiltItems() tries again then.
        if (m_settings.autoStart && !m_engine.isPlaying()) {
            m_engine.play();
        }
    }
}

void AutomationController::startAutomationIfNeeded()
{
    if (!m_settings.enabled || m_settings.clockSlots.isEmpty() || m_building || !automationNeedsMoreItems()) {
        return;
    }
    cancelPass();
    runAutomationPass();
}

bool AutomationController::automationNeedsMoreItems() const
{
    const QList<PlayoutItem>& items = m_engine.items();
    QList<int> unplayed;
    for (int index = 0; index < items.size(); ++index) {
        if (items.at(index).status != PlayoutItem::PlayoutStatus::played) {
            unplayed.append(index);
        }
    }
    if (unplayed.isEmpty()) {
        return true;
    }
    if (!m_engine.isPlaying()) {
        double queuedSeconds = 0;
        for (int index : unplayed) {
            // A duration that cannot be parsed counts as zero, so it makes the log look shorter
            // and never hides a shortage.
            queuedSeconds += parseTimecodeSeconds(items.at(index).duration).value_or(0);
        }
        // A target of 10 minutes counts as 15, that is 900 s: 840 s of unplayed items ask for
        // more, exactly 900 s do not.
        const double targetSeconds = double(std::max(m_settings.targetMinutes, kShortestTargetMinutes)) * 60;
        return queuedSeconds < targetSeconds;
    }
    const std::optional<int> current = m_engine.currentIndex();
    if (!current) {
        return false;
    }
    // Compares places among the unplayed items, not log indexes. With unplayed indexes 4, 5, 6 and
    // 7 the limit is place 2, so item 6 on air asks for more and item 5 does not. A current item
    // already marked played gives -1 and asks for nothing.
    const qsizetype place = unplayed.indexOf(*current);
    return place >= 0 && place >= std::max<qsizetype>(unplayed.size() - 2, 0);
}

void AutomationController::runAutomationPass()
{
    const std::uint64_t pass = ++m_pass;
    // Set before the progress signal, so that a listener reading isBuilding() already sees the
    // pass.
    m_building = true;
    setProgress(m_settings.spotifyEnabled ? QStringLiteral("Loading playlist") : QStringLiteral("Starting automation"), 0.15);
    m_passTimer = Clock::shared().after(0, [this, pass] { loadPlaylistStage(pass); }, this);
}

void AutomationController::loadPlaylistStage(std::uint64_t pass)
{
    m_passTimer = kNoTimer;
    const QStringList links = m_settings.playlistLinks();
    // Tracks already held are reused, so a pass loads playlists only when it has none.
    if (!m_settings.spotifyEnabled || !m_tracks.isEmpty() || links.isEmpty()) {
        buildStage(pass);
        return;
    }
    m_importer->loadAutomationSpotifyTracks(links, [this, pass](const QList<AutomationSpotifyTrack>& tracks) {
        // A pass cancelled during the load also leaves the held tracks as they were.
        if (pass != m_pass) {
            return;
        }
        setPlaylistTracks(tracks);
        buildStage(pass);
    });
}

void AutomationController::buildStage(std::uint64_t pass)
{
    setProgress(QStringLiteral("Building show"), 0.62);
    m_passTimer = Clock::shared().after(0, [this, pass] {
        m_passTimer = kNoTimer;
        buildInBackground([this, pass](const PlayoutAutomationScheduler::BuildResult& result) {
            // cancelPass() can stop the timer above but not a build on the worker, so the number
            // decides whether its items may still enter the log.
            if (pass == m_pass) {
                addBuiltItems(result.items, pass);
            }
        });
    }, this);
}

void AutomationController::buildInBackground(BuildDone done)
{
    AutomationBuildInputs inputs = buildInputs();
    inputs.answerImagingCategoriesNow(m_settings.clockSlots);
    // The task captures copies and not the controller itself, so later changes of the settings or
    // tracks do not reach a running build.
    m_buildRunner->start([alive = std::weak_ptr<int>(m_alive), settings = m_settings, inputs = std::move(inputs),
                             tracks = m_tracks, done = std::move(done)]() -> BackgroundTaskRunner::Continuation {
        auto result = std::make_shared<const PlayoutAutomationScheduler::BuildResult>(
            PlayoutAutomationScheduler::build(settings, inputs, tracks));
        return [alive, result, done] {
            // `done` may use the controller, so it runs only while m_alive still exists.
            if (alive.lock()) {
                done(*result);
            }
        };
    });
}

void AutomationController::addBuiltItems(const QList<PlayoutItem>& items, std::uint64_t pass)
{
    if (items.isEmpty()) {
        setProgress(QStringLiteral("No automation matches"), 1.0);
        // m_building stays set through this pause, which keeps the text visible and holds back a
        // new pass.
        endPassAfter(kNoMatchesPauseSeconds, pass);
        return;
    }
    setProgress(QStringLiteral("Adding %1 items").arg(items.size()), 0.9);
    // Appended before play() is called, so that an idle engine finds the new items in its log.
    m_engine.appendItems(items);
    if (m_settings.autoStart && !m_engine.isPlaying()) {
        m_engine.play();
    }
    setProgress(m_settings.autoStart ? QStringLiteral("Automation started") : QStringLiteral("Automation ready"), 1.0);
    endPassAfter(kReadyPauseSeconds, pass);
}

AutomationBuildInputs AutomationController::buildInputs() const
{
    return m_inputsSource ? m_inputsSource(m_settings) : logOnlyInputs(m_engine);
}

void AutomationController::endPassAfter(double seconds, std::uint64_t pass)
{
    m_passTimer = Clock::shared().after(seconds, [this, pass] {
        m_passTimer = kNoTimer;
        if (pass == m_pass) {
            resetPass();
        }
    }, this);
}

void AutomationController::cancelPass()
{
    // Raising the number disowns callbacks that no timer controls, such as a playlist load or a
    // worker build.
    ++m_pass;
    Clock::shared().cancel(m_passTimer);
    m_passTimer = kNoTimer;
    // With no pass running there is nothing to clear, and no progress change is announced.
    if (m_building) {
        resetPass();
    }
}

void AutomationController::resetPass()
{
    m_building = false;
    setProgress(QString(), 0);
}

void AutomationController::setProgress(const QString& text, double value)
{
    m_progressText = text;
    m_progressValue = value;
    emit progressChanged();
}

void AutomationController::refreshAutomationPlaylistTracks()
{
    if (!m_settings.spotifyEnabled) {
        if (m_fetching) {
            // Raised before the importer is told to cancel, so a callback that still comes finds a
            // newer number and is ignored.
            ++m_fetch;
            m_fetching = false;
            m_importer->cancel();
        }
        // Forgetting the key lets the same links load again once Spotify is switched back on.
        m_fetchKey.clear();
        setPlaylistTracks({});
        return;
    }
    const QStringList links = m_settings.playlistLinks();
    const QString key = links.join(u'\n');
    // The same links are not fetched again while their tracks are held or on the way. If the last
    // fetch brought no tracks, the next settings change tries again.
    if (key.isEmpty() || (key == m_fetchKey && (!m_tracks.isEmpty() || m_fetching))) {
        return;
    }
    m_fetchKey = key;
    m_fetching = true;
    const std::uint64_t fetch = ++m_fetch;
    m_importer->loadAutomationSpotifyTracks(links, [this, fetch](const QList<AutomationSpotifyTrack>& tracks) {
        if (fetch != m_fetch) {
            return;
        }
        m_fetching = false;
        setPlaylistTracks(tracks);
    });
}

void AutomationController::loadPlaylistTracks(
    const QStringList& links, std::function<void(const QList<AutomationSpotifyTrack>&)> done)
{
    // Recording the key and the fetching flag keeps refreshAutomationPlaylistTracks() from
    // starting a second load of the same links.
    m_fetchKey = links.join(u'\n');
    m_fetching = true;
    const std::uint64_t fetch = ++m_fetch;
    m_importer->loadAutomationSpotifyTracks(links, [this, fetch, done = std::move(done)](const QList<AutomationSpotifyTrack>& tracks) {
        if (fetch != m_fetch) {
            return;
        }
        m_fetching = false;
        // Stored before `done` runs, so that it can already read playlistTracks().
        setPlaylistTracks(tracks);
        done(tracks);
    });
}

void AutomationController::setPlaylistTracks(const QList<AutomationSpotifyTrack>& tracks)
{
    if (tracks == m_tracks) {
        return;
    }
    m_tracks = tracks;
    emit playlistTracksChanged();
}

void AutomationController::restartChecks()
{
    Clock::shared().cancel(m_checkTimer);
    m_checkTimer = kNoTimer;
    if (!m_settings.enabled) {
        return;
    }
    m_checkTimer = Clock::shared().after(kFirstCheckSeconds, [this] {
        // m_checkTimer passes from the single first wait to the repeating timer, so one cancel
        // covers both. It is set before the check, because a listener reached from there may
        // switch automation off and must find the new timer to cancel. Checks fall at about 1.2 s,
        // 21.2 s and 41.2 s.
        m_checkTimer = Clock::shared().every(kCheckIntervalSeconds, [this] { startAutomationIfNeeded(); }, this);
        startAutomationIfNeeded();
    }, this);
}

} // namespace kestovane
