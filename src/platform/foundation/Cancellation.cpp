/*
 * Keeps abort handlers by id until the flag is set.
 */
#include "platform/foundation/Cancellation.h"

#include <utility>

namespace kestovane {

void Cancellation::cancel()
{
    if (m_cancelled.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    // Emptying the member first lets a handler call removeHandler without disturbing this loop.
    auto handlers = std::exchange(m_handlers, {});
    for (auto& [id, handler] : handlers) {
        handler();
    }
}

Cancellation::HandlerId Cancellation::onCancel(std::function<void()> handler)
{
    if (isCancelled()) {
        handler();
        // Ids start at 1, so removing 0 later erases nothing.
        return 0;
    }
    const HandlerId id = m_nextId++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void Cancellation::removeHandler(HandlerId id)
{
    m_handlers.erase(id);
}

} // namespace kestovane
