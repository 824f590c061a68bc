/*
 * Carries one editor run from start() through afterPlaylist(), build() and takeBuild() to
 * addToLog(), then through endWith() to finish(). A preview leaves the chain in takeBuild(), and a
 * start run leaves it in afterPlaylist() when the log is already long enough. One m_timer serves
 * both the waits between steps and the final pause, so only one may be pending. Settings and
 * tracks are read from the controller at each step, so edits made during a run count.
 */
#include "shows/AutomationGenerationRun.h"

#include "playout/PlayoutEngine.h"
#include "shows/AutomationController.h"
#include "shows/PlayoutAutomationSettings.h"
#include "shows/TimecodeText.h"

#include <QPointer>

#include <algorithm>

namespace kestovane {

namespace {
// Matches the controller's own floor. Were this one lower, a start run could accept a log that
// automationNeedsMoreItems() then finds too short.
constexpr int kShortestTargetMinutes = 15;
}

AutomationGenerationRun::AutomationGenerationRun(
    Kind kind, PlayoutEngine& engine, AutomationController& automation, QObject* parent)
    : QObject(parent), m_kind(kind), m_engine(engine), m_automation(automation)
{
}

AutomationGenerationRun::~AutomationGenerationRun()
{
    Clock::shared().cancel(m_timer);
}

void AutomationGenerationRun::start()
{
    const PlayoutAutomationSettings& settings = m_automation.settings();
    if (m_kind != Kind::preview) {
        emit previewDropped();
    }
    emit progressChanged(
        settings.spotifyEnabled ? QStringLiteral("Loading playlist") : QStringLiteral("Preparing clock"), 0.15);
    emit statusChanged(m_kind == Kind::start       ? QStringLiteral("Starting automation...")
            : m_kind == Kind::preview ? QStringLiteral("Checking clock...")
                                      : QStringLiteral("Generating show..."));
    yieldThen([this] {
        if (m_automation.settings().spotifyEnabled && m_loadPlaylist) {
            // The loader may call back after the run is deleted; the guarded pointer is null by
            // then.
            QPointer<AutomationGenerationRun> run(this);
            m_loadPlaylist([run] {
                if (run != nullptr) {
                    run->afterPlaylist();
                }
            });
            return;
        }
        afterPlaylist();
    });
}

void AutomationGenerationRun::cancel()
{
    m_cancelled = true;
    // Outside the pause only the flag is set. Pending timers keep running, since a later step has
    // to notice the flag and emit finished().
    if (m_pausing) {
        Clock::shared().cancel(m_timer);
        m_timer = kNoTimer;
        finish();
    }
}

void AutomationGenerationRun::afterPlaylist()
{
    const PlayoutAutomationSettings& settings = m_automation.settings();
    if (settings.spotifyEnabled) {
        if (m_cancelled) {
            finish();
            return;
        }
        if (m_automation.playlistTracks().isEmpty()) {
            endWith(QStringLiteral("No Spotify tracks loaded."), QStringLiteral("No Spotify tracks loaded"),
                kNothingPauseSeconds);
            return;
        }
    }
    if (m_kind == Kind::start) {
        // Without a length source the log counts as empty and the run builds. With a target of 60
        // minutes, 3600 s or more of unplayed items skip the build and only switch automation on.
        const double length = m_logLength ? m_logLength() : 0;
        if (length >= std::max(settings.targetMinutes, kShortestTargetMinutes) * 60.0) {
            PlayoutAutomationSettings next = settings;
            next.enabled = true;
            m_automation.setSettings(next);
            if (next.autoStart && !m_engine.isPlaying()) {
                m_engine.play();
            }
            endWith(QStringLiteral("Automation on."), QStringLiteral("Automation ready"), kDonePauseSeconds);
            return;
        }
    }
    emit progressChanged(QStringLiteral("Building show"), 0.62);
    yieldThen([this] { build(); });
}

void AutomationGenerationRun::build()
{
    m_automation.buildInBackground([this, alive = std::weak_ptr<int>(m_alive)](const PlayoutAutomationScheduler::BuildResult& result) {
        // The controller checks only that it exists itself; this check covers a run deleted while
        // the controller lives on.
        if (alive.lock()) {
            takeBuild(result);
        }
    });
}

void AutomationGenerationRun::takeBuild(const PlayoutAutomationScheduler::BuildResult& result)
{
    if (m_cancelled) {
        finish();
        return;
    }
    if (result.items.isEmpty()) {
        endWith(QStringLiteral("No items matched."), QStringLiteral("No items matched"), kNothingPauseSeconds);
        return;
    }
    if (m_kind == Kind::preview) {
        emit previewReady(result);
        endWith(QStringLiteral("Ready: %1 items, %2.").arg(result.items.size()).arg(formatHoursMinutes(result.totalSeconds)),
            QStringLiteral("Clock checked"), kDonePauseSeconds);
        return;
    }
    emit progressChanged(QStringLiteral("Adding %1 items").arg(result.items.size()), 0.9);
    // Captured by value, because the referenced result need not outlive this callback while the
    // step runs after another wait.
    yieldThen([this, result] { addToLog(result); });
}

void AutomationGenerationRun::addToLog(const PlayoutAutomationScheduler::BuildResult& result)
{
    PlayoutAutomationSettings next = m_automation.settings();
    if (next.appendMode == AutomationAppendMode::append) {
        m_engine.appendItems(result.items);
    } else {
        m_engine.replaceQueuedItems(result.items);
    }
    if (next.autoStart && !m_engine.isPlaying()) {
        m_engine.play();
    }
    // Switched on only after the items are in the log, so the controller's first check counts
    // them. setAutomationEnabled() would instead ask for a pass at once.
    next.enabled = true;
    m_automation.setSettings(next);
    const QString status =
        result.message.isEmpty() ? QStringLiteral("Filled %1 items.").arg(result.items.size()) : result.message;
    endWith(status, m_kind == Kind::start ? QStringLiteral("Automation started") : QStringLiteral("Show generated"),
        kDonePauseSeconds);
}

void AutomationGenerationRun::endWith(const QString& status, const QString& text, double pauseSeconds)
{
    emit statusChanged(status);
    emit progressChanged(text, 1.0);
    // Reached when the cancellation came after the last checkpoint: the final texts still go out,
    // but the pause is skipped.
    if (m_cancelled) {
        finish();
        return;
    }
    m_pausing = true;
    m_timer = Clock::shared().after(pauseSeconds, [this] {
        m_timer = kNoTimer;
        finish();
    }, this);
}

void AutomationGenerationRun::finish()
{
    if (m_finished) {
        return;
    }
    // Both flags change before the signal, so a listener that calls cancel() cannot cause a second
    // finished().
    m_finished = true;
    m_pausing = false;
    emit finished();
}

void AutomationGenerationRun::yieldThen(std::function<void()> step)
{
    m_timer = Clock::shared().after(0, [this, step = std::move(step)] {
        // Cleared before the step, which may store a new timer here; clearing afterwards would
        // lose that id, and neither cancel() nor the destructor could stop it.
        m_timer = kNoTimer;
        step();
    }, this);
}

} // namespace kestovane
