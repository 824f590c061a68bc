/*
 * Chooses the process-wide clock and ties callbacks to an object's lifetime.
 */
#include "platform/foundation/Clock.h"

#include "platform/foundation/SystemClock.h"

#include <atomic>

namespace kestovane {

namespace {
std::atomic<Clock*> g_installed{nullptr};
} // namespace

Clock& Clock::shared()
{
    if (Clock* installed = g_installed.load()) {
        return *installed;
    }
    static SystemClock systemClock;
    return systemClock;
}

void Clock::setShared(Clock* clock)
{
    // Only the pointer is kept: the installed clock must outlive its use, and null brings the
    // system clock back.
    g_installed.store(clock);
}

std::function<void()> guardedByContext(std::function<void()> fn, const QObject* context)
{
    if (!context) {
        return fn;
    }
    // QPointer turns null when the object is destroyed, so the test happens at each call.
    return [fn = std::move(fn), guard = QPointer<const QObject>(context)]() {
        if (guard) {
            fn();
        }
    };
}

} // namespace kestovane
