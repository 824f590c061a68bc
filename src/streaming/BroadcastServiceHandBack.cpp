// BroadcastService: handing the program over between the local output and the on-air monitor.
//
// Each path is heard a latency after it renders: what the local output renders now is heard after
// its own output's latency, what the monitor renders after the monitor output's, and a monitor
// output that goes away takes the audio still in its buffers with it. So the hand-over is a
// cross-fade on both graphs' main mixers, ramped frame by frame on their audio threads and timed
// by both outputs' measured latencies: the fade of the path heard sooner begins that many frames
// later, so that on the device one path fades out while the other fades in, without a gap, a cut
// or more doubling than the fade itself. A monitor that starts is silent until its stream is heard
// and the program's audio has reached its mix; a monitor that leaves goes only once its fade-out
// has been heard. While the monitor plays, the local graph's main mixer stays at 0.

#include "streaming/BroadcastService.h"

#include "platform/audio/MixerNode.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/ProgramOutput.h"
#include "streaming/ProgramMixInlets.h"

#include "audio/AudioSettings.h"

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

float BroadcastService::wantedMonitorVolume() const
{
    return monitorWanted() ? std::clamp(m_settings->onAirMonitorVolume() / 100.0f, 0.0f, 1.0f) : 0.0f;
}

void BroadcastService::setLocalHandOverGain(float gain)
{
    if (m_engine) {
        m_engine->audioGraph().mainMixer().setOutputVolume(gain);
    }
}

bool BroadcastService::takeOverFromLocalOutput()
{
    if (m_isOnAirMonitorPlaying) {
        return false;
    }
    if (!monitorOutput()) {
        // A monitor heard as it renders (a test's own output) takes over at once.
        cancelHandOver();
        m_graph->mainMixer().setOutputVolume(wantedMonitorVolume());
        setLocalHandOverGain(0.0f);
        return false;
    }
    if (m_handOverTimer != kNoTimer && !m_handingBack) {
        return true; // under way
    }
    cancelHandOver();
    const double askedAt = Clock::shared().monotonicSeconds();
    m_takeOverFromFrame = m_graph->currentFrame();
    m_handOverTimer = Clock::shared().every(kTakeOverPollSeconds, [this, askedAt] {
        if (monitorHeardWithProgram() || Clock::shared().monotonicSeconds() - askedAt >= kTakeOverWaitLimitSeconds) {
            startCrossFade(true);
        }
    }, this);
    return true;
}

// The monitor's stream plays what the mix rendered since the take-over was asked for (so its
// latency is the stream's own, not a guess), and every program source with audio on its way
// through the mix plays it (its jitter queue has filled to where it starts).
bool BroadcastService::monitorHeardWithProgram() const
{
    const DeviceAudioOutput* device = monitorOutput();
    if (!device || device->isOnNullDevice()) {
        return false;
    }
    const std::int64_t heard = m_graph->currentFrame() - device->latencyFrames();
    if (heard < m_takeOverFromFrame + m_graph->framesFor(device->options().bufferSeconds + device->serverQueueSeconds())) {
        return false;
    }
    using Source = ProgramMixInlets::Source;
    for (const Source source : {Source::deckA, Source::deckB, Source::overlay, Source::secondOverlay}) {
        const BroadcastPCMQueue::Snapshot queue = m_inlets->queue(source).snapshot();
        if (queue.bufferedFrames > 0 && !queue.isPrimed) {
            return false;
        }
    }
    return true;
}

bool BroadcastService::handBackToLocalOutput()
{
    if (m_handingBack) {
        return true;
    }
    // A monitor not yet fading in was never heard: the local output never left.
    if (!m_isPrepared || !m_outputIsMonitor || !m_output || (!m_isOnAirMonitorPlaying && !m_crossFading)) {
        return false;
    }
    cancelHandOver();
    m_handingBack = true;
    // The players are heard again through the local graph's main mixer, which fades in.
    setOnAirMonitorPlaying(false);
    startCrossFade(false);
    return true;
}

// What each path renders next is heard after its own latency: the fade of the path heard sooner
// begins later by the difference, so that both fades are heard together, and the path that goes
// a little later still, so that a latency misread doubles the program briefly instead of leaving
// a gap. Each ramp starts from the gain its mixer applies at that moment.
void BroadcastService::startCrossFade(bool towardMonitor)
{
    Clock::shared().cancel(std::exchange(m_handOverTimer, kNoTimer));
    const double monitorLatency = monitorLatencySeconds();
    const double localLatency = localOutputLatencySeconds();
    const double heardIn = std::max(monitorLatency, localLatency);
    double monitorDelay = heardIn - monitorLatency;
    double localDelay = heardIn - localLatency;
    (towardMonitor ? localDelay : monitorDelay) += kHandOverMarginSeconds;
    m_graph->mainMixer().rampOutputVolume(towardMonitor ? wantedMonitorVolume() : 0.0f,
        m_graph->framesFor(kHandOverFadeSeconds), m_graph->framesFor(monitorDelay));
    if (m_engine) {
        AudioGraph& local = m_engine->audioGraph();
        local.mainMixer().rampOutputVolume(towardMonitor ? 0.0f : 1.0f, local.framesFor(kHandOverFadeSeconds), local.framesFor(localDelay));
    }
    m_crossFading = true;
    m_handOverTimer = Clock::shared().after(std::max(monitorDelay, localDelay) + kHandOverFadeSeconds,
        [this, towardMonitor] { finishCrossFade(towardMonitor); }, this);
}

void BroadcastService::finishCrossFade(bool towardMonitor)
{
    m_handOverTimer = kNoTimer;
    m_crossFading = false;
    if (towardMonitor) {
        m_graph->mainMixer().setOutputVolume(wantedMonitorVolume()); // a volume moved during the fade
        setOnAirMonitorPlaying(true);
        return;
    }
    // The monitor output leaves once its buffers have played the fade.
    m_handOverTimer = Clock::shared().after(monitorLatencySeconds() + kHandOverMarginSeconds, [this] {
        m_handOverTimer = kNoTimer;
        cancelHandOver();
        updateCaptureRouting(); // the monitor output gives way to the silent one
    }, this);
}

void BroadcastService::cancelHandOver()
{
    Clock::shared().cancel(std::exchange(m_handOverTimer, kNoTimer));
    m_crossFading = false;
    m_handingBack = false;
}

} // namespace kestovane
