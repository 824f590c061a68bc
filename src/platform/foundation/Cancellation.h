#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace kestovane {

// The cancel flag of one background job, shared by everything the job started: a worker reads
// the flag from any thread, a request in flight registers what aborts it. cancel() and the
// handlers are main thread only; isCancelled() may be read from any thread.
class Cancellation {
public:
    using HandlerId = int;

    static std::shared_ptr<Cancellation> make() { return std::make_shared<Cancellation>(); }

    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    // Sets the flag and runs every registered handler once, in registration order.
    void cancel();
    // Runs `handler` when the job is cancelled, at once when it already is (then returns 0).
    HandlerId onCancel(std::function<void()> handler);
    void removeHandler(HandlerId id);

private:
    std::atomic<bool> m_cancelled = false;
    HandlerId m_nextId = 1;
    std::map<HandlerId, std::function<void()>> m_handlers;
};

using CancellationPtr = std::shared_ptr<Cancellation>;

} // namespace kestovane
