#include "platform/audio/BlockTap.h"

#include "platform/audio/PcmBuffer.h"
#include "platform/audio/RealTimePriority.h"
#include "platform/audio/StereoInterleave.h"

#include <algorithm>
#include <future>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestovane {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

// A futex rather than std::counting_semaphore: the semaphore's waiter first spins and yields the
// processor several times (a system call each) before it sleeps, and its post is a system call
// even when nobody waits; here the tap thread goes straight to sleep and only a sleeper is woken.
void sleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t value)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void wakeSleeper(std::atomic<std::uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace

BlockTap::BlockTap(int blockFrames, int ringBlocks, Supply supply, Handler handler, Pacing pacing, int blocksPerWake,
    RunEnded runEnded, const std::shared_ptr<RealTimePriority>& readerPriority)
    : m_blockFrames(std::max(blockFrames, 1))
    , m_ringBlocks(std::max(ringBlocks, 2))
    , m_supply(std::move(supply))
    , m_handler(std::move(handler))
    , m_runEnded(std::move(runEnded))
    , m_pacing(pacing)
    , m_slots(new std::unique_ptr<PcmBuffer>[std::size_t(m_ringBlocks)])
    , m_blocksPerWake(clampedBlocksPerWake(blocksPerWake))
{
    refill(); // before the audio thread can push: the first blocks need no wake
    std::promise<pid_t> started;
    m_thread = std::thread([this, &started] {
        started.set_value(gettid());
        loop();
    });
    m_readerThread = started.get_future().get();
    if (readerPriority) {
        readerPriority->promote(m_readerThread);
    }
}

BlockTap::~BlockTap()
{
    m_stopping.store(true, std::memory_order_seq_cst);
    m_tapSleeping.store(0, std::memory_order_seq_cst);
    wakeSleeper(m_tapSleeping);
    m_thread.join();
}

int BlockTap::clampedBlocksPerWake(int blocks) const
{
    return std::clamp(blocks, 1, m_ringBlocks / 2);
}

void BlockTap::setBlocksPerWake(int blocks)
{
    m_blocksPerWake.store(clampedBlocksPerWake(blocks), std::memory_order_relaxed);
    // Fewer may now be enough: a tap thread asleep over as many blocks as the new count hands them on.
    wakeIfSleeping();
}

std::int64_t BlockTap::fullBlocks() const
{
    return m_filled.load(std::memory_order_seq_cst) - m_taken.load(std::memory_order_relaxed);
}

void BlockTap::wakeIfSleeping() noexcept
{
    // What the caller stored (a full block, the delivery asked for) goes before the flag is read:
    // see nothingToCut(). Only a push that may wake the thread pays for this ordering.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_tapSleeping.load(std::memory_order_seq_cst) == 1 && m_tapSleeping.exchange(0, std::memory_order_seq_cst) == 1) {
        wakeSleeper(m_tapSleeping);
    }
}

void BlockTap::push(const float* interleaved, int frames) noexcept
{
    const std::int64_t filledBefore = m_filled.load(std::memory_order_relaxed);
    while (frames > 0) {
        const std::int64_t filled = m_filled.load(std::memory_order_relaxed);
        if (filled >= m_supplied.load(std::memory_order_acquire)) {
            const bool supplyFailed = m_supplyFailed.load(std::memory_order_acquire);
            if (m_pacing == Pacing::offline && !supplyFailed && !m_stopping.load(std::memory_order_acquire)) {
                wakeIfSleeping(); // every slot full: more than blocksPerWake() wait, so it stays awake
                m_roomFreed.acquire();
                continue;
            }
            if (supplyFailed) {
                wakeIfSleeping(); // the tap thread asks the supply again
            }
            m_droppedFrames.fetch_add(frames, std::memory_order_relaxed);
            break;
        }
        PcmBuffer& block = *slot(filled);
        const int count = std::min(frames, m_blockFrames - m_fillOffset);
        float* const* planes = block.floatChannelData();
        deinterleaveStereo(interleaved, count, planes[0] + m_fillOffset, planes[1] + m_fillOffset);
        interleaved += 2 * std::size_t(count);
        frames -= count;
        m_fillOffset += count;
        if (m_fillOffset == m_blockFrames) {
            m_fillOffset = 0;
            // Release, not a full barrier: a full barrier would hold the audio thread until every
            // store of the block had reached memory the tap thread's core may still have cached.
            m_filled.store(filled + 1, std::memory_order_release);
        }
    }
    const std::int64_t filled = m_filled.load(std::memory_order_relaxed);
    if (filled > filledBefore && filled - m_taken.load(std::memory_order_acquire) >= blocksPerWake()) {
        wakeIfSleeping();
    }
}

bool BlockTap::fitsBlock(const PcmBuffer* buffer) const
{
    return buffer && buffer->channelCount() >= 2 && buffer->stride() == 1 && buffer->frameCapacity() >= m_blockFrames
        && buffer->floatChannelData();
}

void BlockTap::refill()
{
    const std::int64_t taken = m_taken.load(std::memory_order_relaxed);
    std::int64_t supplied = m_supplied.load(std::memory_order_relaxed);
    while (supplied < taken + m_ringBlocks) {
        std::unique_ptr<PcmBuffer> buffer = m_supply ? m_supply(m_blockFrames) : nullptr;
        if (!fitsBlock(buffer.get())) {
            m_supplyFailed.store(true, std::memory_order_release);
            break;
        }
        slot(supplied) = std::move(buffer);
        m_supplied.store(++supplied, std::memory_order_release);
        m_supplyFailed.store(false, std::memory_order_release);
    }
    // An offline push waiting for an empty buffer is woken once per refill, with every free slot
    // filled, not once per block.
    if (m_pacing == Pacing::offline) {
        m_roomFreed.release();
    }
}

// The flag goes up before the blocks are looked at, and push() publishes a full block before it
// looks at the flag: a push that the look misses sees the flag and posts.
bool BlockTap::nothingToCut() const
{
    if (m_stopping.load(std::memory_order_seq_cst)) {
        return false;
    }
    const std::int64_t full = fullBlocks();
    if (full >= blocksPerWake()) {
        return false;
    }
    return full < 1 || m_deliverUpTo.load(std::memory_order_seq_cst) <= m_taken.load(std::memory_order_relaxed);
}

void BlockTap::loop()
{
    for (;;) {
        m_tapSleeping.store(1, std::memory_order_seq_cst);
        if (nothingToCut()) {
            sleepWhile(m_tapSleeping, 1); // returns at once when the word is 0 already
        }
        m_tapSleeping.store(0, std::memory_order_seq_cst);
        if (m_stopping.load(std::memory_order_acquire)) {
            m_roomFreed.release();
            return;
        }
        if (m_supplyFailed.load(std::memory_order_acquire)) {
            refill(); // a wake is the time to try again
        }
        while (fullBlocks() >= 1) {
            cutRun();
        }
    }
}

// At most blocksPerWake() blocks, then the slots they left get fresh buffers and the run's end is
// announced: a run never grows without end while an offline render keeps the ring filled.
void BlockTap::cutRun()
{
    const int runLength = blocksPerWake();
    int cut = 0;
    while (cut < runLength && fullBlocks() >= 1) {
        const std::int64_t taken = m_taken.load(std::memory_order_relaxed);
        std::unique_ptr<PcmBuffer> block = std::move(slot(taken));
        m_taken.store(taken + 1, std::memory_order_release);
        block->setFrameLength(m_blockFrames);
        if (m_handler) {
            m_handler(std::move(block));
        }
        ++cut;
    }
    // The slots get their buffers before the run goes on: the consumers that run ends wake give
    // buffers back to the same supply, and would otherwise contend with the refill for it.
    refill();
    if (m_runEnded) {
        m_runEnded();
    }
    {
        std::lock_guard lock(m_deliveredLock);
        m_blocksDelivered += cut;
    }
    m_deliveredChanged.notify_all();
}

std::int64_t BlockTap::blocksDelivered() const
{
    std::lock_guard lock(m_deliveredLock);
    return m_blocksDelivered;
}

void BlockTap::waitUntilDelivered()
{
    const std::int64_t expected = m_filled.load(std::memory_order_acquire);
    std::int64_t asked = m_deliverUpTo.load(std::memory_order_relaxed);
    while (asked < expected && !m_deliverUpTo.compare_exchange_weak(asked, expected, std::memory_order_seq_cst)) {
    }
    wakeIfSleeping();
    // Frames dropped never reach a block, so every block filled is delivered in time.
    std::unique_lock lock(m_deliveredLock);
    m_deliveredChanged.wait(lock, [&] { return m_blocksDelivered >= expected; });
}

} // namespace kestovane
