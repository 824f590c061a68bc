/*
 * Keeps two lock-free records that one writer updates and any thread reads: the device's pace,
 * from which the committed frame is worked out for a given moment, and the latest skips with a
 * running total of their frames. The pace sits under one sequence lock and each skip slot under
 * its own, so a reader that meets a change retries or gives the slot up. noteHandedOn() works the
 * other way: readers raise a mark, and skip() cuts later skips to it.
 */
#include "platform/audio/PlayedTimeline.h"

#include <algorithm>
#include <chrono>

namespace kestovane {

// A rate of zero would keep the elapsed frames at 0 and freeze the committed frame between
// reports, so it falls back to 48000.
PlayedTimeline::PlayedTimeline(int sampleRate)
    : m_sampleRate(sampleRate > 0 ? sampleRate : 48000)
{
}

std::int64_t PlayedTimeline::steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// --- The output ----------------------------------------------------------------------------------

void PlayedTimeline::ungate()
{
    m_sequence.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_gated.store(false, std::memory_order_relaxed);
    m_sequence.fetch_add(1, std::memory_order_release);
}

void PlayedTimeline::follow(std::int64_t heardFrame, std::int64_t atNanos, std::int64_t givenFrame, std::int64_t horizonFrames)
{
    m_sequence.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_heardFrame.store(heardFrame, std::memory_order_relaxed);
    m_heardNanos.store(atNanos, std::memory_order_relaxed);
    m_givenFrame.store(givenFrame, std::memory_order_relaxed);
    m_horizonFrames.store(horizonFrames, std::memory_order_relaxed);
    m_gated.store(true, std::memory_order_relaxed);
    m_sequence.fetch_add(1, std::memory_order_release);
}

void PlayedTimeline::skip(std::int64_t from, std::int64_t to)
{
    // Example: with 200 as the last skip's end and 300 handed on, skip(100, 500) keeps only [300,
    // 500). The kept skips stay ordered and disjoint, which both searches below rely on.
    from = std::max({from, m_lastSkipEnd, m_handedOn.load(std::memory_order_acquire)});
    if (from >= to) {
        return;
    }
    const std::int64_t index = m_skipCount.load(std::memory_order_relaxed);
    SkipSlot& slot = m_skips[std::size_t(index % kSkipCapacity)];
    // No reader asks for index -1, so the slot matches nobody until its fields are complete. Skip
    // 64 lands in slot 0 and takes the place of skip 0.
    slot.index.store(-1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.from.store(from, std::memory_order_relaxed);
    slot.to.store(to, std::memory_order_relaxed);
    // The total from before this skip: after [100, 150) and [300, 340) the slots hold 0 and 50.
    slot.skippedBefore.store(m_skippedTotal, std::memory_order_relaxed);
    slot.index.store(index, std::memory_order_release);
    m_skipCount.store(index + 1, std::memory_order_release);
    m_lastSkipEnd = to;
    m_skippedTotal += to - from;
}

// --- Readers -------------------------------------------------------------------------------------

bool PlayedTimeline::isGated() const
{
    return m_gated.load(std::memory_order_acquire);
}

std::int64_t PlayedTimeline::committedFrameAt(std::int64_t nanos) const
{
    for (;;) {
        const std::uint64_t before = m_sequence.load(std::memory_order_acquire);
        const bool gated = m_gated.load(std::memory_order_relaxed);
        const std::int64_t heard = m_heardFrame.load(std::memory_order_relaxed);
        const std::int64_t heardNanos = m_heardNanos.load(std::memory_order_relaxed);
        const std::int64_t given = m_givenFrame.load(std::memory_order_relaxed);
        const std::int64_t horizon = m_horizonFrames.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1U) != 0 || m_sequence.load(std::memory_order_relaxed) != before) {
            continue;
        }
        if (!gated) {
            return kEverything;
        }
        // A moment before the report counts as no time passed. Multiplying first keeps the
        // fraction: 10 ms at 48000 gives 10,000,000 * 48000 / 1,000,000,000 = 480 frames, so heard
        // 1000 with horizon 960 commits up to 2440, if that much was given.
        const std::int64_t elapsed = std::max<std::int64_t>(nanos - heardNanos, 0) * m_sampleRate / 1'000'000'000;
        // What the server was not given yet can still be dropped from the output's ring.
        return std::min(heard + elapsed + horizon, given);
    }
}

std::optional<PlayedTimeline::KeptSkip> PlayedTimeline::keptSkip(std::int64_t index) const
{
    const SkipSlot& slot = m_skips[std::size_t(index % kSkipCapacity)];
    if (slot.index.load(std::memory_order_acquire) != index) {
        return std::nullopt;
    }
    KeptSkip kept;
    kept.skip.from = slot.from.load(std::memory_order_relaxed);
    kept.skip.to = slot.to.load(std::memory_order_relaxed);
    kept.skippedBefore = slot.skippedBefore.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.index.load(std::memory_order_relaxed) != index) {
        return std::nullopt;
    }
    return kept;
}

// Skips are published in the order of their frames, so the search goes from the newest back. A
// slot found rewritten ends the search (every older one is forgotten too), unless it was the
// newest: the writer went round all the slots meanwhile, and the search begins again.
template <typename Visit>
void PlayedTimeline::visitNewestFirst(const Visit& visit) const
{
    for (;;) {
        const std::int64_t count = m_skipCount.load(std::memory_order_acquire);
        for (std::int64_t index = count - 1; index >= 0; --index) {
            const std::optional<KeptSkip> kept = keptSkip(index);
            if (!kept) {
                if (index == count - 1) {
                    break;
                }
                return;
            }
            if (!visit(*kept)) {
                return;
            }
            // Without this return the inner loop would run out with a count above zero, and the
            // outer one would visit the skips again.
            if (index == 0) {
                return;
            }
        }
        if (count == 0) {
            return;
        }
    }
}

std::optional<PlayedTimeline::Skip> PlayedTimeline::nextSkipAfter(std::int64_t frame) const
{
    std::optional<Skip> next;
    // An older skip that still ends after the frame replaces the newer one, so the last one taken
    // is the earliest.
    visitNewestFirst([&](const KeptSkip& kept) {
        if (kept.skip.to <= frame) {
            return false;
        }
        next = kept.skip;
        return true;
    });
    return next;
}

std::int64_t PlayedTimeline::framesSkippedBefore(std::int64_t frame) const
{
    // Before every skip still kept, those forgotten are counted as they were.
    std::int64_t skipped = 0;
    // Inside a skip only the earlier ones count. With [100, 150) and [300, 340), frame 320 gives
    // 50 and frame 400 gives 50 + 40 = 90.
    visitNewestFirst([&](const KeptSkip& kept) {
        if (kept.skip.to <= frame) {
            skipped = kept.skippedBefore + (kept.skip.to - kept.skip.from);
            return false;
        }
        skipped = kept.skippedBefore;
        return true;
    });
    return skipped;
}

void PlayedTimeline::noteHandedOn(std::int64_t frame)
{
    std::int64_t current = m_handedOn.load(std::memory_order_relaxed);
    // The mark only rises: a failed exchange reloads `current`, and the loop ends once another
    // reader has gone as far.
    while (frame > current && !m_handedOn.compare_exchange_weak(current, frame, std::memory_order_acq_rel)) {
    }
}

} // namespace kestovane
