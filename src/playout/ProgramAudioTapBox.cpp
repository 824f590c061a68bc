#include "playout/ProgramAudioTapBox.h"

#include "analysis/SoftClip.h"
#include "platform/audio/AudioNode.h"
#include "platform/foundation/SerialQueue.h"
#include "playout/PlayoutProgramCaptureSink.h"
#include "playout/ProgramAudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace kestovane {

static_assert(ProgramAudioTapBox::prewarmCapacity >= kMaximumRenderBlockFrames,
    "a pooled buffer must hold any block the graph renders");

ProgramAudioTapBox::ProgramAudioTapBox(QString deckLabel, ProgramCaptureState captureState, float playbackGain,
    Pacing pacing)
    : m_deckLabel(std::move(deckLabel))
    , m_captureState(std::move(captureState))
    , m_playbackGain(playbackGain)
    , m_pacing(pacing)
{
    addBuffers(prewarmBufferCount);
    m_deliveryQueue = std::make_unique<SerialQueue>(QStringLiteral("Kestovane.ProgramAudioTap"));
    m_deliveryQueue->async([this] { deliveryLoop(); });
}

ProgramAudioTapBox::~ProgramAudioTapBox()
{
    m_stopping.store(true, std::memory_order_release);
    m_wake.release();
    m_deliveryQueue.reset(); // waits for a delivery under way, then the loop ends
}

std::optional<AudioFormat> ProgramAudioTapBox::format() const
{
    if (!m_prepared.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return AudioFormat{m_sampleRate.load(std::memory_order_relaxed), m_channels.load(std::memory_order_relaxed)};
}

QString ProgramAudioTapBox::deliveryQueueLabel() const
{
    return m_deliveryQueue->label();
}

// --- Audio thread -------------------------------------------------------------------------------

void ProgramAudioTapBox::prepare(const AudioFormat& format)
{
    if (format.sampleRate <= 0 || format.channels <= 0) {
        return; // keeps the format it had; a box never prepared passes the audio untouched
    }
    m_sampleRate.store(format.sampleRate, std::memory_order_relaxed);
    m_channels.store(format.channels, std::memory_order_relaxed);
    m_prepared.store(true, std::memory_order_release);
}

void ProgramAudioTapBox::process(float* interleaved, int frames)
{
    if (frames < 1 || !interleaved || !m_prepared.load(std::memory_order_acquire)) {
        return;
    }
    const AudioFormat format{m_sampleRate.load(std::memory_order_relaxed), m_channels.load(std::memory_order_relaxed)};
    applyGainWithSoftClip(std::span<float>(interleaved, std::size_t(frames) * std::size_t(format.channels)), frames,
        m_playbackGain);
    if (!m_captureState.hasConsumers()) {
        return;
    }
    if (frames > prewarmCapacity || format.channels != 2) {
        m_blocksNotCaptured.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ProgramAudioBuffer* buffer = nullptr;
    if (m_pacing == Pacing::offline) {
        while (!m_pool.pop(buffer)) {
            m_bufferFreed.acquire(); // offline rendering may wait; every buffer out comes back
        }
    } else if (!m_pool.pop(buffer)) {
        m_blocksNotCaptured.fetch_add(1, std::memory_order_relaxed);
        if (!m_poolRanDry.exchange(true, std::memory_order_acq_rel)) {
            m_wake.release(); // the delivery queue adds buffers
        }
        return;
    }
    buffer->fill(interleaved, frames, format);
    m_blocksHandedOver.fetch_add(1, std::memory_order_acq_rel);
    // Never full: it holds as many slots as the box has buffers.
    if (!m_handOver.push(buffer)) {
        m_blocksHandedOver.fetch_sub(1, std::memory_order_acq_rel);
        m_blocksNotCaptured.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_wake.release();
}

// --- Delivery queue -----------------------------------------------------------------------------

void ProgramAudioTapBox::deliveryLoop()
{
    for (;;) {
        m_wake.acquire();
        if (m_stopping.load(std::memory_order_acquire)) {
            return;
        }
        topUpPoolIfItRanDry();
        ProgramAudioBuffer* buffer = nullptr;
        while (m_handOver.pop(buffer)) {
            deliver(*buffer);
            buffer->setFrameLength(0);
            m_pool.push(buffer);
            if (m_pacing == Pacing::offline) {
                m_bufferFreed.release();
            }
            // Before the block counts as delivered, so that a caller who waited for it finds the
            // pool as this delivery left it.
            topUpPoolIfItRanDry();
            {
                std::lock_guard guard(m_deliveredLock);
                ++m_blocksDelivered;
            }
            m_deliveredChanged.notify_all();
            if (m_stopping.load(std::memory_order_acquire)) {
                return;
            }
        }
    }
}

void ProgramAudioTapBox::topUpPoolIfItRanDry()
{
    if (m_poolRanDry.exchange(false, std::memory_order_acq_rel)) {
        addBuffers(std::min(prewarmBufferCount, maximumReusableBuffers - bufferCount()));
    }
}

void ProgramAudioTapBox::deliver(ProgramAudioBuffer& buffer)
{
    const float own = m_ownCaptureGain.load(std::memory_order_relaxed);
    const float target = std::isnan(own) ? m_captureState.gain(m_deckLabel) : own;
    applyGainRamp(buffer, m_previousAppliedGain.value_or(target), target);
    m_previousAppliedGain = target;
    m_captureState.snapshotSinks(m_sinkSnapshot);
    for (const std::shared_ptr<PlayoutProgramCaptureSink>& sink : m_sinkSnapshot) {
        sink->receiveProgramBuffer(buffer, m_deckLabel);
    }
    releaseSinksOnMainThread();
}

// A consumer whose owner let go of it during the delivery would otherwise be destroyed here, on the
// delivery queue; consumers are main-thread objects.
void ProgramAudioTapBox::releaseSinksOnMainThread()
{
    for (std::shared_ptr<PlayoutProgramCaptureSink>& sink : m_sinkSnapshot) {
        if (sink.use_count() == 1) {
            runOnMainThread([last = std::move(sink)] {});
        }
    }
    m_sinkSnapshot.clear();
}

void ProgramAudioTapBox::addBuffers(int count)
{
    for (int i = 0; i < count; ++i) {
        auto buffer = std::make_unique<ProgramAudioBuffer>(prewarmCapacity);
        if (!m_pool.push(buffer.get())) {
            return;
        }
        m_buffers.push_back(std::move(buffer));
        m_bufferCount.store(int(m_buffers.size()), std::memory_order_release);
    }
}

// --- Any thread -----------------------------------------------------------------------------------

std::int64_t ProgramAudioTapBox::blocksDelivered() const
{
    std::lock_guard guard(m_deliveredLock);
    return m_blocksDelivered;
}

void ProgramAudioTapBox::waitUntilDelivered()
{
    const std::int64_t handedOver = m_blocksHandedOver.load(std::memory_order_acquire);
    std::unique_lock lock(m_deliveredLock);
    m_deliveredChanged.wait(lock, [&] { return m_blocksDelivered >= handedOver || m_stopping.load(); });
}

} // namespace kestovane
