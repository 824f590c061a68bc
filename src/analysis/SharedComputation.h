#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kestovane {

// One computation in flight that any number of requests wait for: each waiter is called once with
// the result, in the order the waiters joined. A waiter that joins after the result arrived is
// called at once. Main thread only.
template <typename Result>
class SharedComputation {
public:
    using Waiter = std::function<void(const Result&)>;

    void addWaiter(Waiter waiter)
    {
        if (m_result) {
            waiter(*m_result);
            return;
        }
        m_waiters.push_back(std::move(waiter));
    }

    void deliver(Result result)
    {
        m_result = std::move(result);
        // A waiter may add another one while it runs; it is served from m_result.
        std::vector<Waiter> waiters = std::exchange(m_waiters, {});
        for (Waiter& waiter : waiters) {
            waiter(*m_result);
        }
    }

    bool isDone() const { return m_result.has_value(); }
    int waiterCount() const { return int(m_waiters.size()); }

private:
    std::optional<Result> m_result;
    std::vector<Waiter> m_waiters;
};

} // namespace kestovane
