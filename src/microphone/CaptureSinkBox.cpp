/*
 * Keeps weak references to the audio sinks in a table behind one lock, so registration never
 * prolongs a sink's life. Expired entries are swept out whenever a sink is added or removed. A
 * snapshot holds owning pointers, so its sinks stay alive while the caller uses them after the
 * lock is released.
 */
#include "microphone/CaptureSinkBox.h"

#include "microphone/MicrophoneCaptureSink.h"

#include <algorithm>

namespace kestovane {

namespace {

// Neither ordering before the other means the same owner. This needs no lock() and also works for
// expired entries.
bool holds(const std::weak_ptr<MicrophoneCaptureSink>& entry, const std::shared_ptr<MicrophoneCaptureSink>& sink)
{
    return !entry.owner_before(sink) && !sink.owner_before(entry);
}

} // namespace

void CaptureSinkBox::add(const std::shared_ptr<MicrophoneCaptureSink>& sink)
{
    if (!sink) {
        return;
    }
    std::lock_guard lock(m_lock);
    std::erase_if(m_table, [](const auto& entry) { return entry.expired(); });
    // A sink is listed once however often it is added, so a single remove() is enough.
    if (std::none_of(m_table.begin(), m_table.end(), [&](const auto& entry) { return holds(entry, sink); })) {
        m_table.push_back(sink);
    }
}

void CaptureSinkBox::remove(const std::shared_ptr<MicrophoneCaptureSink>& sink)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_table, [&](const auto& entry) { return entry.expired() || holds(entry, sink); });
}

bool CaptureSinkBox::contains(const std::shared_ptr<MicrophoneCaptureSink>& sink) const
{
    std::lock_guard lock(m_lock);
    return std::any_of(m_table.begin(), m_table.end(), [&](const auto& entry) { return holds(entry, sink); });
}

CaptureSinkBox::SinkList CaptureSinkBox::snapshot() const
{
    std::lock_guard lock(m_lock);
    SinkList sinks;
    sinks.reserve(m_table.size());
    for (const auto& entry : m_table) {
        if (auto sink = entry.lock()) {
            sinks.push_back(std::move(sink));
        }
    }
    return sinks;
}

} // namespace kestovane
