/*
 * Tests the hand-driven clock that lets time-dependent code run without waiting. Advancing moves
 * time from one due callback to the next, so each sees its own due time and may schedule or cancel
 * others on the way. Time-driven sources are run up to those same points, and the events they
 * raise take their place among the timers. The two small sources below stand for one that stops
 * early at an event and one that never moves.
 */
#include "TestHome.h"

#include "platform/foundation/ManualClock.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

using namespace kestovane;

namespace {

TEST(ManualClockTest, RunsDueCallbacksInTimeOrderIncludingOnesScheduledWhileAdvancing)
{
    ManualClock clock;
    std::vector<std::string> log;
    clock.after(0.3, [&] { log.push_back("c@0.3"); });
    clock.after(0.1, [&] {
        log.push_back("a@0.1");
        // The delay counts from the callback's own time, 0.1, so this is due at 0.2 and runs
        // within the same advance, before the callback at 0.3 that was registered first.
        clock.after(0.1, [&] { log.push_back("nested@0.2"); });
    });
    clock.after(0.1, [&] { log.push_back("b@0.1"); });
    clock.after(5.0, [&] { log.push_back("late"); });

    clock.advance(1.0);

    EXPECT_EQ(log, (std::vector<std::string>{"a@0.1", "b@0.1", "nested@0.2", "c@0.3"}));
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 1.0);
    EXPECT_EQ(clock.pendingTimerCount(), 1);
}

TEST(ManualClockTest, CallbackSeesItsOwnDueTimeAsNow)
{
    ManualClock clock;
    double seen = -1;
    const QDateTime start = clock.now();
    QDateTime seenWall;
    clock.after(0.25, [&] {
        seen = clock.monotonicSeconds();
        seenWall = clock.now();
    });
    clock.advance(10);
    EXPECT_DOUBLE_EQ(seen, 0.25);
    EXPECT_EQ(start.msecsTo(seenWall), 250);
}

TEST(ManualClockTest, RepeatingTimerFiresEachIntervalUntilCancelled)
{
    ManualClock clock;
    int ticks = 0;
    TimerId id = clock.every(0.1, [&] { ++ticks; });
    // Ticks fall at 0.1, 0.2 and 0.3; stopping at 0.35 keeps clear of the next one, so rounding
    // cannot change the count.
    clock.advance(0.35);
    EXPECT_EQ(ticks, 3);
    clock.cancel(id);
    clock.advance(1.0);
    EXPECT_EQ(ticks, 3);
    clock.cancel(id); // unknown now: harmless
}

TEST(ManualClockTest, RepeatingTimerMayCancelItselfFromItsCallback)
{
    ManualClock clock;
    int ticks = 0;
    // Declared before the call so that the callback, which captures it by reference, sees the id
    // assigned once every() has returned.
    TimerId id = kNoTimer;
    id = clock.every(0.1, [&] {
        if (++ticks == 2) {
            clock.cancel(id);
        }
    });
    clock.advance(1.0);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST(ManualClockTest, CallbackWithDestroyedContextIsSkipped)
{
    ManualClock clock;
    int runs = 0;
    auto context = std::make_unique<QObject>();
    clock.after(0.1, [&] { ++runs; }, context.get());
    // The context dies after scheduling but before the due time, the moment at which a callback
    // could touch a destroyed object.
    context.reset();
    clock.advance(1.0);
    EXPECT_EQ(runs, 0);
}

TEST(ManualClockTest, NonFiniteAndNegativeDelaysRunAtOnce)
{
    ManualClock clock;
    int runs = 0;
    clock.after(-1, [&] { ++runs; });
    clock.after(std::numeric_limits<double>::quiet_NaN(), [&] { ++runs; });
    // No time passes here: both delays count as zero, so running what is due is enough and the
    // clock stays at 0.
    clock.runDue();
    EXPECT_EQ(runs, 2);
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 0.0);
}

// A source that renders in fixed blocks and raises an event at a given time, the way the
// offline audio output does.
class BlockSource : public TimeDrivenSource {
public:
    BlockSource(ManualClock& clock, double block, double eventAt, std::vector<std::string>& log)
        : m_clock(clock), m_block(block), m_eventAt(eventAt), m_log(log) {}

    // Renders block by block towards the limit and returns the position reached. It may stop short
    // of the limit to let an event run, so the caller has to ask again to get the rest.
    double runUntil(double limit) override
    {
        // Adding 0.01 repeatedly leaves rounding errors; the small margin avoids an extra, almost
        // empty block at the limit.
        while (m_position + 1e-12 < limit) {
            const double next = std::min(limit, m_position + m_block);
            if (!m_raised && m_eventAt <= next) {
                m_raised = true;
                m_position = m_eventAt;
                // The clock takes a delay, not a point in time: with the clock at 0.25, an event
                // at 0.255 is scheduled 0.005 ahead.
                m_clock.after(m_eventAt - m_clock.monotonicSeconds(), [this] { m_log.push_back("event"); });
                // Returning at the event's time, and not at the block's end, lets the event run
                // before anything later is rendered.
                return m_position;
            }
            m_position = next;
            ++blocks;
        }
        return m_position;
    }
    int blocks = 0;

private:
    ManualClock& m_clock;
    double m_block;
    double m_eventAt;
    bool m_raised = false;
    double m_position = 0;
    std::vector<std::string>& m_log;
};

TEST(ManualClockTest, SourcesAreDrivenUpToEachTimerAndTheirEventsInterleaveInTimeOrder)
{
    ManualClock clock;
    std::vector<std::string> log;
    BlockSource source(clock, 0.01, 0.255, log);
    clock.addSource(&source);
    clock.after(0.25, [&] { log.push_back("timer@0.25"); });
    clock.after(0.26, [&] { log.push_back("timer@0.26"); });

    clock.advance(0.5);

    EXPECT_EQ(log, (std::vector<std::string>{"timer@0.25", "event", "timer@0.26"}));
    // Half a second holds fifty blocks of 0.01; the step that raises the event is not counted,
    // hence the lower bound of 49.
    EXPECT_GE(source.blocks, 49);
    clock.removeSource(&source);
}

class StuckSource : public TimeDrivenSource {
public:
    // Reports position 0 whatever the limit, so a clock that waited for it to catch up would loop
    // forever.
    double runUntil(double) override { return 0.0; }
};

TEST(ManualClockTest, SourceThatMakesNoProgressDoesNotStallTime)
{
    ManualClock clock;
    StuckSource source;
    clock.addSource(&source);
    bool fired = false;
    clock.after(0.2, [&] { fired = true; });
    clock.advance(1.0);
    EXPECT_TRUE(fired);
    // Time reaches the full second and the timer at 0.2 has fired, although the source never got
    // past 0.
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 1.0);
}

} // namespace
