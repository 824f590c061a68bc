#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestovane {

// Lets the main thread let go of objects the audio thread may still be reading (a node taken out
// of the graph, a superseded playback plan, a removed processing tap) without the audio thread
// ever freeing memory or taking a lock.
//
// The audio thread brackets each render with enterRender()/leaveRender(), which bump one atomic
// counter: odd while a render runs. The main thread first publishes the replacement (an atomic
// pointer exchange), then retire()s the old object: it is freed at once when no render runs, and
// otherwise kept until the render that was running has ended (collect()). A render that starts
// after the exchange can only see the replacement.
class DeferredDeleter {
public:
    DeferredDeleter() = default;
    // Frees everything still held: the owner guarantees that no render runs any more.
    ~DeferredDeleter();
    DeferredDeleter(const DeferredDeleter&) = delete;
    DeferredDeleter& operator=(const DeferredDeleter&) = delete;

    // Audio thread only.
    void enterRender() noexcept { m_epoch.fetch_add(1, std::memory_order_seq_cst); }
    void leaveRender() noexcept { m_epoch.fetch_add(1, std::memory_order_seq_cst); }

    // Main thread only. Call after the atomic exchange that hid `object` from new renders.
    void retire(std::shared_ptr<const void> object);
    // Main thread only: frees what no render can see any more.
    void collect();

    std::size_t pendingCount() const { return m_retired.size(); }

private:
    struct Retired {
        std::uint64_t epoch;
        std::shared_ptr<const void> object;
    };

    std::atomic<std::uint64_t> m_epoch{0};
    std::vector<Retired> m_retired;
};

} // namespace kestovane
