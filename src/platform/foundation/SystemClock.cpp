/*
 * Schedules calls through QTimer objects and tells wall time and elapsed time. after() and every()
 * both go through start(), which files the timer under a fresh id; cancel() takes it out again,
 * and a one-shot timer cancels itself as it fires.
 */
#include "platform/foundation/SystemClock.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {
// Rounds to whole milliseconds: 0.0004 s gives 0, raised to 1 for a repeating timer. The upper
// bound of 2.0e9 keeps the cast within int.
int toMilliseconds(double seconds, int minimum)
{
    if (!std::isfinite(seconds)) {
        return minimum;
    }
    const double ms = std::round(seconds * 1000.0);
    return static_cast<int>(std::clamp(ms, static_cast<double>(minimum), 2.0e9));
}
} // namespace

SystemClock::SystemClock()
{
    m_monotonic.start();
}

SystemClock::~SystemClock()
{
    for (QTimer* timer : std::as_const(m_timers)) {
        delete timer;
    }
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

double SystemClock::monotonicSeconds() const
{
    return static_cast<double>(m_monotonic.nsecsElapsed()) / 1.0e9;
}

TimerId SystemClock::after(double seconds, std::function<void()> fn, const QObject* context)
{
    return start(seconds, false, std::move(fn), context);
}

TimerId SystemClock::every(double seconds, std::function<void()> fn, const QObject* context)
{
    return start(seconds, true, std::move(fn), context);
}

void SystemClock::cancel(TimerId id)
{
    if (QTimer* timer = m_timers.take(id)) {
        timer->stop();
        // Deleted later, not here: a one-shot timer gets here from its own timeout handler, which
        // still has to run the callback.
        timer->deleteLater();
    }
}

TimerId SystemClock::start(double seconds, bool repeating, std::function<void()> fn, const QObject* context)
{
    const TimerId id = m_nextId++;
    auto* timer = new QTimer();
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(toMilliseconds(seconds, repeating ? 1 : 0));
    auto guarded = guardedByContext(std::move(fn), context);
    QObject::connect(timer, &QTimer::timeout, this, [this, id, repeating, guarded]() {
        if (!repeating) {
            cancel(id);
        }
        guarded();
    });
    m_timers.insert(id, timer);
    timer->start();
    return id;
}

} // namespace kestovane
