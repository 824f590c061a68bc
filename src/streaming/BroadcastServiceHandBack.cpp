// BroadcastService: handing the program over between the local output and the on-air monitor.
//
// Each path is heard a latency after it renders: what the local output renders now is heard after
// its own latency, what the monitor renders after the monitor's, and a monitor output that goes
// away takes the audio still in its buffers with it. Cutting one path the moment the other starts
// drops hundreds of milliseconds of the program. So the path that takes over starts first, and the
// one that leaves is faded and ended only once the new one is heard.

#include "streaming/BroadcastService.h"

#include "platform/audio/MixerNode.h"
#include "playout/PlayoutEngine.h"

#include <algorithm>

namespace kestovane {

double BroadcastService::localOutputLatencySeconds() const
{
    if (!m_engine) {
        return 0.0;
    }
    const AudioGraph& local = m_engine->audioGraph();
    return double(local.outputLatencyFrames()) / std::max(local.sampleRate(), 1);
}

double BroadcastService::monitorLatencySeconds() const
{
    return double(m_graph->outputLatencyFrames()) / std::max(m_graph->sampleRate(), 1);
}

bool BroadcastService::handBackToLocalOutput()
{
    if (m_handingBack) {
        return true;
    }
    if (!m_isPrepared || !m_outputIsMonitor || !m_output || !m_isOnAirMonitorPlaying) {
        return false;
    }
    m_handingBack = true;
    setOnAirMonitorPlaying(false); // the local output renders the program from its next block on
    // The monitor's fade is rendered so that it is heard when the local output's first block is.
    const double wait = std::max(localOutputLatencySeconds() - monitorLatencySeconds(), 0.0);
    m_handBackTimer = Clock::shared().after(wait, [this] { fadeMonitorOut(); }, this);
    return true;
}

void BroadcastService::fadeMonitorOut()
{
    const float from = m_graph->mainMixer().outputVolume();
    auto step = std::make_shared<int>(0);
    m_handBackTimer = Clock::shared().every(kHandBackFadeSeconds / kHandBackFadeSteps, [this, from, step] {
        ++*step;
        m_graph->mainMixer().setOutputVolume(from * float(kHandBackFadeSteps - *step) / float(kHandBackFadeSteps));
        if (*step < kHandBackFadeSteps) {
            return;
        }
        Clock::shared().cancel(std::exchange(m_handBackTimer, kNoTimer));
        // The monitor output leaves once its buffers have played the fade.
        m_handBackTimer = Clock::shared().after(monitorLatencySeconds(), [this] {
            cancelHandBack();
            updateCaptureRouting(); // the monitor output gives way to the silent one
        }, this);
    }, this);
}

void BroadcastService::cancelHandBack()
{
    Clock::shared().cancel(std::exchange(m_handBackTimer, kNoTimer));
    m_handingBack = false;
}

bool BroadcastService::takeOverFromLocalOutput()
{
    if (m_isOnAirMonitorPlaying) {
        return false;
    }
    if (m_takeOverTimer != kNoTimer) {
        return true;
    }
    // A device output that has just started is heard only once its buffers are full.
    double monitorLatency = monitorLatencySeconds();
    if (const DeviceAudioOutput* device = monitorOutput()) {
        monitorLatency = std::max(monitorLatency, device->options().bufferSeconds + device->options().serverBufferSeconds);
    }
    if (monitorLatency <= 0.0) {
        return false; // a monitor heard as it renders
    }
    const double wait = std::max(monitorLatency - localOutputLatencySeconds(), 0.0) + kTakeOverMarginSeconds;
    m_takeOverTimer = Clock::shared().after(wait, [this] {
        m_takeOverTimer = kNoTimer;
        if (monitorWanted() && !monitorUnavailableReason()) {
            setOnAirMonitorPlaying(true);
        }
    }, this);
    return true;
}

void BroadcastService::cancelTakeOver()
{
    Clock::shared().cancel(std::exchange(m_takeOverTimer, kNoTimer));
}

} // namespace kestovane
