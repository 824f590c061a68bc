#include "streaming/BroadcastPCMQueue.h"

#include "platform/audio/PcmBuffer.h"
#include "platform/audio/StereoInterleave.h"
#include "platform/foundation/HugePages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace kestovane {

namespace {

constexpr int kPositionBits = 19;
constexpr std::uint64_t kPositionMask = (std::uint64_t(1) << kPositionBits) - 1;
static_assert(BroadcastPCMQueue::kCapacity == 1 << kPositionBits);
static_assert(BroadcastPCMQueue::kCapacity % BroadcastPCMQueue::kPageFrames == 0);
static_assert(BroadcastPCMQueue::kPageCount <= 256); // a page's memory is named by one byte

// Ring indices wrap with a mask: the capacity is a power of two.
constexpr int wrapped(int index)
{
    return index & (BroadcastPCMQueue::kCapacity - 1);
}

constexpr int wrappedPage(int page)
{
    return page & (BroadcastPCMQueue::kPageCount - 1);
}

constexpr int pageOf(int index)
{
    return index / BroadcastPCMQueue::kPageFrames;
}

constexpr int offsetInPage(int index)
{
    return index & (BroadcastPCMQueue::kPageFrames - 1);
}

// Frames from ring slot `index` on that lie in its page, at most `frames`.
constexpr int runInPage(int index, int frames)
{
    return std::min(frames, BroadcastPCMQueue::kPageFrames - offsetInPage(index));
}

int bufferedBetween(int readPosition, int writePosition)
{
    return wrapped(writePosition - readPosition);
}

// Whether the ring runs [a, a + lengthA) and [b, b + lengthB) share a slot.
bool runsOverlap(int a, int lengthA, int b, int lengthB)
{
    return lengthA > 0 && lengthB > 0 && (wrapped(b - a) < lengthA || wrapped(a - b) < lengthB);
}

// The frames a render is reading: bit 40 set while it reads, the first slot in bits 0-18 and the
// frame count in bits 19-39.
constexpr std::uint64_t kReadingBit = std::uint64_t(1) << 40;

std::uint64_t readingWindow(int from, int frames)
{
    return kReadingBit | std::uint64_t(from) | (std::uint64_t(frames) << kPositionBits);
}

} // namespace

// The fields every operation must see together. `sequence` changes with every published word, so
// a compare-exchange never mistakes a word that changed and changed back for an unchanged one.
struct BroadcastPCMQueue::State {
    int readPosition = 0;
    int writePosition = 0;
    bool isPrimed = false;
    int refillRampRemaining = 0; // 0...256
    std::uint32_t sequence = 0;  // 15 bits
    // Set when the queue ran dry while playing; a write that starts its source afresh clears it.
    // Still set when the queue plays again, the silence between was a hole in a playing source.
    bool holeOpen = false;

    int buffered() const { return bufferedBetween(readPosition, writePosition); }
    bool samePositions(const State& other) const
    {
        return readPosition == other.readPosition && writePosition == other.writePosition && isPrimed == other.isPrimed
            && refillRampRemaining == other.refillRampRemaining && holeOpen == other.holeOpen;
    }
};

// Bits: 0-18 read position, 19-37 write position, 38 primed, 39-47 crossfade count, 48-62 sequence,
// 63 hole open.
inline BroadcastPCMQueue::State BroadcastPCMQueue::unpack(std::uint64_t word)
{
    State state;
    state.readPosition = int(word & kPositionMask);
    state.writePosition = int((word >> kPositionBits) & kPositionMask);
    state.isPrimed = ((word >> 38) & 1) != 0;
    state.refillRampRemaining = int((word >> 39) & 0x1FF);
    state.sequence = std::uint32_t((word >> 48) & 0x7FFF);
    state.holeOpen = (word >> 63) != 0;
    return state;
}

inline std::uint64_t BroadcastPCMQueue::pack(const State& state)
{
    return std::uint64_t(state.readPosition) | (std::uint64_t(state.writePosition) << kPositionBits)
        | (std::uint64_t(state.isPrimed ? 1 : 0) << 38) | (std::uint64_t(state.refillRampRemaining) << 39)
        | (std::uint64_t((state.sequence + 1) & 0x7FFF) << 48) | (std::uint64_t(state.holeOpen ? 1 : 0) << 63);
}

BroadcastPCMQueue::BroadcastPCMQueue(FillSettings settings)
    : m_settings(settings)
    , m_ring(makeRing())
{
    for (int page = 0; page < kPageCount; ++page) {
        m_pageMemory[std::size_t(page)].store(std::uint8_t(page), std::memory_order_relaxed);
    }
    // Memory page 0 on top: the first page written takes it.
    for (int memory = kPageCount - 1; memory >= 0; --memory) {
        m_freePages[std::size_t(m_freePageCount++)] = {std::uint8_t(memory), std::uint8_t(memory)};
    }
}

namespace {

constexpr std::size_t kRingBytes = sizeof(float) * std::size_t(BroadcastPCMQueue::kChannelCount) * BroadcastPCMQueue::kCapacity;
constexpr std::align_val_t kRingAlignment{std::size_t(2) << 20};

} // namespace

// The ring (4 MiB) lies on huge pages where the kernel has them: a queue that holds seconds of
// audio reads and writes all over it, and with 4 KiB pages it would also keep missing the address
// translation cache.
std::unique_ptr<float[], BroadcastPCMQueue::RingDeleter> BroadcastPCMQueue::makeRing()
{
    auto* ring = static_cast<float*>(::operator new[](kRingBytes, kRingAlignment));
    adviseHugePages(ring, kRingBytes);
    std::fill(ring, ring + kRingBytes / sizeof(float), 0.0f);
    return std::unique_ptr<float[], RingDeleter>(ring);
}

void BroadcastPCMQueue::RingDeleter::operator()(float* ring) const
{
    ::operator delete[](ring, kRingAlignment);
}

BroadcastPCMQueue::~BroadcastPCMQueue() = default;

BroadcastPCMQueue::Snapshot BroadcastPCMQueue::snapshot() const
{
    const State state = unpack(m_state.load(std::memory_order_acquire));
    return {state.readPosition, state.writePosition, state.isPrimed, state.refillRampRemaining, state.buffered()};
}

void BroadcastPCMQueue::reset()
{
    // The ring's samples stay: no render reads a slot that was not written after the reset.
    std::uint64_t word = m_state.load(std::memory_order_seq_cst);
    while (!m_state.compare_exchange_weak(word, pack(State{0, 0, false, 0, unpack(word).sequence, false}),
        std::memory_order_seq_cst, std::memory_order_seq_cst)) {
    }
    m_lastOutput[0].store(0.0f, std::memory_order_relaxed);
    m_lastOutput[1].store(0.0f, std::memory_order_relaxed);
}

int BroadcastPCMQueue::trimStep() const
{
    const int target = m_settings.targetBufferedFrames;
    return target >= 16384 ? 2048 : (target >= 2048 ? target / 8 : 256);
}

void BroadcastPCMQueue::trimExcess(State& state) const
{
    const int buffered = state.buffered();
    const int target = m_settings.targetBufferedFrames;
    const int step = trimStep();
    int drop = 0;
    if (buffered > m_settings.maximumBufferedFrames) {
        drop = buffered - std::max(buffered - step, target);
    } else if (m_settings.burstWindowFrames > 0 && buffered > target + step) {
        drop = backlogDrop(state, buffered - target);
    }
    if (drop < 1) {
        return;
    }
    const int keep = buffered - drop;
    state.readPosition = wrapped(state.readPosition + drop);
    state.isPrimed = keep >= m_settings.minimumBufferedFrames;
    state.refillRampRemaining = kRefillRampFrames;
}

// A queue fed in bursts plays a burst whole: what a stalled producer hands over at once is late,
// not lost. A backlog that stays (the fill a step above the target at every render of a whole
// window) drains back to the target through its quiet stretches, the pauses between words, each
// shortened to kPauseKeptFrames, where nobody hears it go; one that has stayed
// kWindowsBeforeAudibleDrain windows running goes at once, in one crossfaded jump, so the latency
// is back within 10 s.
int BroadcastPCMQueue::backlogDrop(const State& state, int excess) const
{
    const int windows = m_windowsAboveTarget.load(std::memory_order_relaxed);
    if (windows < 1) {
        return 0;
    }
    if (windows >= kWindowsBeforeAudibleDrain) {
        return excess;
    }
    const int drop = std::min(excess, quietFramesAt(state.readPosition, excess + kPauseKeptFrames) - kPauseKeptFrames);
    return drop >= kRefillRampFrames ? drop : 0;
}

int BroadcastPCMQueue::quietFramesAt(int from, int most) const
{
    for (int k = 0; k < most; ++k) {
        const int index = wrapped(from + k);
        if (std::abs(ringSample(0, index)) >= kQuietLevel || std::abs(ringSample(1, index)) >= kQuietLevel) {
            return k;
        }
    }
    return most;
}

// A queue fed in bursts plays again after an underrun only once it has held audio for the length
// of its minimum fill: a burst that arrives all at once would otherwise start with no cushion, and
// the next, as late as its timing varies, would underrun again at each boundary. The wait becomes
// the cushion that absorbs the bursts' lateness from then on; a queue fed a trickle reaches its
// minimum fill in about that time anyway.
bool BroadcastPCMQueue::restedLongEnough(int silentSinceUnderrun) const noexcept
{
    return m_settings.burstWindowFrames <= 0 || silentSinceUnderrun >= m_settings.minimumBufferedFrames;
}

void BroadcastPCMQueue::noteRenderFill(int buffered, int frameCount) noexcept
{
    if (m_settings.burstWindowFrames <= 0) {
        return;
    }
    if (m_windowRenderedFrames >= m_settings.burstWindowFrames) {
        const bool stayedAbove = m_windowLowestFill > m_settings.targetBufferedFrames + trimStep();
        const int windows = m_windowsAboveTarget.load(std::memory_order_relaxed);
        m_windowsAboveTarget.store(stayedAbove ? std::min(windows + 1, kWindowsBeforeAudibleDrain) : 0, std::memory_order_relaxed);
        m_windowLowestFill = buffered;
        m_windowRenderedFrames = 0;
    } else {
        m_windowLowestFill = std::min(m_windowLowestFill, buffered);
    }
    m_windowRenderedFrames += frameCount;
}

void BroadcastPCMQueue::waitUntilNoRenderReads(int at, int frames) const
{
    for (;;) {
        const std::uint64_t window = m_renderWindow.load(std::memory_order_seq_cst);
        const bool reading = (window & kReadingBit) != 0;
        if (!reading || !runsOverlap(at, frames, int(window & kPositionMask), int((window >> kPositionBits) & 0x1FFFFF))) {
            return;
        }
        std::this_thread::yield();
    }
}

float* BroadcastPCMQueue::slot(int channel, int index) const noexcept
{
    const std::size_t memory = m_pageMemory[std::size_t(pageOf(index))].load(std::memory_order_relaxed);
    return m_ring.get() + (memory * kChannelCount + std::size_t(channel)) * kPageFrames + std::size_t(offsetInPage(index));
}

// The pages of slots that must have memory for this write are those from the read position's
// (the write position's when nothing is buffered) to the last one the write takes. The pages the
// reader has left since the last write give their memory back, the one left last on top, and the
// write's pages without memory take it from the top: they reuse what was read a moment ago and is
// still in the cache. A page left by the reader that the write wraps round onto keeps its memory
// until the reader passes it again.
void BroadcastPCMQueue::mapPagesForWrite(const State& state, int frames)
{
    const int buffered = state.buffered();
    const int start = buffered > 0 ? state.readPosition : state.writePosition;
    const int firstNeeded = pageOf(start);
    const int neededCount = std::min(kPageCount, (offsetInPage(start) + buffered + frames - 1) / kPageFrames + 1);
    const auto needed = [&](int page) { return wrappedPage(page - firstNeeded) < neededCount; };
    for (int page = m_firstUnreleasedPage; page != firstNeeded; page = wrappedPage(page + 1)) {
        if (m_pageHasMemory[std::size_t(page)] && !needed(page)) {
            m_pageHasMemory[std::size_t(page)] = false;
            m_freePages[std::size_t(m_freePageCount++)]
                = {m_pageMemory[std::size_t(page)].load(std::memory_order_relaxed), std::uint8_t(page)};
        }
    }
    m_firstUnreleasedPage = firstNeeded;
    const int firstWritten = pageOf(state.writePosition);
    const int writtenCount = std::min(kPageCount, (offsetInPage(state.writePosition) + frames - 1) / kPageFrames + 1);
    for (int k = 0; k < writtenCount; ++k) {
        const int page = wrappedPage(firstWritten + k);
        if (m_pageHasMemory[std::size_t(page)]) {
            continue;
        }
        // Never empty: the pages with memory that are not needed lie outside the needed ones.
        const FreePage free = m_freePages[std::size_t(--m_freePageCount)];
        // A render that began before an overflow or a trim dropped that page may still read it.
        waitUntilNoRenderReads(free.lastSlotPage * kPageFrames, kPageFrames);
        m_pageMemory[std::size_t(page)].store(free.memory, std::memory_order_relaxed);
        m_pageHasMemory[std::size_t(page)] = true;
    }
}

void BroadcastPCMQueue::copyIntoRing(const PcmBuffer& buffer, int skip, int frames, int at)
{
    waitUntilNoRenderReads(at, frames);
    const float* const* channels = buffer.floatChannelData();
    const std::size_t stride = std::size_t(buffer.stride());
    for (int done = 0; done < frames;) {
        const int index = wrapped(at + done);
        const int run = runInPage(index, frames - done);
        for (int ringChannel = 0; ringChannel < kChannelCount; ++ringChannel) {
            float* ring = slot(ringChannel, index);
            if (!channels) {
                std::fill(ring, ring + run, 0.0f);
                continue;
            }
            const float* source = channels[std::min(ringChannel, buffer.channelCount() - 1)] + std::size_t(skip + done) * stride;
            if (stride == 1) {
                std::memcpy(ring, source, sizeof(float) * std::size_t(run));
                continue;
            }
            for (int k = 0; k < run; ++k) {
                ring[k] = source[std::size_t(k) * stride];
            }
        }
        done += run;
    }
}

void BroadcastPCMQueue::write(const PcmBuffer& buffer, SourceRun run)
{
    const int length = buffer.frameLength();
    if (length <= 0) {
        return;
    }
    const int frames = std::min(length, kCapacity - 1);
    const int skip = length - frames;

    std::uint64_t word = m_state.load(std::memory_order_seq_cst);
    for (;;) {
        State state = unpack(word);
        // An overflow first gives up the oldest frames, so that no render starts on the slots
        // this write is about to replace.
        const int free = wrapped(state.readPosition - state.writePosition - 1);
        if (free < frames) {
            State dropped = state;
            dropped.readPosition = wrapped(state.readPosition + frames - free);
            dropped.refillRampRemaining = kRefillRampFrames;
            const std::uint64_t next = pack(dropped);
            if (!m_state.compare_exchange_weak(word, next, std::memory_order_seq_cst, std::memory_order_seq_cst)) {
                continue;
            }
            word = next;
            state = unpack(next);
        }
        mapPagesForWrite(state, frames);
        copyIntoRing(buffer, skip, frames, state.writePosition);

        // Publish the frames and trim. Renders meanwhile only moved the read side on; a reset
        // moved the write position, and the frames go again to the new one.
        for (;;) {
            State written = state;
            written.writePosition = wrapped(state.writePosition + frames);
            written.holeOpen = state.holeOpen && run == SourceRun::continues;
            trimExcess(written);
            if (m_state.compare_exchange_weak(word, pack(written), std::memory_order_seq_cst, std::memory_order_seq_cst)) {
                return;
            }
            const State now = unpack(word);
            if (now.writePosition != state.writePosition) {
                break;
            }
            state = now;
        }
    }
}

float BroadcastPCMQueue::ringSample(int channel, int index) const noexcept
{
    return *slot(channel, index);
}

void BroadcastPCMQueue::copyFromRing(int channel, int from, int frames, float* out, std::size_t stride) const noexcept
{
    for (int done = 0; done < frames;) {
        const int index = wrapped(from + done);
        const int run = runInPage(index, frames - done);
        const float* ring = slot(channel, index);
        for (int k = 0; k < run; ++k) {
            out[std::size_t(done + k) * stride] = ring[k];
        }
        done += run;
    }
}

void BroadcastPCMQueue::renderSilence(int frameCount, std::span<OutputBuffer> buffers, float* last) const noexcept
{
    const int fadePlayed = m_fadeFramesPlayed;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        OutputBuffer& buffer = buffers[i];
        if (!buffer.data) {
            continue;
        }
        const int channel = int(std::min<std::size_t>(i, 1));
        for (int k = 0; k < frameCount; ++k) {
            const int faded = fadePlayed + k + 1;
            const float value = faded <= kUnderrunFadeFrames
                ? m_fadeFrom[channel] * std::max(0.0f, 1.0f - float(faded) / float(kUnderrunFadeFrames))
                : 0.0f;
            buffer.data[std::size_t(k) * buffer.stride] = value;
        }
        last[channel] = buffer.data[std::size_t(frameCount - 1) * buffer.stride];
        buffer.byteSize = std::uint32_t(frameCount) * sizeof(float);
    }
}

void BroadcastPCMQueue::copyStereoFromRing(int from, int frames, float* interleaved) const noexcept
{
    for (int done = 0; done < frames;) {
        const int index = wrapped(from + done);
        const int run = runInPage(index, frames - done);
        interleaveStereo(slot(0, index), slot(1, index), run, interleaved + 2 * std::size_t(done));
        done += run;
    }
}

void BroadcastPCMQueue::renderFromRing(const State& state, int frameCount, int buffered, std::span<OutputBuffer> buffers,
    float* last, float* fadeFrom) const noexcept
{
    const int played = std::min(buffered, frameCount);
    const int ramp = state.refillRampRemaining;
    const int crossfaded = std::clamp(ramp, 0, played);
    // A source node's interleaved block takes both channels in one pass past the crossfade.
    const bool interleavedPair = buffers.size() == 2 && buffers[0].data && buffers[0].stride == 2 && buffers[1].stride == 2
        && buffers[1].data == buffers[0].data + 1;
    if (interleavedPair) {
        copyStereoFromRing(wrapped(state.readPosition + crossfaded), played - crossfaded, buffers[0].data + 2 * crossfaded);
    }
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        OutputBuffer& buffer = buffers[i];
        if (!buffer.data) {
            continue;
        }
        const int channel = int(std::min<std::size_t>(i, 1));
        const float held = last[channel];
        float* out = buffer.data;
        const std::size_t stride = std::size_t(buffer.stride);
        for (int k = 0; k < crossfaded; ++k) {
            const float sample = ringSample(channel, wrapped(state.readPosition + k));
            const int remaining = ramp - k;
            out[std::size_t(k) * stride] = held + (1.0f - float(remaining) / float(kRefillRampFrames)) * (sample - held);
        }
        if (!interleavedPair) {
            copyFromRing(channel, wrapped(state.readPosition + crossfaded), played - crossfaded, out + std::size_t(crossfaded) * stride, stride);
        }
        if (buffered > 0) {
            last[channel] = out[std::size_t(played - 1) * stride];
        }
        if (buffered < frameCount) {
            const float from = last[channel];
            if (i == std::size_t(channel)) {
                fadeFrom[channel] = from;
            }
            for (int k = 0; k < frameCount - played; ++k) {
                const float weight = std::max(0.0f, 1.0f - float(k + 1) / float(kUnderrunFadeFrames));
                out[std::size_t(played + k) * stride] = from * weight;
            }
            last[channel] = out[std::size_t(frameCount - 1) * stride];
        }
        buffer.byteSize = std::uint32_t(frameCount) * sizeof(float);
    }
}

int BroadcastPCMQueue::render(int frameCount, std::span<OutputBuffer> buffers) noexcept
{
    if (frameCount <= 0) {
        return 0;
    }
    std::uint64_t word = m_state.load(std::memory_order_seq_cst);
    for (;;) {
        const State state = unpack(word);
        const int buffered = state.buffered();
        State next = state;
        float last[2] = {m_lastOutput[0].load(std::memory_order_relaxed), m_lastOutput[1].load(std::memory_order_relaxed)};
        float fadeFrom[2] = {m_fadeFrom[0], m_fadeFrom[1]};
        int fadePlayed = m_fadeFramesPlayed;
        int silentSinceUnderrun = m_silentFramesSinceUnderrun;
        std::int64_t dryFrames = m_dryFrames;
        std::int64_t lacked = 0;

        if (!state.isPrimed && buffered >= m_settings.minimumBufferedFrames && restedLongEnough(silentSinceUnderrun)) {
            next.isPrimed = true;
            // The silence since the queue ran dry was a hole when the audio that ends it goes on
            // from where its source was then.
            lacked = state.holeOpen ? dryFrames : 0;
            next.holeOpen = false;
            dryFrames = 0;
        }
        if (!next.isPrimed) {
            // Silence, after whatever an underrun's fade has still to play. A crossfade armed by
            // the underrun (or a trim) stays armed, so the audio that follows fades in from here.
            renderSilence(frameCount, buffers, last);
            dryFrames += frameCount;
            if (buffered > 0) {
                silentSinceUnderrun = std::min(kCapacity, silentSinceUnderrun + frameCount);
            }
            fadePlayed = std::min(kUnderrunFadeFrames, fadePlayed + frameCount);
            if (fadePlayed >= kUnderrunFadeFrames) {
                last[0] = last[1] = 0.0f;
            }
        } else {
            const int played = std::min(buffered, frameCount);
            if (played > 0 && !announceReading(state.readPosition, played, word)) {
                continue; // the queue moved meanwhile: render from where it is now
            }
            renderFromRing(state, frameCount, buffered, buffers, last, fadeFrom);
            next.readPosition = wrapped(state.readPosition + played);
            fadePlayed = kUnderrunFadeFrames;
            if (buffered < frameCount) {
                next.isPrimed = false;
                next.holeOpen = true;
                dryFrames = frameCount - played;
                next.refillRampRemaining = kRefillRampFrames;
                fadePlayed = std::min(kUnderrunFadeFrames, frameCount - played);
                silentSinceUnderrun = 0;
            } else if (state.refillRampRemaining >= 1) {
                next.refillRampRemaining = std::max(0, state.refillRampRemaining - played);
            }
        }

        if (state.samePositions(next)
            || m_state.compare_exchange_weak(word, pack(next), std::memory_order_seq_cst, std::memory_order_seq_cst)) {
            m_lastOutput[0].store(last[0], std::memory_order_relaxed);
            m_lastOutput[1].store(last[1], std::memory_order_relaxed);
            m_fadeFrom[0] = fadeFrom[0];
            m_fadeFrom[1] = fadeFrom[1];
            m_fadeFramesPlayed = fadePlayed;
            m_silentFramesSinceUnderrun = silentSinceUnderrun;
            m_dryFrames = dryFrames;
            if (lacked > 0) {
                m_lackedFrames.fetch_add(lacked, std::memory_order_relaxed);
            }
            m_renderWindow.store(0, std::memory_order_release);
            noteRenderFill(buffered, frameCount);
            return 0;
        }
    }
}

bool BroadcastPCMQueue::announceReading(int from, int frames, std::uint64_t& word) noexcept
{
    m_renderWindow.store(readingWindow(from, frames), std::memory_order_seq_cst);
    // A write that dropped these frames before it could see the announcement is seen here.
    const std::uint64_t now = m_state.load(std::memory_order_seq_cst);
    if (now == word) {
        return true;
    }
    word = now;
    return false;
}

int BroadcastPCMQueue::renderInterleaved(float* interleaved, int frames) noexcept
{
    OutputBuffer channels[2] = {{interleaved, 2, 0}, {interleaved + 1, 2, 0}};
    return render(frames, channels);
}

} // namespace kestovane
