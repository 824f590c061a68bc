#pragma once

#include "platform/foundation/Clock.h"
#include "shows/PlayoutAutomationScheduler.h"

#include <QObject>
#include <QString>

#include <memory>

namespace kestovane {

class AutomationController;
class PlayoutEngine;

// One run of the automation editor: a dry run (preview), a build into the log, or the start of
// automation. It reports its status line and progress, yields to the main thread between its
// steps through the Clock, and shows its last texts for a short pause before it finishes.
//
// The build runs on a worker (AutomationController::buildInBackground). Cancelling is cooperative:
// the run stops at its checkpoints (after the playlist step and when the build comes back); once a
// build passed the second one, its items go into the log. A cancellation during the final pause
// ends the pause at once. Main thread only.
class AutomationGenerationRun final : public QObject {
    Q_OBJECT
public:
    enum class Kind { preview, build, start };

    static constexpr double kDonePauseSeconds = 0.7;
    static constexpr double kNothingPauseSeconds = 0.9;

    AutomationGenerationRun(Kind kind, PlayoutEngine& engine, AutomationController& automation,
        QObject* parent = nullptr);
    ~AutomationGenerationRun() override;

    void start();
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    Kind kind() const { return m_kind; }

    // The unplayed length of the log in seconds, as the start run compares it with the target.
    using LogLength = std::function<double()>;
    void setLogLength(LogLength length) { m_logLength = std::move(length); }

    // Loads the playlist tracks unless some are held, then calls its argument.
    using PlaylistLoader = std::function<void(std::function<void()>)>;
    void setPlaylistLoader(PlaylistLoader loader) { m_loadPlaylist = std::move(loader); }

signals:
    void statusChanged(const QString& status);
    void progressChanged(const QString& text, double value);
    // A log-building run drops the held preview as it starts.
    void previewDropped();
    void previewReady(const PlayoutAutomationScheduler::BuildResult& result);
    // The run is over (done, cancelled at a checkpoint, or its pause ended).
    void finished();

private:
    void afterPlaylist();
    void build();
    void takeBuild(const PlayoutAutomationScheduler::BuildResult& result);
    void addToLog(const PlayoutAutomationScheduler::BuildResult& result);
    void endWith(const QString& status, const QString& text, double pauseSeconds);
    void finish();
    void yieldThen(std::function<void()> step);

    Kind m_kind;
    PlayoutEngine& m_engine;
    AutomationController& m_automation;
    LogLength m_logLength;
    PlaylistLoader m_loadPlaylist;
    TimerId m_timer = kNoTimer;
    bool m_pausing = false;
    bool m_cancelled = false;
    bool m_finished = false;
    // The build's result comes back from a worker: a run gone by then takes nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace kestovane
