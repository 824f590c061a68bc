/*
 * Keeps the weak table of mixed-program consumers under one lock. Adding, removing and counting
 * also drop entries whose sink has been destroyed, while a snapshot only skips them.
 */
#include "streaming/ProgramOutputSinkBox.h"

#include "streaming/ProgramOutputCaptureSink.h"

#include <algorithm>

namespace kestovane {

namespace {

bool isSame(const std::weak_ptr<ProgramOutputCaptureSink>& entry, const std::shared_ptr<ProgramOutputCaptureSink>& sink)
{
    // Compares ownership rather than pointers, so an entry can still be matched after its sink is
    // gone, without locking it.
    return !entry.owner_before(sink) && !sink.owner_before(entry);
}

} // namespace

void ProgramOutputSinkBox::dropDestroyed() const
{
    std::erase_if(m_table, [](const auto& entry) { return entry.expired(); });
}

void ProgramOutputSinkBox::add(const std::shared_ptr<ProgramOutputCaptureSink>& sink)
{
    if (!sink) {
        return;
    }
    std::lock_guard guard(m_lock);
    dropDestroyed();
    // Adding a registered sink again changes nothing, so no sink appears twice in a snapshot.
    if (std::none_of(m_table.begin(), m_table.end(), [&](const auto& entry) { return isSame(entry, sink); })) {
        m_table.push_back(sink);
    }
}

void ProgramOutputSinkBox::remove(const std::shared_ptr<ProgramOutputCaptureSink>& sink)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_table, [&](const auto& entry) { return entry.expired() || isSame(entry, sink); });
}

int ProgramOutputSinkBox::count() const
{
    std::lock_guard guard(m_lock);
    dropDestroyed();
    return int(m_table.size());
}

ProgramOutputSinkBox::SinkList ProgramOutputSinkBox::snapshot() const
{
    // The strong pointers keep the sinks alive while the caller uses them after the lock is
    // released.
    SinkList sinks;
    std::lock_guard guard(m_lock);
    sinks.reserve(m_table.size());
    for (const auto& entry : m_table) {
        if (auto sink = entry.lock()) {
            sinks.push_back(std::move(sink));
        }
    }
    return sinks;
}

} // namespace kestovane
