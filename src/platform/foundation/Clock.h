#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

namespace kestovane {

using TimerId = std::uint64_t;
inline constexpr TimerId kNoTimer = 0;

// Every timer, delay and "now" of the services goes through a Clock, so that tests can run on
// ManualClock and never sleep. Timers are main thread only; now() and monotonicSeconds() may be
// read from any thread.
//
// A callback given a context object is skipped once that object is destroyed, so a service that
// forgets to cancel its timers never runs a callback on a dead object.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time, as a date.
    virtual QDateTime now() const = 0;
    // Seconds on a monotonic time line that never jumps; its origin is arbitrary.
    virtual double monotonicSeconds() const = 0;

    // Runs fn once, `seconds` from now (a negative delay counts as zero).
    virtual TimerId after(double seconds, std::function<void()> fn, const QObject* context = nullptr) = 0;
    // Runs fn every `seconds` (at least 1 ms) until cancelled; the first run is one interval from now.
    virtual TimerId every(double seconds, std::function<void()> fn, const QObject* context = nullptr) = 0;
    // Cancelling an unknown, fired or already-cancelled timer does nothing.
    virtual void cancel(TimerId id) = 0;

    // The process-wide clock: the system clock unless a test installed another one.
    static Clock& shared();
    static void setShared(Clock* clock);
};

// Wraps a callback so that it does nothing once its context object is gone.
std::function<void()> guardedByContext(std::function<void()> fn, const QObject* context);

} // namespace kestovane
