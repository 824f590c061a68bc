#include "platform/audio/BlockTap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestovane {

namespace {

std::int64_t ringCapacity(int blockFrames, int ringFrames)
{
    const auto wanted = std::max<std::int64_t>(ringFrames, 2 * std::int64_t(std::max(blockFrames, 1)));
    return std::int64_t(std::bit_ceil(std::uint64_t(wanted)));
}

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

BlockTap::BlockTap(int blockFrames, int ringFrames, Handler handler, Pacing pacing, int blocksPerWake, RunEnded runEnded)
    : m_blockFrames(std::max(blockFrames, 1))
    , m_capacity(ringCapacity(blockFrames, ringFrames))
    , m_mask(m_capacity - 1)
    , m_blocksPerWake(int(std::clamp<std::int64_t>(blocksPerWake, 1, std::max<std::int64_t>(1, m_capacity / m_blockFrames / 2))))
    , m_handler(std::move(handler))
    , m_runEnded(std::move(runEnded))
    , m_pacing(pacing)
    , m_ring(new float[std::size_t(2 * m_capacity)]())
    , m_block(new float[std::size_t(2 * m_blockFrames)]())
    , m_thread([this] { loop(); })
{
}

BlockTap::~BlockTap()
{
    m_stopping.store(true, std::memory_order_seq_cst);
    m_tapSleeping.store(0, std::memory_order_seq_cst);
    wakeSleeper(m_tapSleeping);
    m_thread.join();
}

std::int64_t BlockTap::readable() const
{
    return m_written.load(std::memory_order_seq_cst) - m_read.load(std::memory_order_acquire);
}

void BlockTap::wakeIfSleeping() noexcept
{
    // What the caller stored (the frames, the delivery asked for) goes before the flag is read:
    // see nothingToCut(). Only a push that may wake the thread pays for this ordering.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_tapSleeping.load(std::memory_order_seq_cst) == 1 && m_tapSleeping.exchange(0, std::memory_order_seq_cst) == 1) {
        wakeSleeper(m_tapSleeping);
    }
}

void BlockTap::push(const float* interleaved, int frames) noexcept
{
    const std::int64_t writtenBefore = m_written.load(std::memory_order_relaxed);
    std::int64_t remaining = frames;
    while (remaining > 0) {
        const std::int64_t written = m_written.load(std::memory_order_relaxed);
        std::int64_t room = m_capacity - (written - m_read.load(std::memory_order_acquire));
        if (room <= 0) {
            if (m_pacing == Pacing::offline && !m_stopping.load(std::memory_order_acquire)) {
                wakeIfSleeping(); // a full ring holds more than blocksPerWake() blocks: it stays awake
                m_roomFreed.acquire();
                continue;
            }
            m_droppedFrames.fetch_add(remaining, std::memory_order_relaxed);
            break;
        }
        const std::int64_t count = std::min(room, remaining);
        for (std::int64_t done = 0; done < count;) {
            const std::int64_t at = (written + done) & m_mask;
            const std::int64_t run = std::min(count - done, m_capacity - at);
            std::memcpy(m_ring.get() + 2 * at, interleaved + 2 * done, sizeof(float) * std::size_t(2 * run));
            done += run;
        }
        // Release, not a full barrier: a full barrier would hold the audio thread until every
        // store of the copy above had reached memory the tap thread's core may still have cached.
        m_written.store(written + count, std::memory_order_release);
        interleaved += 2 * count;
        remaining -= count;
    }
    if (m_written.load(std::memory_order_relaxed) / m_blockFrames > writtenBefore / m_blockFrames
        && readable() >= std::int64_t(m_blocksPerWake) * m_blockFrames) {
        wakeIfSleeping();
    }
}

// The flag goes up before the ring is looked at, and push() stores its frames before it looks at
// the flag: a push that the look misses sees the flag and posts.
bool BlockTap::nothingToCut() const
{
    if (m_stopping.load(std::memory_order_seq_cst)) {
        return false;
    }
    const std::int64_t available = readable();
    if (available >= std::int64_t(m_blocksPerWake) * m_blockFrames) {
        return false;
    }
    const std::int64_t read = m_read.load(std::memory_order_relaxed);
    return available < m_blockFrames || m_deliverUpTo.load(std::memory_order_seq_cst) < read + m_blockFrames;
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
        while (readable() >= m_blockFrames) {
            cutRun();
        }
    }
}

// At most blocksPerWake() blocks, then the run's end is announced: a run never grows without end
// while an offline render keeps the ring filled.
void BlockTap::cutRun()
{
    int cut = 0;
    while (cut < m_blocksPerWake && readable() >= m_blockFrames) {
        const std::int64_t read = m_read.load(std::memory_order_relaxed);
        m_handler(blockAt(read), m_blockFrames);
        // The room comes free only now: the handler may have read the block in the ring itself.
        m_read.store(read + m_blockFrames, std::memory_order_release);
        ++cut;
    }
    // An offline push waiting for room is woken once per run, with up to a run's room free, not
    // once per block: a push that found the ring full would otherwise wait again a block later.
    if (m_pacing == Pacing::offline) {
        m_roomFreed.release();
    }
    if (m_runEnded) {
        m_runEnded();
    }
    {
        std::lock_guard lock(m_deliveredLock);
        m_blocksDelivered += cut;
    }
    m_deliveredChanged.notify_all();
}

const float* BlockTap::blockAt(std::int64_t read)
{
    const std::int64_t at = read & m_mask;
    if (at + m_blockFrames <= m_capacity) {
        return m_ring.get() + 2 * at; // in one piece: no copy
    }
    for (std::int64_t done = 0; done < m_blockFrames;) {
        const std::int64_t from = (read + done) & m_mask;
        const std::int64_t run = std::min(m_blockFrames - done, m_capacity - from);
        std::memcpy(m_block.get() + 2 * done, m_ring.get() + 2 * from, sizeof(float) * std::size_t(2 * run));
        done += run;
    }
    return m_block.get();
}

std::int64_t BlockTap::blocksDelivered() const
{
    std::lock_guard lock(m_deliveredLock);
    return m_blocksDelivered;
}

void BlockTap::waitUntilDelivered()
{
    const std::int64_t written = m_written.load(std::memory_order_acquire);
    const std::int64_t expected = written / m_blockFrames;
    std::int64_t asked = m_deliverUpTo.load(std::memory_order_relaxed);
    while (asked < written && !m_deliverUpTo.compare_exchange_weak(asked, written, std::memory_order_seq_cst)) {
    }
    wakeIfSleeping();
    // Frames dropped never reach the ring, so every whole block written is delivered in time.
    std::unique_lock lock(m_deliveredLock);
    m_deliveredChanged.wait(lock, [&] { return m_blocksDelivered >= expected; });
}

} // namespace kestovane
