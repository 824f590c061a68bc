#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/KestovaneObservableModel.h"
#include "streaming/BroadcastStreamConfig.h"
#include "studio/OnAirSafetyCheck.h"
#include "streaming/ProgramOutputCaptureSink.h"

#include <QDateTime>
#include <QPointer>

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class AudioPreviewer;
class AudioSettings;
class BackgroundTaskRunner;
class BroadcastService;
class MicrophoneService;
class PreflightFileCache;
class RecordingService;
class PcmBuffer;
class PlayoutEngine;
class UserDefaults;

// The dead-air watch: listens to the mixed program as a program-output sink, measures each
// block's peak on the sink queue and times the silence on the main thread. Holds the two safety
// preferences. On dead air with auto-advance on and the engine playing it skips to the next item
// once per silence, whether or not any view is shown.
//
// Silence is dead air only while the station is on air (the log plays or a stream is live), and
// counts from the moment it went on air: an idle studio is calm, and a dead item started from
// idle is caught after the threshold.
//
// A watch that stops receiving blocks reports a stale feed instead of keeping its last verdict:
// a stale feed is not silence (the decks may be playing fine), so it never raises dead air.
//
// Created as a shared_ptr (the sink box holds it weakly); main thread, except the sink operation.
class OnAirSafetyCenter final : public KestovaneObservableModel,
                                public ProgramOutputCaptureSink,
                                public std::enable_shared_from_this<OnAirSafetyCenter> {
    Q_OBJECT
public:
    static constexpr float kSilenceLevel = 0.003f;
    static constexpr double kDefaultSilenceThresholdSeconds = 10.0;
    static constexpr double kStaleFeedSeconds = 1.0;
    static constexpr double kStaleCheckInterval = 0.25;

    OnAirSafetyCenter(UserDefaults& defaults, Clock& clock = Clock::shared(),
        std::shared_ptr<BackgroundTaskRunner> fileTestRunner = {}, QObject* parent = nullptr);
    ~OnAirSafetyCenter() override;

    // The engine that dead air advances and whose files the preflight tests; may be left unset.
    void setPlayoutEngine(PlayoutEngine* engine);
    // Reads the selected saved streaming profile's `enabled` flag (none when none can be read).
    void setSelectedProfileEnabledReader(std::function<std::optional<bool>()> reader);
    // The cue player whose output the preflight's "Preview Output" judges; may be left unset.
    void setPreviewer(AudioPreviewer* previewer);
    // Reads the selected saved streaming profile for the recovery menu's "Reconnect Stream".
    void setSelectedStreamConfigReader(std::function<std::optional<BroadcastStreamConfig>()> reader);
    // The selected saved profile as the streaming service takes it; none when none can be read.
    std::optional<BroadcastStreamConfig> selectedStreamConfig() const;

    // Main thread: the eleven checks of the studio as it is now. Writes nothing; the file checks
    // use the results the worker already has.
    QList<OnAirSafetyCheck> buildPreflightChecks(const PlayoutEngine& engine, const AudioSettings& settings,
        const MicrophoneService& microphone, const RecordingService& recording, BroadcastService& broadcast) const;
    PreflightFileCache& fileCache() const { return *m_fileCache; }
    // Why the engine's program reaches no device (its output's own reason); none while a device
    // takes it. The watch hears the mix before the device, so it cannot tell.
    static std::optional<QString> programDeviceProblem(const PlayoutEngine& engine);

    std::optional<QDateTime> lastPreflightRunAt() const { return m_lastPreflightRunAt; }
    const QList<OnAirSafetyCheck>& preflightChecks() const { return m_preflightChecks; }
    void storePreflightRun(const QDateTime& runAt, const QList<OnAirSafetyCheck>& checks);
    // A fresh evaluation for the stored list while it is shown: taken when a row's text or level
    // changed (the time of the run stays); nothing is announced otherwise.
    void refreshPreflightChecks(const QList<OnAirSafetyCheck>& checks);

    // Registers the centre with the service's program mix; only the first call does anything.
    void bind(BroadcastService& service);

    // Sink queue: one pass over the block, then one queued call to the main thread.
    void receiveProgramOutputBuffer(const PcmBuffer& buffer) override;
    static float programPeakLevel(const PcmBuffer& buffer);

    // Main thread: advances the watch by one block.
    void handleProgramLevel(float level);

    BroadcastService* broadcastService() const;
    bool isBound() const { return m_isBound; }
    float lastProgramLevel() const { return m_lastProgramLevel; }
    bool isDeadAirDetected() const { return m_isDeadAirDetected; }
    double deadAirSeconds() const { return m_deadAirSeconds; }
    bool isProgramFeedStale() const { return m_isProgramFeedStale; }
    std::optional<QDateTime> lastSignalAt() const { return m_lastSignalAt; }

    double silenceThresholdSeconds() const { return m_silenceThresholdSeconds; }
    void setSilenceThresholdSeconds(double seconds);
    bool autoAdvanceEnabled() const { return m_autoAdvanceEnabled; }
    void setAutoAdvanceEnabled(bool enabled);

signals:
    void isBoundChanged();
    void lastProgramLevelChanged();
    void isDeadAirDetectedChanged();
    void deadAirSecondsChanged();
    void isProgramFeedStaleChanged();
    void silenceThresholdSecondsChanged();
    void autoAdvanceEnabledChanged();
    void preflightChecksChanged();

private:
    void handleDeadAirChange();
    bool isOnAir() const;
    void checkFeed();
    void syncFileUrls();

    UserDefaults& m_defaults;
    Clock& m_clock;
    QPointer<BroadcastService> m_broadcastService;
    QPointer<PlayoutEngine> m_engine;
    QPointer<AudioPreviewer> m_previewer;
    TimerId m_feedTimer = kNoTimer;
    std::unique_ptr<PreflightFileCache> m_fileCache;
    std::function<std::optional<bool>()> m_selectedProfileEnabled;
    std::function<std::optional<BroadcastStreamConfig>()> m_selectedStreamConfig;
    std::optional<QDateTime> m_lastPreflightRunAt;
    QList<OnAirSafetyCheck> m_preflightChecks;

    bool m_isBound = false;
    std::optional<double> m_silenceStartedAt; // monotonic seconds
    std::optional<QDateTime> m_lastSignalAt;
    double m_lastBlockAt = 0.0; // monotonic seconds of the last handled block (or of bind)
    float m_lastProgramLevel = 0.0f;
    bool m_isDeadAirDetected = false;
    double m_deadAirSeconds = 0.0;
    bool m_isProgramFeedStale = false;
    double m_silenceThresholdSeconds = kDefaultSilenceThresholdSeconds;
    bool m_autoAdvanceEnabled = false;
};

} // namespace kestovane
