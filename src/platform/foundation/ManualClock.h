#pragma once

#include "platform/foundation/Clock.h"

#include <map>
#include <vector>

namespace kestovane {

// Something that runs on the clock's time line, such as the offline audio output: ManualClock asks
// it to catch up before each due callback, so rendered audio, the events it raises and the timers
// interleave in time order.
class TimeDrivenSource {
public:
    virtual ~TimeDrivenSource() = default;
    // Runs from where the source stands up to `limit` (monotonic seconds of the clock). It may stop
    // earlier, for example right after raising an event that must be handled before anything later
    // happens; it returns the time it reached. A source already at or past `limit` returns at once.
    virtual double runUntil(double limit) = 0;
};

// A clock for tests: time stands still until advance() moves it.
class ManualClock final : public Clock {
public:
    // The wall clock starts at `start` (default 2026-01-01 12:00:00 UTC); the monotonic clock at 0.
    explicit ManualClock(QDateTime start = {});
    ~ManualClock() override;

    QDateTime now() const override;
    double monotonicSeconds() const override;
    TimerId after(double seconds, std::function<void()> fn, const QObject* context = nullptr) override;
    TimerId every(double seconds, std::function<void()> fn, const QObject* context = nullptr) override;
    void cancel(TimerId id) override;

    // Moves time forward by `seconds`, running every callback that falls due in time order (ties in
    // the order they were scheduled), including callbacks scheduled while advancing. Registered
    // sources are driven up to each due callback in turn and to the end of the span.
    void advance(double seconds);
    // Runs the callbacks due now without moving time (for zero delays).
    void runDue();
    // Steps the wall clock alone (a clock set by hand or by time sync); timers and the monotonic
    // clock do not move.
    void stepWallClock(double seconds) { m_wallStart = m_wallStart.addMSecs(qint64(seconds * 1000.0)); }

    void addSource(TimeDrivenSource* source);
    void removeSource(TimeDrivenSource* source);

    int pendingTimerCount() const;

private:
    struct Timer {
        double due = 0;
        double interval = 0; // 0 for one-shot timers
        std::function<void()> fn;
    };
    using Key = std::pair<double, TimerId>; // due time, then scheduling order

    TimerId schedule(double delay, double interval, std::function<void()> fn, const QObject* context);
    double driveSources(double limit);
    bool fireNextDueAt(double time);

    QDateTime m_wallStart;
    double m_now = 0;
    TimerId m_nextId = 1;
    std::map<Key, Timer> m_queue;
    std::map<TimerId, double> m_dueById;
    std::vector<TimeDrivenSource*> m_sources;
};

} // namespace kestovane
