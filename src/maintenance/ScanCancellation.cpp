/*
 * Latches a cancellation and passes it to the watchers in the order they were added.
 */
#include "maintenance/ScanCancellation.h"

#include <utility>

namespace kestovane {

void ScanCancellation::cancel()
{
    if (m_cancelled) {
        return;
    }
    m_cancelled = true;
    // The member list is emptied before the first call, so a watcher that calls back into the
    // token cannot disturb this loop.
    for (std::function<void()>& watcher : std::exchange(m_watchers, {})) {
        watcher();
    }
}

void ScanCancellation::whenCancelled(std::function<void()> watcher)
{
    if (m_cancelled) {
        watcher();
        return;
    }
    m_watchers.push_back(std::move(watcher));
}

} // namespace kestovane
