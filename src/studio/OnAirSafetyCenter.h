#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/KestovaneObservableModel.h"
#include "streaming/ProgramOutputCaptureSink.h"

#include <QDateTime>
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>

namespace kestovane {

class BroadcastService;
class PcmBuffer;
class PlayoutEngine;
class UserDefaults;

// The dead-air watch: listens to the mixed program as a program-output sink, measures each
// block's peak on the sink queue and times the silence on the main thread. Holds the two safety
// preferences. On dead air with auto-advance on and the engine playing it skips to the next item
// once per silence, whether or not any view is shown.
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

    OnAirSafetyCenter(UserDefaults& defaults, Clock& clock = Clock::shared(), QObject* parent = nullptr);
    ~OnAirSafetyCenter() override;

    // The engine that dead air advances; may be left unset.
    void setPlayoutEngine(PlayoutEngine* engine);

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

private:
    void handleDeadAirChange();
    void checkFeed();

    UserDefaults& m_defaults;
    Clock& m_clock;
    QPointer<BroadcastService> m_broadcastService;
    QPointer<PlayoutEngine> m_engine;
    TimerId m_feedTimer = kNoTimer;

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
