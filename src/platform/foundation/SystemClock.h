/*
 * Declares a Clock built on Qt timers. Wall time and monotonic time are separate readings, so a
 * change of the system's date does not move elapsed time. Scheduled calls share one table of
 * timers, keyed by the id that cancel() needs.
 */
#pragma once

#include "platform/foundation/Clock.h"

#include <QElapsedTimer>
#include <QHash>

class QTimer;

namespace kestovane {

// The real clock: QTimer on the thread that schedules (the main thread in practice).
class SystemClock final : public QObject, public Clock {
    Q_OBJECT
public:
    SystemClock();
    ~SystemClock() override;

    QDateTime now() const override;
    double monotonicSeconds() const override;
    TimerId after(double seconds, std::function<void()> fn, const QObject* context = nullptr) override;
    TimerId every(double seconds, std::function<void()> fn, const QObject* context = nullptr) override;
    void cancel(TimerId id) override;

private:
    TimerId start(double seconds, bool repeating, std::function<void()> fn, const QObject* context);

    QElapsedTimer m_monotonic;
    QHash<TimerId, QTimer*> m_timers;
    // Counts up from 1, so 0 is not handed out.
    TimerId m_nextId = 1;
};

} // namespace kestovane
