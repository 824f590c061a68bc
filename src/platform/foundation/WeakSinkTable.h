#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace kestovane {

// A registry of consumers (sinks) held weakly: a sink that is destroyed leaves the table without
// being removed, and nothing here keeps one alive. Delivery happens outside the table, on a
// snapshot, so no sink ever runs under the table's lock.
//
// Any thread: registration usually on the main thread, count and snapshot on delivery threads. A
// short mutex guards the table; not for the real-time audio thread.
template <typename Sink>
class WeakSinkTable {
public:
    using SinkList = std::vector<std::shared_ptr<Sink>>;

    // Once, however often it is added; at the end of the table.
    void add(const std::shared_ptr<Sink>& sink)
    {
        if (!sink) {
            return;
        }
        std::lock_guard guard(m_lock);
        dropDestroyed();
        if (std::none_of(m_table.begin(), m_table.end(), [&](const auto& entry) { return isSame(entry, sink); })) {
            m_table.push_back(sink);
        }
    }
    void remove(const std::shared_ptr<Sink>& sink)
    {
        std::lock_guard guard(m_lock);
        std::erase_if(m_table, [&](const auto& entry) { return entry.expired() || isSame(entry, sink); });
    }
    bool contains(const std::shared_ptr<Sink>& sink) const
    {
        std::lock_guard guard(m_lock);
        return std::any_of(m_table.begin(), m_table.end(), [&](const auto& entry) { return isSame(entry, sink); });
    }
    // The sinks still alive.
    int count() const
    {
        std::lock_guard guard(m_lock);
        dropDestroyed();
        return int(m_table.size());
    }
    // The sinks still alive, in the order they were added.
    SinkList snapshot() const
    {
        SinkList sinks;
        snapshot(sinks);
        return sinks;
    }
    // The same into `sinks`, whose storage is reused: no allocation once it has grown.
    void snapshot(SinkList& sinks) const
    {
        sinks.clear();
        std::lock_guard guard(m_lock);
        sinks.reserve(m_table.size());
        for (const auto& entry : m_table) {
            if (auto sink = entry.lock()) {
                sinks.push_back(std::move(sink));
            }
        }
    }

private:
    static bool isSame(const std::weak_ptr<Sink>& entry, const std::shared_ptr<Sink>& sink)
    {
        return !entry.owner_before(sink) && !sink.owner_before(entry);
    }
    // Lock held.
    void dropDestroyed() const
    {
        std::erase_if(m_table, [](const auto& entry) { return entry.expired(); });
    }

    mutable std::mutex m_lock;
    mutable std::vector<std::weak_ptr<Sink>> m_table;
};

} // namespace kestovane
