/*
 * Provides a clock whose time moves only through advance(), which steps from one due time to the
 * next and fires timers on the caller's stack. Timers sit in a queue keyed by due time and id,
 * while m_dueById maps an id back to its due time so that cancel() can build the key; the two must
 * change together. Registered sources run between timers and can make a step shorter.
 */
#include "platform/foundation/ManualClock.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {
double sanitizedDelay(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}
} // namespace

ManualClock::ManualClock(QDateTime start)
    : m_wallStart(start.isValid() ? start.toUTC() : QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC))
{
}

ManualClock::~ManualClock()
{
    // If this clock is still the shared one, it is withdrawn so that no later caller reaches a
    // destroyed object.
    if (&Clock::shared() == this) {
        Clock::setShared(nullptr);
    }
}

QDateTime ManualClock::now() const
{
    return m_wallStart.addMSecs(static_cast<qint64>(std::llround(m_now * 1000.0)));
}

double ManualClock::monotonicSeconds() const
{
    return m_now;
}

TimerId ManualClock::after(double seconds, std::function<void()> fn, const QObject* context)
{
    return schedule(sanitizedDelay(seconds), 0.0, std::move(fn), context);
}

TimerId ManualClock::every(double seconds, std::function<void()> fn, const QObject* context)
{
    // The interval must stay above zero: zero marks a one-shot timer in fireNextDueAt(), and a
    // repeat without delay would keep advance() at one instant.
    const double interval = std::max(sanitizedDelay(seconds), 0.001);
    return schedule(interval, interval, std::move(fn), context);
}

void ManualClock::cancel(TimerId id)
{
    auto it = m_dueById.find(id);
    if (it == m_dueById.end()) {
        return;
    }
    m_queue.erase(Key{it->second, id});
    m_dueById.erase(it);
}

TimerId ManualClock::schedule(double delay, double interval, std::function<void()> fn, const QObject* context)
{
    const TimerId id = m_nextId++;
    const double due = m_now + delay;
    m_queue.emplace(Key{due, id}, Timer{due, interval, guardedByContext(std::move(fn), context)});
    m_dueById[id] = due;
    return id;
}

void ManualClock::advance(double seconds)
{
    const double target = m_now + sanitizedDelay(seconds);
    for (;;) {
        // Timers due now fire one at a time before time moves, so one that a callback adds with
        // zero delay still runs at this instant.
        if (fireNextDueAt(m_now)) {
            continue;
        }
        if (m_now >= target) {
            break;
        }
        // With time at 0, a target of 5 and a timer due at 2, the limit is 2. If a source stops at
        // 1.5, time becomes 1.5 and the loop tries again for 2.
        const double nextDue = m_queue.empty() ? target : std::min(target, m_queue.begin()->first.first);
        const double reached = driveSources(nextDue);
        // A source that makes no progress must not stall time.
        m_now = reached > m_now ? std::min(reached, nextDue) : nextDue;
    }
}

void ManualClock::runDue()
{
    while (fireNextDueAt(m_now)) {
    }
}

double ManualClock::driveSources(double limit)
{
    double reached = limit;
    // Copy: a source may unregister itself or another while it runs.
    const auto sources = m_sources;
    for (TimeDrivenSource* source : sources) {
        // A source removed by an earlier one in this pass may already be destroyed, so its pointer
        // is not used.
        if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end()) {
            continue;
        }
        // The earliest stop wins, though later sources are still given the full limit.
        reached = std::min(reached, source->runUntil(limit));
    }
    return reached;
}

bool ManualClock::fireNextDueAt(double time)
{
    if (m_queue.empty() || m_queue.begin()->first.first > time) {
        return false;
    }
    auto node = m_queue.extract(m_queue.begin());
    const TimerId id = node.key().second;
    Timer timer = std::move(node.mapped());
    m_dueById.erase(id);
    if (timer.interval > 0) {
        // Counting from the previous due time keeps repeats free of drift. The timer is queued
        // again under its old id before its function runs, so the function can cancel it; the
        // local copy keeps the running function alive.
        const double due = timer.due + timer.interval;
        m_queue.emplace(Key{due, id}, Timer{due, timer.interval, timer.fn});
        m_dueById[id] = due;
    }
    timer.fn();
    return true;
}

void ManualClock::addSource(TimeDrivenSource* source)
{
    if (source && std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end()) {
        m_sources.push_back(source);
    }
}

void ManualClock::removeSource(TimeDrivenSource* source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

int ManualClock::pendingTimerCount() const
{
    return static_cast<int>(m_queue.size());
}

} // namespace kestovane
