#pragma once

#include "platform/foundation/Clock.h"

#include <QObject>
#include <QPointer>

namespace kestovane {

class MicrophoneService;

// The microphone's readings as a meter draws them, taken from the service at a fixed pace rather
// than for every captured buffer.
struct MicMeterSnapshot {
    double rmsDBFS = -80;
    double peakDBFS = -80;
    double rmsMeterLevel = 0;
    double peakMeterLevel = 0;
    double compressorGainReductionDB = 0;
    double limiterGainReductionDB = 0;
    bool isSignalActive = false;
    bool isClipDetected = false;

    static MicMeterSnapshot of(const MicrophoneService& service);
    bool operator==(const MicMeterSnapshot&) const = default;
};

// Keeps a snapshot of the service, taken at start() and again every kRefreshInterval seconds on
// the Clock until stop(); snapshotChanged() only when a new one differs. The throttled meter views
// run it while they are shown. Main thread only.
class MicMeterSnapshotRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr double kRefreshInterval = 0.12;

    explicit MicMeterSnapshotRefresh(MicrophoneService& service, QObject* parent = nullptr);
    ~MicMeterSnapshotRefresh() override;

    // Takes a snapshot at once and then at every interval; nothing when it runs already.
    void start();
    void stop();
    bool isRunning() const { return m_timer != kNoTimer; }

    const MicMeterSnapshot& snapshot() const { return m_snapshot; }

signals:
    void snapshotChanged();

private:
    void refresh();

    QPointer<MicrophoneService> m_service;
    MicMeterSnapshot m_snapshot;
    TimerId m_timer = kNoTimer;
};

} // namespace kestovane
