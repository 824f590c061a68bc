/*
 * Holds the capture gains and the weakly held sinks in one shared block, which copies of the
 * handle have in common. Gains pass through separate atomics, while the sink table is read and
 * changed under a mutex. The table's length is mirrored in an atomic, so hasConsumers can answer
 * without that mutex. Expired entries are swept out by later calls that take the lock.
 */
#include "playout/ProgramCaptureState.h"

#include "playout/PlayoutProgramCaptureSink.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kestovane {

static_assert(std::atomic<float>::is_always_lock_free, "the audio thread reads the gains without locks");
static_assert(std::atomic<int>::is_always_lock_free, "the audio thread reads the consumer count without locks");

struct ProgramCaptureState::Shared {
    std::atomic<float> deckA{1.0f};
    std::atomic<float> deckB{1.0f};
    std::atomic<float> overlay{1.0f};
    // Entries in the table, live or not yet noticed gone.
    mutable std::atomic<int> tableSize{0};

    mutable std::mutex tableLock;
    mutable std::vector<std::weak_ptr<PlayoutProgramCaptureSink>> table;

    // Under tableLock.
    void dropExpired() const
    {
        std::erase_if(table, [](const std::weak_ptr<PlayoutProgramCaptureSink>& entry) { return entry.expired(); });
        // Stored even if nothing expired: removeSink erases first and relies on this to publish
        // the new length.
        tableSize.store(int(table.size()), std::memory_order_release);
    }
};

namespace {

bool sameSink(const std::weak_ptr<PlayoutProgramCaptureSink>& entry, const std::shared_ptr<PlayoutProgramCaptureSink>& sink)
{
    // Two pointers with neither ordered before the other share ownership; this also works on an
    // expired entry and needs no lock().
    return !entry.owner_before(sink) && !sink.owner_before(entry);
}

} // namespace

ProgramCaptureState::ProgramCaptureState()
    : m_shared(std::make_shared<Shared>())
{
}

ProgramCaptureState::Gains ProgramCaptureState::gains() const
{
    return {m_shared->deckA.load(std::memory_order_acquire), m_shared->deckB.load(std::memory_order_acquire),
        m_shared->overlay.load(std::memory_order_acquire)};
}

void ProgramCaptureState::setGains(Gains gains)
{
    m_shared->deckA.store(gains.deckA, std::memory_order_release);
    m_shared->deckB.store(gains.deckB, std::memory_order_release);
    m_shared->overlay.store(gains.overlay, std::memory_order_release);
}

float ProgramCaptureState::gain(QStringView deckLabel) const
{
    if (deckLabel == u"B") {
        return m_shared->deckB.load(std::memory_order_acquire);
    }
    if (deckLabel == u"Overlay" || deckLabel == u"Overlay 2" || deckLabel == u"O") {
        return m_shared->overlay.load(std::memory_order_acquire);
    }
    return m_shared->deckA.load(std::memory_order_acquire);
}

void ProgramCaptureState::addSink(const std::shared_ptr<PlayoutProgramCaptureSink>& sink)
{
    if (!sink) {
        return;
    }
    std::lock_guard guard(m_shared->tableLock);
    m_shared->dropExpired();
    const bool present = std::any_of(m_shared->table.begin(), m_shared->table.end(),
        [&sink](const std::weak_ptr<PlayoutProgramCaptureSink>& entry) { return sameSink(entry, sink); });
    if (!present) {
        m_shared->table.push_back(sink);
    }
    // Needed again after the push: with one live sink, dropExpired stored 1 and this makes it 2.
    m_shared->tableSize.store(int(m_shared->table.size()), std::memory_order_release);
}

void ProgramCaptureState::removeSink(const std::shared_ptr<PlayoutProgramCaptureSink>& sink)
{
    std::lock_guard guard(m_shared->tableLock);
    // A null sink matches nothing, but the sweep below still runs.
    std::erase_if(m_shared->table,
        [&sink](const std::weak_ptr<PlayoutProgramCaptureSink>& entry) { return sink && sameSink(entry, sink); });
    m_shared->dropExpired();
}

ProgramCaptureState::SinkList ProgramCaptureState::sinks() const
{
    SinkList list;
    snapshotSinks(list);
    return list;
}

void ProgramCaptureState::snapshotSinks(SinkList& out) const
{
    // Clearing may destroy a sink that only this list still owned, so it is done before the mutex
    // is taken; the capacity is kept.
    out.clear();
    std::lock_guard guard(m_shared->tableLock);
    bool sawExpired = false;
    for (const std::weak_ptr<PlayoutProgramCaptureSink>& entry : m_shared->table) {
        // lock() tests and takes ownership in one step, so a sink in the list stays alive until
        // the caller lets go.
        if (std::shared_ptr<PlayoutProgramCaptureSink> sink = entry.lock()) {
            out.push_back(std::move(sink));
        } else {
            sawExpired = true;
        }
    }
    // Erasing waits until the loop is over, since it would invalidate the iteration.
    if (sawExpired) {
        m_shared->dropExpired();
    }
}

int ProgramCaptureState::consumerCount() const
{
    std::lock_guard guard(m_shared->tableLock);
    m_shared->dropExpired();
    return int(m_shared->table.size());
}

bool ProgramCaptureState::hasConsumers() const noexcept
{
    return m_shared->tableSize.load(std::memory_order_acquire) > 0;
}

} // namespace kestovane
