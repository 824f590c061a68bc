#pragma once

#include "platform/foundation/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimeZone>

namespace kestovane {

// The toolbar's two clocks: the wall clock, ticking each second while the toolbar is shown, and the
// manual ON AIR sign with the time since it was switched on. The sign follows nothing but
// toggleOnAir().
//
// The on-air time is the monotonic time since the sign went on, read at each tick, so it neither
// runs slow when the main thread stalls nor stops while the toolbar is hidden.
//
// Main thread only.
class ToolbarClock : public QObject {
    Q_OBJECT
public:
    // A null clock means Clock::shared(). The wall clock shows `timeZone` (by default the system's).
    explicit ToolbarClock(Clock* clock = nullptr, QTimeZone timeZone = QTimeZone::systemTimeZone(),
        QObject* parent = nullptr);
    ~ToolbarClock() override;

    // The toolbar was shown: the wall clock reads now and ticks; a running on-air count resumes.
    void start();
    // The toolbar was hidden: both stop ticking. The sign and its start stay.
    void stop();

    QDateTime currentTime() const { return m_currentTime; }
    // "HH:mm:ss" in the time zone and the system's locale.
    QString clockText() const;

    bool isOnAir() const { return m_isOnAir; }
    qint64 onAirSeconds() const { return m_onAirSeconds; }
    QString onAirTimerText() const;
    void toggleOnAir();

signals:
    void currentTimeChanged();
    void onAirChanged();
    void onAirSecondsChanged();

private:
    Clock& clock() const;
    void tickWallClock();
    void startOnAirTicks();
    void updateOnAirSeconds();
    void cancel(TimerId& timer);

    Clock* m_clock;
    QTimeZone m_timeZone;
    QDateTime m_currentTime;
    TimerId m_clockTimer = kNoTimer;
    TimerId m_onAirTimer = kNoTimer;
    bool m_isOnAir = false;
    double m_onAirSince = 0;
    qint64 m_onAirSeconds = 0;
};

} // namespace kestovane
