/*
 * Gathers the microphone service's meter readings into one comparable value and refreshes it on a
 * timer, signalling only when something changed. start() reads once before arming the timer, so
 * the first values don't wait for an interval; the destructor stops the timer.
 */
#include "microphone/MicMeterSnapshot.h"

#include "microphone/MicrophoneService.h"

namespace kestovane {

MicMeterSnapshot MicMeterSnapshot::of(const MicrophoneService& service)
{
    return {service.rmsDBFS(), service.peakDBFS(), service.rmsMeterLevel(), service.peakMeterLevel(),
        service.compressorGainReductionDB(), service.limiterGainReductionDB(), service.isSignalActive(), service.isClipDetected()};
}

MicMeterSnapshotRefresh::MicMeterSnapshotRefresh(MicrophoneService& service, QObject* parent)
    : QObject(parent)
    , m_service(&service)
{
}

MicMeterSnapshotRefresh::~MicMeterSnapshotRefresh()
{
    stop();
}

void MicMeterSnapshotRefresh::start()
{
    // A second timer would overwrite the first one's handle, and stop() could then no longer
    // cancel the first.
    if (isRunning()) {
        return;
    }
    refresh();
    m_timer = Clock::shared().every(kRefreshInterval, [this] { refresh(); }, this);
}

void MicMeterSnapshotRefresh::stop()
{
    Clock::shared().cancel(m_timer);
    m_timer = kNoTimer;
}

void MicMeterSnapshotRefresh::refresh()
{
    if (!m_service) {
        return;
    }
    const MicMeterSnapshot next = MicMeterSnapshot::of(*m_service);
    if (next != m_snapshot) {
        // Stored before the signal, so a receiver that reads the snapshot gets the new values.
        m_snapshot = next;
        emit snapshotChanged();
    }
}

} // namespace kestovane
