#pragma once

#include <QString>

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

// Raises one thread to real-time scheduling the way Linux desktop audio does: first through the
// desktop's real-time kit (RealtimeKit over the system D-Bus), which grants a modest SCHED_RR
// priority to ordinary users; else with SCHED_FIFO directly, where the process may use it; else the
// thread stays at normal priority, and one diagnostic line says so (once per object, so a thread
// started again after a device change does not repeat it).
//
// The two requests are virtual so that tests can refuse them.
//
// Main thread.
class RealTimePriority {
public:
    enum class Grant { normal, realtimeKit, fifo };
    using DiagnosticSink = std::function<void(const QString& line)>;

    static constexpr int kRenderPriority = 10;

    RealTimePriority();
    virtual ~RealTimePriority() = default;

    // The object every device output uses unless told otherwise.
    static std::shared_ptr<RealTimePriority> shared();

    // Asks for `thread` (a kernel thread id of this process) to run at real-time priority; gives
    // what was granted.
    Grant promote(pid_t thread, int priority = kRenderPriority);

    // Where the diagnostic line goes; standard output by default.
    void setDiagnosticSink(DiagnosticSink sink) { m_diagnostics = std::move(sink); }

    static QString grantName(Grant grant);

protected:
    // Nothing when granted; otherwise why not.
    virtual std::optional<QString> askRealtimeKit(pid_t thread, int priority);
    virtual std::optional<QString> askFifo(pid_t thread, int priority);

private:
    DiagnosticSink m_diagnostics;
    std::atomic<bool> m_toldNormal{false};
};

} // namespace kestovane
