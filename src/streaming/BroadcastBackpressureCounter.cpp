/*
 * One atomic count held between zero and a limit: a failed compare-exchange reloads `pending`, so
 * the bound is tested again before each new attempt and racing threads cannot push the count past
 * either end.
 */
#include "streaming/BroadcastBackpressureCounter.h"

namespace kestovane {

bool BroadcastBackpressureCounter::tryAcquire()
{
    int pending = m_pending.load(std::memory_order_acquire);
    while (pending < kMaxPending) {
        if (m_pending.compare_exchange_weak(pending, pending + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            return true;
        }
    }
    return false;
}

void BroadcastBackpressureCounter::release()
{
    int pending = m_pending.load(std::memory_order_acquire);
    while (pending > 0
        && !m_pending.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
}

} // namespace kestovane
