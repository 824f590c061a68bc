#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kestovane {

// One computation in flight that any number of requests wait for: each waiter is called once with
// the result, in the order the waiters joined. A waiter that joins after the result arrived is
// called at once. Main thread only, except begin() and hasBegun().
//
// A computation that is still waiting for a worker can be called off: the worker calls begin()
// before it computes and callOff() succeeds only before that, so a called-off computation never
// reads its file.
template <typename Result>
class SharedComputation {
public:
    using Waiter = std::function<void(const Result&)>;
    using WaiterId = std::uint64_t;

    // The id that removeWaiter takes; 0 when the waiter was called at once.
    WaiterId addWaiter(Waiter waiter)
    {
        if (m_result) {
            waiter(*m_result);
            return 0;
        }
        m_waiters.emplace_back(++m_lastWaiterId, std::move(waiter));
        return m_lastWaiterId;
    }

    // True when the waiter was still waiting; it is then never called.
    bool removeWaiter(WaiterId id)
    {
        for (auto each = m_waiters.begin(); each != m_waiters.end(); ++each) {
            if (each->first == id) {
                m_waiters.erase(each);
                return true;
            }
        }
        return false;
    }

    void deliver(Result result)
    {
        m_result = std::move(result);
        // A waiter may add another one while it runs; it is served from m_result.
        std::vector<std::pair<WaiterId, Waiter>> waiters = std::exchange(m_waiters, {});
        for (auto& [id, waiter] : waiters) {
            waiter(*m_result);
        }
    }

    // Worker thread: true when the computation may run, false when it was called off.
    bool begin() { return claim(State::begun); }
    // True when the computation will never begin.
    bool callOff() { return claim(State::calledOff); }
    bool hasBegun() const { return m_state.load() == State::begun; }
    bool wasCalledOff() const { return m_state.load() == State::calledOff; }

    bool isDone() const { return m_result.has_value(); }
    int waiterCount() const { return int(m_waiters.size()); }

private:
    enum class State { waiting, begun, calledOff };

    bool claim(State next)
    {
        State expected = State::waiting;
        return m_state.compare_exchange_strong(expected, next);
    }

    std::optional<Result> m_result;
    std::vector<std::pair<WaiterId, Waiter>> m_waiters;
    WaiterId m_lastWaiterId = 0;
    std::atomic<State> m_state{State::waiting};
};

} // namespace kestovane
