#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kestovane::test {

// Keeps every core of the machine busy while it lives: `loopsPerCore` spinning threads per core,
// at normal priority, as a loaded studio machine has them beside the audio threads.
class BusyCores {
public:
    explicit BusyCores(int loopsPerCore)
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned k = 0; k < cores * unsigned(loopsPerCore); ++k) {
            m_loops.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    spin = spin + 1;
                }
            });
        }
    }
    ~BusyCores()
    {
        m_stop.store(true);
        for (std::thread& loop : m_loops) {
            loop.join();
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_loops;
};

} // namespace kestovane::test
