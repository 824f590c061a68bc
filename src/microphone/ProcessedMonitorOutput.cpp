/*
 * Carries each microphone's processed voice to a monitor device. schedule() brings a block to the
 * mix format, interleaves it and writes it to that microphone's ring, which render() reads when
 * the graph's source node asks for audio. The two sides share the ring and the dropBefore mark, so
 * the writing side can discard audio without moving the read position. configure() switches the
 * path and, on the first enable, creates the output.
 */
#include "microphone/ProcessedMonitorOutput.h"

#include "platform/audio/BroadcastPCMConverterPool.h"
#include "platform/audio/FrameRing.h"
#include "platform/audio/PcmBuffer.h"

#include <algorithm>
#include <cstring>

namespace kestovane {

namespace {
// About 1.49 s at 44,100 Hz, over four times the lag cap. The margin matters because dropped
// frames keep their place until the render side skips them.
constexpr std::int64_t kRingFrames = 65536;
} // namespace

// One microphone's way to the monitor.
struct ProcessedMonitorOutput::Lane {
    FrameRing ring{0, kRingFrames, std::make_shared<DecodeSignal>()};
    // Frames before this written count are dropped by the render side.
    std::atomic<std::int64_t> dropBefore{0};
    BroadcastPCMConverterPool converter{PcmFormat::mix()}; // capture worker only
    std::vector<float> interleaved;                         // capture worker only

    // Frames marked as dropped are not counted, even before the render side skips them; otherwise
    // the next block would find the lag still too long and drop the one before it.
    std::int64_t pending() const
    {
        const std::int64_t written = ring.writtenFrames();
        return written - std::max(ring.position(), dropBefore.load(std::memory_order_acquire));
    }
    void dropQueued() { dropBefore.store(ring.writtenFrames(), std::memory_order_release); }
};

ProcessedMonitorOutput::ProcessedMonitorOutput(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    for (auto& lane : m_lanes) {
        lane = std::make_unique<Lane>();
        // The node's callback keeps this raw pointer. The lane is on the heap and m_lanes is
        // declared before m_graph, so it outlives the graph.
        Lane* raw = lane.get();
        SourceNode* node = m_graph.addSourceNode([this, raw](float* out, int frames) { render(*raw, out, frames); }, kSampleRate);
        m_graph.connectNode(node);
    }
}

ProcessedMonitorOutput::~ProcessedMonitorOutput()
{
    if (m_output) {
        m_output->stop();
    }
}

// --- Main thread ----------------------------------------------------------------------------------

void ProcessedMonitorOutput::configure(bool enabled, const QString& outputDeviceUID)
{
    const bool deviceChanges = outputDeviceUID != m_activeOutputDeviceUID;
    // Stored before the drop below, so schedule() turns later blocks away; a block already past
    // that check is discarded by render() while monitoring is off.
    m_enabled.store(enabled, std::memory_order_release);
    if (deviceChanges) {
        selectOutputDevice(outputDeviceUID);
    }
    if (!enabled) {
        for (auto& lane : m_lanes) {
            lane->dropQueued();
        }
        return;
    }
    ensureRunning();
}

void ProcessedMonitorOutput::selectOutputDevice(const QString& uid)
{
    if (uid.isEmpty()) {
        return;
    }
    if (m_output) {
        m_output->setDevice(uid);
    }
    m_activeOutputDeviceUID = uid;
}

void ProcessedMonitorOutput::ensureRunning()
{
    if (!m_options.useDevice) {
        return;
    }
    if (!m_output) {
        DeviceAudioOutput::Options options;
        options.bufferSeconds = kBufferSeconds;
        options.serverBufferSeconds = kServerBufferSeconds;
        // The presenter hears the voice as it is spoken: this queue never grows.
        options.maximumServerBufferSeconds = kServerBufferSeconds;
        options.serverAddress = m_options.serverAddress;
        options.streamName = QStringLiteral("Mic monitor");
        m_output = std::make_unique<DeviceAudioOutput>(m_graph, m_activeOutputDeviceUID, options);
    }
    if (!m_output->isRunning()) {
        m_output->start();
    }
}

DeviceAudioOutput::Underruns ProcessedMonitorOutput::underruns() const
{
    return m_output ? m_output->underruns() : DeviceAudioOutput::Underruns{};
}

std::int64_t ProcessedMonitorOutput::pendingFrames(CaptureMicrophone microphone) const
{
    return m_lanes[microphone == CaptureMicrophone::second ? 1 : 0]->pending();
}

// --- Capture worker -------------------------------------------------------------------------------

void ProcessedMonitorOutput::schedule(const PcmBuffer& buffer, CaptureMicrophone microphone)
{
    if (!isEnabled() || buffer.frameLength() <= 0) {
        return;
    }
    Lane& lane = *m_lanes[microphone == CaptureMicrophone::second ? 1 : 0];
    // Only earlier blocks count: with 14,700 frames waiting, a 480-frame block still joins them,
    // and if none of the 15,180 are played, the next block drops them all.
    if (lane.pending() > kMaximumPendingFrames) {
        lane.dropQueued(); // never lag the voice by much more than a third of a second
    }
    std::unique_ptr<PcmBuffer> converted;
    const PcmBuffer* source = &buffer;
    if (!audioFormatsMatch(buffer.format(), PcmFormat::mix())) {
        converted = lane.converter.convert(buffer);
        if (!converted) {
            return;
        }
        source = converted.get();
    }
    const int frames = source->frameLength();
    lane.interleaved.resize(std::size_t(frames) * 2);
    const float* const* channels = source->floatChannelData();
    for (int f = 0; f < frames; ++f) {
        lane.interleaved[std::size_t(f) * 2] = channels[0][f];
        lane.interleaved[std::size_t(f) * 2 + 1] = channels[1][f];
    }
    std::int64_t done = 0;
    // The ring may offer less room than the block needs: for 480 frames and room for 300, the
    // first pass copies 300 and the second takes 180 from float 600 on.
    while (done < frames) {
        std::int64_t room = 0;
        float* region = lane.ring.writeRegion(room);
        const std::int64_t count = std::min<std::int64_t>(room, frames - done);
        if (count <= 0) {
            break; // the ring is full: the render side has stopped; the rest is not heard
        }
        std::memcpy(region, lane.interleaved.data() + done * 2, std::size_t(count) * 2 * sizeof(float));
        lane.ring.commit(count);
        done += count;
    }
}

// --- Render thread --------------------------------------------------------------------------------

void ProcessedMonitorOutput::render(Lane& lane, float* interleaved, int frames) noexcept
{
    const std::int64_t dropBefore = lane.dropBefore.load(std::memory_order_acquire);
    const std::int64_t position = lane.ring.position();
    // Carries out a posted drop: at position 4,000 with the mark at 20,000, it skips 16,000
    // frames. A mark already passed does nothing.
    if (dropBefore > position) {
        lane.ring.skip(dropBefore - position);
    }
    std::int64_t got = 0;
    if (m_enabled.load(std::memory_order_acquire)) {
        got = lane.ring.read(interleaved, frames);
    } else {
        lane.ring.skip(lane.ring.readableFrames());
    }
    // A short or empty read leaves the tail of the output unwritten, so it is filled with silence.
    if (got < frames) {
        std::memset(interleaved + got * 2, 0, std::size_t(frames - got) * 2 * sizeof(float));
    }
}

} // namespace kestovane
