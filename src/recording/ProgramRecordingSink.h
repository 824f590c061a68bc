#pragma once

#include "streaming/ProgramOutputCaptureSink.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace kestovane {

class CafWriter;

// The program recorder's receiver of the mixed program: while active, each block is appended to
// the open recording file unchanged.
//
// Split from the service because the streaming service holds its sinks weakly and delivers on its
// "Kestovane.Broadcast.OutputSinks" queue: the service owns this object for its whole life and
// switches it on and off. Each lock guards one field and is held only to read or set it; the
// write itself runs outside both, on its own reference to the file, so dropping the file on the
// main thread while a write runs closes the file only after that write.
//
// Counters and the last write error let the main thread see a mix that stopped delivering or a
// disk that stopped taking the audio.
class ProgramRecordingSink final : public ProgramOutputCaptureSink {
public:
    // Sink queue only.
    void receiveProgramOutputBuffer(const PcmBuffer& buffer) override;

    // Main thread.
    void setActive(bool active);
    bool isActive() const;
    // The open file, or none to let it close (at once, or when a running write returns).
    void setWriter(std::shared_ptr<CafWriter> writer);
    // Drops the open file; the result expires once the file is closed.
    std::weak_ptr<CafWriter> releaseWriter();

    // Blocks received while active, written or not.
    std::uint64_t blocksReceived() const { return m_blocksReceived.load(std::memory_order_relaxed); }
    // Frames written into the file since the last resetHealth().
    std::int64_t framesWritten() const { return m_framesWritten.load(std::memory_order_relaxed); }
    // The file takes no more than this many frames (what a stopped recording's clock gave it):
    // the mix's blocks still on their way at the stop are taken up to it. None after resetHealth().
    void setFrameLimit(std::int64_t frames);
    // The error of the last write; none once a write succeeds again.
    std::optional<QString> lastWriteError() const;
    // Resets the counters, the frame limit and the error for a new recording.
    void resetHealth();

private:
    static constexpr std::int64_t kNoFrameLimit = std::numeric_limits<std::int64_t>::max();

    mutable std::mutex m_activeLock;
    bool m_active = false;
    mutable std::mutex m_writerLock;
    std::shared_ptr<CafWriter> m_writer;
    mutable std::mutex m_errorLock;
    std::optional<QString> m_lastWriteError;
    std::atomic<std::uint64_t> m_blocksReceived{0};
    std::atomic<std::int64_t> m_framesWritten{0};
    std::atomic<std::int64_t> m_frameLimit{kNoFrameLimit};
};

} // namespace kestovane
