/*
 * Polls the microphone service on a timer, gathers its meter readings into one value and signals
 * when that value differs from the last.
 */
#include "app/MicMeterSnapshot.h"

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
    m_timer = Clock::shared().every(kRefreshInterval, [this] {
        // Without a service the last snapshot stays and no signal is sent.
        if (!m_service) {
            return;
        }
        const MicMeterSnapshot next = MicMeterSnapshot::of(*m_service);
        if (next != m_snapshot) {
            // Stored before the signal, so slots that run at once find the new readings in place.
            m_snapshot = next;
            emit snapshotChanged();
        }
    }, this);
}

MicMeterSnapshotRefresh::~MicMeterSnapshotRefresh()
{
    Clock::shared().cancel(m_timer);
}

} // namespace kestovane
