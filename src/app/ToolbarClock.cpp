/*
 * Runs two one-second timers, one that stores the wall time and one that stores the whole seconds
 * on air. The text methods format those stored values, and the signals tell when to read them
 * again. Both timers are cancelled before being replaced, so repeated calls do not stack ticks.
 */
#include "app/ToolbarClock.h"

#include "app/ElapsedTimeText.h"

#include <QLocale>

#include <cmath>

namespace kestovane {
namespace {

constexpr double kTickSeconds = 1.0;
// A tick that a timer delivers a hair early still counts its whole second.
constexpr double kTickTolerance = 0.005;

} // namespace

// The parameter hides the clock() method, hence this->. That method reads m_clock, which must stay
// declared before m_currentTime.
ToolbarClock::ToolbarClock(Clock* clock, QTimeZone timeZone, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_timeZone(std::move(timeZone))
    , m_currentTime(this->clock().now())
{
}

ToolbarClock::~ToolbarClock()
{
    stop();
}

Clock& ToolbarClock::clock() const
{
    return m_clock ? *m_clock : Clock::shared();
}

void ToolbarClock::cancel(TimerId& timer)
{
    clock().cancel(timer);
    timer = kNoTimer;
}

void ToolbarClock::start()
{
    cancel(m_clockTimer);
    tickWallClock();
    m_clockTimer = clock().every(kTickSeconds, [this] { tickWallClock(); }, this);
    if (m_isOnAir) {
        startOnAirTicks();
    }
}

void ToolbarClock::stop()
{
    cancel(m_clockTimer);
    cancel(m_onAirTimer);
}

void ToolbarClock::tickWallClock()
{
    m_currentTime = clock().now();
    emit currentTimeChanged();
}

QString ToolbarClock::clockText() const
{
    return QLocale::system().toString(m_currentTime.toTimeZone(m_timeZone), QStringLiteral("HH:mm:ss"));
}

QString ToolbarClock::onAirTimerText() const
{
    return elapsedTimeText(m_onAirSeconds);
}

// Switching off also resets the count to 0. The start time is set before startOnAirTicks()
// measures from it, and the signals come last, when all fields agree.
void ToolbarClock::toggleOnAir()
{
    m_isOnAir = !m_isOnAir;
    cancel(m_onAirTimer);
    m_onAirSince = clock().monotonicSeconds();
    m_onAirSeconds = 0;
    if (m_isOnAir) {
        startOnAirTicks();
    }
    emit onAirChanged();
    emit onAirSecondsChanged();
}

void ToolbarClock::startOnAirTicks()
{
    cancel(m_onAirTimer);
    updateOnAirSeconds();
    m_onAirTimer = clock().every(kTickSeconds, [this] { updateOnAirSeconds(); }, this);
}

void ToolbarClock::updateOnAirSeconds()
{
    const double elapsed = clock().monotonicSeconds() - m_onAirSince;
    // An elapsed 2.996 s becomes 3.001 and counts as 3, while 2.990 s stays at 2. A negative
    // result is held at 0.
    const qint64 seconds = std::max<qint64>(0, qint64(std::floor(elapsed + kTickTolerance)));
    if (seconds == m_onAirSeconds) {
        return;
    }
    m_onAirSeconds = seconds;
    emit onAirSecondsChanged();
}

} // namespace kestovane
