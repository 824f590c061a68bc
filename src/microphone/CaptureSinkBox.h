#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace kestovane {

class MicrophoneCaptureSink;

// The registered consumers of the processed microphone audio, held weakly: a sink that is
// destroyed leaves the box without being removed. Delivery happens outside the box, on a snapshot.
//
// Any thread: add and remove on the main thread, snapshot on the capture worker. A short mutex
// guards the table; it is never held while a sink runs.
class CaptureSinkBox {
public:
    using SinkList = std::vector<std::shared_ptr<MicrophoneCaptureSink>>;

    // Once, however often it is added; at the end of the table.
    void add(const std::shared_ptr<MicrophoneCaptureSink>& sink);
    void remove(const std::shared_ptr<MicrophoneCaptureSink>& sink);
    bool contains(const std::shared_ptr<MicrophoneCaptureSink>& sink) const;
    // The sinks still alive, in the order they were added.
    SinkList snapshot() const;

private:
    mutable std::mutex m_lock;
    mutable std::vector<std::weak_ptr<MicrophoneCaptureSink>> m_table;
};

} // namespace kestovane
