// The toolbar's running times: the elapsed-time text, the ON AIR sign's count on the monotonic clock
// and the wall clock.

#include "TestHome.h"

#include "app/ElapsedTimeText.h"
#include "app/ToolbarClock.h"

#include <cmath>
#include <limits>
#include <map>

namespace kestovane::test {
namespace {

// A main thread that stalls: time passes on the manual clock, and each repeating timer then fires
// once, however many of its intervals went by (as a timer on a blocked event loop does).
class StallingClock final : public Clock {
public:
    // Holds only a reference to the manual clock, so the clock passed in must outlive this object.
    explicit StallingClock(ManualClock& time)
        : m_time(time)
    {
    }

    QDateTime now() const override { return m_time.now(); }
    double monotonicSeconds() const override { return m_time.monotonicSeconds(); }
    TimerId after(double seconds, std::function<void()> fn, const QObject* context) override
    {
        // One-shot timers go to the manual clock and fire while it advances. Only the repeating
        // timers are held back here for stallFor().
        return m_time.after(seconds, std::move(fn), context);
    }
    TimerId every(double, std::function<void()> fn, const QObject* context) override
    {
        // The interval is dropped because stallFor() alone decides when a repeating timer fires.
        m_repeating[m_nextId] = guardedByContext(std::move(fn), context);
        return m_nextId++;
    }
    void cancel(TimerId id) override { m_repeating.erase(id); }

    void stallFor(double seconds)
    {
        // Time moves before the callbacks run, so each of them already reads the end of the stall.
        m_time.advance(seconds);
        // The round runs over a copy, so a callback may add or cancel timers without upsetting the
        // iteration. A timer cancelled during the round still fires once from the copy.
        const auto due = m_repeating;
        for (const auto& [id, fn] : due) {
            fn();
        }
    }

private:
    ManualClock& m_time;
    std::map<TimerId, std::function<void()>> m_repeating;
    TimerId m_nextId = 1;
};

using ToolbarClockTest = KestovaneTest;

TEST_F(ToolbarClockTest, ElapsedTimesReadAsMinutesBelowAnHourAndAsHoursFromThen)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Fractions are cut, not rounded: 3599.9 stays at 59:59. Hours are neither padded nor wrapped,
    // so 3725 is 1 h, 2 min and 5 s, and 360000 / 3600 gives 100 hours. Negative, non-finite and
    // absurdly large values read 00:00.
    const Case cases[] = {{75, "01:15"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {3599.9, "59:59"},
        {0, "00:00"}, {360000, "100:00:00"}, {-1, "00:00"}, {std::nan(""), "00:00"}, {infinity, "00:00"},
        {-infinity, "00:00"}, {1e300, "00:00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(recordingDurationText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
        // Only whole seconds that fit go to the integer function. NaN fails the first test because
        // it never equals itself. The infinities and 1e300 equal their own floor, so the bound is
        // what keeps them from a cast to qint64 that would be undefined.
        if (c.seconds == std::floor(c.seconds) && std::abs(c.seconds) < 1e9) {
            EXPECT_EQ(elapsedTimeText(qint64(c.seconds)), QString::fromLatin1(c.text)) << c.seconds;
        }
    }
}

TEST_F(ToolbarClockTest, TheOnAirSignCountsFromZeroEachTimeItGoesOn)
{
    ToolbarClock toolbar(&clock);
    toolbar.start();
    EXPECT_FALSE(toolbar.isOnAir());

    toolbar.toggleOnAir();
    EXPECT_TRUE(toolbar.isOnAir());
    EXPECT_EQ(toolbar.onAirTimerText(), "00:00");
    clock.advance(1);
    EXPECT_EQ(toolbar.onAirTimerText(), "00:01");
    // 1 + 3598 = 3599 s, the last second shown without an hour.
    clock.advance(3598);
    EXPECT_EQ(toolbar.onAirTimerText(), "59:59");
    clock.advance(1);
    EXPECT_EQ(toolbar.onAirTimerText(), "1:00:00");

    toolbar.toggleOnAir();
    EXPECT_FALSE(toolbar.isOnAir());
    EXPECT_EQ(toolbar.onAirSeconds(), 0);
    clock.advance(5);
    EXPECT_EQ(toolbar.onAirSeconds(), 0) << "off air nothing counts";

    toolbar.toggleOnAir();
    EXPECT_EQ(toolbar.onAirTimerText(), "00:00");
    clock.advance(2);
    EXPECT_EQ(toolbar.onAirTimerText(), "00:02");
}

TEST_F(ToolbarClockTest, TheOnAirTimeIsTheTimeSinceTheSignWentOnNotACountOfTicks)
{
    StallingClock stalling(clock);
    ToolbarClock toolbar(&stalling);
    toolbar.start();
    toolbar.toggleOnAir();
    // The repeating timer fires once for the five seconds, so a count of ticks would read 00:01
    // here.
    stalling.stallFor(5);
    EXPECT_EQ(toolbar.onAirTimerText(), "00:05") << "one late tick after a 5 s stall";
}

TEST_F(ToolbarClockTest, HidingAndShowingTheToolbarResumesTheTrueOnAirTime)
{
    ToolbarClock toolbar(&clock);
    toolbar.start();
    toolbar.toggleOnAir();
    clock.advance(3);
    toolbar.stop();
    clock.advance(10);
    EXPECT_EQ(toolbar.onAirTimerText(), "00:03") << "hidden, nothing ticks";
    EXPECT_EQ(clock.pendingTimerCount(), 0);

    toolbar.start();
    EXPECT_TRUE(toolbar.isOnAir());
    // start() brings the text up to date before any tick: 3 s shown plus 10 s hidden make 13.
    EXPECT_EQ(toolbar.onAirTimerText(), "00:13");
    clock.advance(1);
    EXPECT_EQ(toolbar.onAirTimerText(), "00:14");
}

TEST_F(ToolbarClockTest, TheWallClockTicksEachSecondInItsTimeZone)
{
    ManualClock wall(QDateTime(QDate(2026, 3, 9), QTime(21, 59, 58), QTimeZone::utc()));
    // The zone is a fixed offset of two hours, so 21:59:58 UTC reads 23:59:58 and two ticks carry
    // the text over midnight.
    ToolbarClock toolbar(&wall, QTimeZone(2 * 3600));
    toolbar.start();
    EXPECT_EQ(toolbar.clockText(), "23:59:58");
    wall.advance(1);
    EXPECT_EQ(toolbar.clockText(), "23:59:59");
    wall.advance(1);
    EXPECT_EQ(toolbar.clockText(), "00:00:00");

    toolbar.stop();
    wall.advance(5);
    EXPECT_EQ(toolbar.clockText(), "00:00:00") << "hidden, the clock rests";
    toolbar.start();
    EXPECT_EQ(toolbar.clockText(), "00:00:05") << "shown again, it reads now at once";
}

} // namespace
} // namespace kestovane::test
