#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace kestovane {

class ProgramOutputCaptureSink;

// The registered consumers of the mixed program, held weakly: a sink that is destroyed leaves the
// box without being removed. Delivery happens outside the box, on a snapshot.
//
// Any thread: add and remove on the main thread, count on the mixing tap's thread, snapshot on
// the sink-delivery queue. A short mutex guards the table (not for the real-time audio thread).
class ProgramOutputSinkBox {
public:
    using SinkList = std::vector<std::shared_ptr<ProgramOutputCaptureSink>>;

    // Once, however often it is added; at the end of the table.
    void add(const std::shared_ptr<ProgramOutputCaptureSink>& sink);
    void remove(const std::shared_ptr<ProgramOutputCaptureSink>& sink);
    // The sinks still alive.
    int count() const;
    // The sinks still alive, in the order they were added.
    SinkList snapshot() const;

private:
    // Lock held.
    void dropDestroyed() const;

    mutable std::mutex m_lock;
    mutable std::vector<std::weak_ptr<ProgramOutputCaptureSink>> m_table;
};

} // namespace kestovane
