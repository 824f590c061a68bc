// When a live stream counts as stalled: from its byte counts, sampled once a second.

#include "streaming/StreamStallWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kestovane::test {
namespace {

TEST(StreamStallWatch, aServerThatNoLongerTakesTheStreamIsStalledWithinTheWindow)
{
    // The stream produces `produced` bytes a second from the start; the server takes (its side
    // acknowledges) `taken` a second of them (never more than was handed on), and the encoder's
    // budget refuses what `refused` gives. The answer is the second at which the watch calls it stalled (0: never
    // within 60 s).
    struct Case {
        const char* name;
        std::function<qint64(int second)> produced;
        std::function<qint64(int second)> taken;
        std::function<qint64(int second)> refused;
        int stalledAt;
    };
    const auto every = [](qint64 bytes) { return [bytes](int) { return bytes; }; };
    const auto none = every(0);
    const Case cases[] = {
        {"a healthy server", every(16000), every(16000), none, 0},
        {"a near-silent stream, all taken", every(300), every(300), none, 0},
        {"a server reading 1 KiB/s", every(16000), every(1024), none, 10},
        {"a server that stops reading: its window full after 5 s", every(16000), [](int s) { return s <= 5 ? 16000 : 0; },
            none, 11},
        {"a silent stream whose server stops reading: its window full after 30 s", every(570),
            [](int s) { return s <= 30 ? 570 : 0; }, none, 40},
        {"a silent stream, a server reading 1 KiB/s", every(570), every(1024), none, 0},
        {"a server taking just over half", every(16000), every(8100), none, 0},
        {"a short hiccup, then the backlog goes out", every(16000),
            [](int s) { return s >= 20 && s < 24 ? 0 : s >= 24 && s < 28 ? 32000 : 16000; }, none, 0},
        {"bytes waiting and nothing written, on a stream that produces nothing more",
            [](int s) { return s == 1 ? 4000 : 0; }, none, none, 10},
        {"packets dropped for the budget", every(16000), every(16000), [](int s) { return s == 7 ? 900 : 0; }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamStallWatch watch;
        StreamStallWatch::Sample sample{100.0, 5000, 5000, 0};
        watch.start(sample);
        qint64 backlog = 0;
        int stalledAt = 0;
        for (int second = 1; second <= 60 && stalledAt == 0; ++second) {
            sample.seconds += 1.0;
            sample.handed += c.produced(second);
            backlog += c.produced(second);
            const qint64 taken = std::min(backlog, c.taken(second));
            sample.taken += taken;
            backlog -= taken;
            sample.refused += c.refused(second);
            if (watch.isStalled(sample)) {
                stalledAt = second;
            }
        }
        EXPECT_EQ(stalledAt, c.stalledAt);
    }
}

} // namespace
} // namespace kestovane::test
