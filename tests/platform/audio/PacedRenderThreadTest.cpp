// The null device's pacing: every block that comes due is rendered, however late its thread
// wakes; only a delay longer than the buffers bridge skips blocks, whole and counted.

#include "BusyCores.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/PacedRenderThread.h"
#include "platform/audio/RenderPacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kestovane::test {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

TEST(RenderPacer, rendersEveryDueBlockAndSkipsOnlyWhatIsBeyondItsReach)
{
    struct Wake {
        int atMilliseconds;
        std::int64_t render;
        std::int64_t skip;
    };
    struct Case {
        const char* name;
        std::vector<Wake> wakes;
    };
    // Blocks of 10 ms; at most 50 blocks (0.5 s) may wait.
    const Case cases[] = {
        {"on time, block by block", {{0, 1, 0}, {10, 1, 0}, {20, 1, 0}, {30, 1, 0}}},
        {"a wake before the deadline renders nothing", {{0, 1, 0}, {5, 0, 0}, {10, 1, 0}}},
        {"late by a few blocks: all of them at once", {{0, 1, 0}, {75, 7, 0}, {80, 1, 0}}},
        {"late again and again: nothing is lost", {{0, 1, 0}, {60, 6, 0}, {160, 10, 0}, {399, 23, 0}, {400, 1, 0}}},
        {"exactly as far behind as it may be", {{0, 1, 0}, {500, 50, 0}}},
        {"further behind: the oldest blocks are skipped, whole", {{0, 1, 0}, {2005, 50, 150}, {2010, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SteadyClock::time_point origin{std::chrono::seconds(1000)};
        RenderPacer pacer(milliseconds(10), 50);
        pacer.start(origin);
        std::int64_t accounted = 0;
        for (const Wake& wake : c.wakes) {
            SCOPED_TRACE(wake.atMilliseconds);
            const RenderPacer::Step step = pacer.due(origin + milliseconds(wake.atMilliseconds));
            EXPECT_EQ(step.render, wake.render);
            EXPECT_EQ(step.skip, wake.skip);
            accounted += step.render + step.skip;
            // Every block up to the wake is accounted for, and the next one is due after it.
            EXPECT_EQ(accounted, wake.atMilliseconds / 10 + 1);
            EXPECT_EQ(pacer.nextDeadline(), origin + milliseconds(10 * accounted));
        }
    }
}

// A rest that ends while the renderer sleeps through it (it renders a resting graph a tenth of a
// second at a time): a graph that keeps its time line gets every block due by then, as the rest's
// silence, and the blocks after it on time; any other goes on from the rest's end and leaves the
// blocks of the slept part out. Blocks of 10 ms; at most 50 may wait.
TEST(RenderPacer, aRestEndingInASleepKeepsTheTimeLineOnlyWhenAsked)
{
    struct Case {
        const char* name;
        bool keepTimeLine;
        int restEndsAtMilliseconds;
        std::int64_t restBlocks;
        // Blocks accounted for (rendered or skipped) by 200 ms.
        std::int64_t accountedBy200;
    };
    const Case cases[] = {
        {"kept: the slept part rendered as the rest's", true, 75, 7, 21},
        {"kept: a rest ending on a deadline", true, 100, 10, 21},
        {"kept: a rest ending at once", true, 1, 0, 21},
        {"not kept: the time line starts again at the rest's end", false, 75, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SteadyClock::time_point origin{std::chrono::seconds(1000)};
        RenderPacer pacer(milliseconds(10), 50);
        pacer.start(origin);
        std::int64_t accounted = pacer.due(origin).render; // the block before the sleep
        const auto restEnd = origin + milliseconds(c.restEndsAtMilliseconds);
        const RenderPacer::Step rest = pacer.restEnded(restEnd, c.keepTimeLine);
        EXPECT_EQ(rest.render, c.restBlocks);
        EXPECT_EQ(rest.skip, 0);
        accounted += rest.render + pacer.due(restEnd).render;
        const RenderPacer::Step later = pacer.due(origin + milliseconds(200));
        accounted += later.render + later.skip;
        EXPECT_EQ(accounted, c.accountedBy200);
    }
}

// With every core busy the thread is woken late, and now and then a render is held up for 80 ms
// (as a starved thread is): the time line it renders must still keep up with the clock. After
// each catch-up the last block rendered is at most about one block behind its due time; a
// renderer that let late blocks go would fall behind for good, by the sum of what it let go.
TEST(PacedRenderThread, keepsPaceWithTheClockWithEveryCoreBusy)
{
    constexpr int kRate = 48000;
    constexpr int kBlock = 480;
    constexpr std::size_t kMaxCalls = 1000;
    std::vector<SteadyClock::time_point> calls;
    calls.reserve(kMaxCalls);
    std::atomic<std::size_t> callCount{0};

    AudioGraph graph(kRate);
    SourceNode* source = graph.addSourceNode(
        [&](float* interleaved, int frames) {
            std::fill(interleaved, interleaved + 2 * frames, 0.0f);
            if (calls.size() < kMaxCalls) {
                calls.push_back(SteadyClock::now());
                callCount.store(calls.size(), std::memory_order_release);
            }
            if (calls.size() % 100 == 50) {
                std::this_thread::sleep_for(milliseconds(80));
            }
        },
        kRate);
    graph.connectNode(source);

    PacedRenderThread renderer(graph, kBlock);
    {
        BusyCores busy(2);
        renderer.start();
        const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
        while (callCount.load(std::memory_order_acquire) < 300 && SteadyClock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(20));
        }
        renderer.stop();
    }
    ASSERT_GE(calls.size(), 300u);
    EXPECT_EQ(renderer.skippedFrames(), 0);
    EXPECT_EQ(graph.skippedFrames(), 0);

    // Lateness of block k: when it was rendered against when it came due. Over the last 100
    // blocks, the best caught-up moment is within two blocks of the clock.
    const auto blockDuration = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(double(kBlock) / kRate));
    SteadyClock::duration leastLate = SteadyClock::duration::max();
    for (std::size_t k = calls.size() - 100; k < calls.size(); ++k) {
        leastLate = std::min(leastLate, calls[k] - (calls.front() + blockDuration * std::int64_t(k)));
    }
    EXPECT_LT(leastLate, 2 * blockDuration) << std::chrono::duration<double>(leastLate).count() << " s behind";
}

} // namespace
} // namespace kestovane::test
