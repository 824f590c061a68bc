// The played timeline: which rendered frames a device has played for good and which it skipped.

#include "platform/audio/PlayedTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace kestovane {
namespace {

constexpr int kRate = 48000;
constexpr std::int64_t kSecond = 1'000'000'000;

TEST(PlayedTimelineTest, UngatedEveryRenderedFrameIsCommittedAndNothingIsSkipped)
{
    PlayedTimeline timeline(kRate);
    EXPECT_FALSE(timeline.isGated());
    EXPECT_EQ(timeline.committedFrame(), PlayedTimeline::kEverything);
    EXPECT_FALSE(timeline.nextSkipAfter(0).has_value());
    EXPECT_EQ(timeline.framesSkippedBefore(1'000'000), 0);

    timeline.follow(1000, 0, 5000, 960);
    EXPECT_TRUE(timeline.isGated());
    timeline.ungate();
    EXPECT_EQ(timeline.committedFrame(), PlayedTimeline::kEverything);
}

// The frame heard moves on at the real pace from where the output last saw it; the horizon lies
// ahead of it, and nothing the server was not given yet counts.
TEST(PlayedTimelineTest, TheCommittedFrameIsTheHeardFrameAndTheHorizonNeverPastWhatTheDeviceWasGiven)
{
    const struct {
        const char* name;
        std::int64_t atNanos;
        std::int64_t committed;
    } cases[] = {
        {"at the anchor", 10 * kSecond, 1000 + 960},
        {"before the anchor (no time back)", 9 * kSecond, 1000 + 960},
        {"0.1 s later", 10 * kSecond + kSecond / 10, 1000 + 4800 + 960},
        {"later than what was given", 20 * kSecond, 20000},
    };
    PlayedTimeline timeline(kRate);
    timeline.follow(1000, 10 * kSecond, 20000, 960);
    for (const auto& row : cases) {
        EXPECT_EQ(timeline.committedFrameAt(row.atNanos), row.committed) << row.name;
    }
}

TEST(PlayedTimelineTest, SkipsFollowOnInOrderAndWhatWasHandedOnStaysHandedOn)
{
    PlayedTimeline timeline(kRate);
    timeline.skip(100, 200);
    timeline.skip(150, 300); // overlaps the one before: only what follows it
    timeline.skip(400, 400); // empty
    timeline.noteHandedOn(550);
    timeline.skip(500, 600); // a reader already handed on up to 550
    timeline.noteHandedOn(500); // never back

    EXPECT_EQ(timeline.nextSkipAfter(0), (PlayedTimeline::Skip{100, 200}));
    EXPECT_EQ(timeline.nextSkipAfter(150), (PlayedTimeline::Skip{100, 200}));
    EXPECT_EQ(timeline.nextSkipAfter(200), (PlayedTimeline::Skip{200, 300}));
    EXPECT_EQ(timeline.nextSkipAfter(300), (PlayedTimeline::Skip{550, 600}));
    EXPECT_FALSE(timeline.nextSkipAfter(600).has_value());

    const struct {
        std::int64_t frame;
        std::int64_t skipped;
    } before[] = {{0, 0}, {100, 0}, {300, 200}, {550, 200}, {600, 250}, {10'000, 250}};
    for (const auto& row : before) {
        EXPECT_EQ(timeline.framesSkippedBefore(row.frame), row.skipped) << row.frame;
    }
    EXPECT_EQ(timeline.handedOnUpTo(), 550);
}

// Only the newest skips are kept; the frames skipped before the present are still all counted.
TEST(PlayedTimelineTest, OldSkipsAreForgottenButStillCounted)
{
    PlayedTimeline timeline(kRate);
    constexpr int kSkips = 3 * PlayedTimeline::kSkipCapacity;
    for (int i = 0; i < kSkips; ++i) {
        timeline.skip(std::int64_t(i) * 100, std::int64_t(i) * 100 + 10);
    }
    EXPECT_EQ(timeline.framesSkippedBefore(std::int64_t(kSkips) * 100), std::int64_t(kSkips) * 10);
    const std::int64_t lastKept = std::int64_t(kSkips - 1) * 100;
    EXPECT_EQ(timeline.nextSkipAfter(lastKept), (PlayedTimeline::Skip{lastKept, lastKept + 10}));
    EXPECT_EQ(timeline.framesSkippedBefore(lastKept), std::int64_t(kSkips - 1) * 10);
    EXPECT_FALSE(timeline.nextSkipAfter(0) == (PlayedTimeline::Skip{0, 10})) << "the oldest is forgotten";
}

// A reader on another thread never takes a skip half-written, nor a count that does not match it,
// while the writer goes round the kept skips many times.
TEST(PlayedTimelineTest, AReaderBesideTheWriterSeesEachSkipWhole)
{
    PlayedTimeline timeline(kRate);
    constexpr int kReads = 20000;
    std::atomic<std::int64_t> published{0};
    std::atomic<bool> done{false};
    int torn = 0;
    std::thread reader([&] {
        for (int read = 0; read < kReads; ++read) {
            // Frames among the newest skips published.
            const std::int64_t newest = published.load();
            const std::int64_t frame = std::max<std::int64_t>(newest - 1 - read % 40, 0) * 100 + read % 100;
            const std::optional<PlayedTimeline::Skip> skip = timeline.nextSkipAfter(frame);
            if (skip && (skip->from % 100 != 0 || skip->to != skip->from + 10 || skip->to <= frame)) {
                ++torn;
            }
            // At least those before the frame; more only for skips the writer has forgotten since.
            const std::int64_t skipped = timeline.framesSkippedBefore(frame);
            const std::int64_t wholeBefore = frame / 100 + (frame % 100 >= 10 ? 1 : 0);
            if (skipped % 10 != 0 || skipped < wholeBefore * 10 || skipped > published.load() * 10) {
                ++torn;
            }
        }
        done.store(true);
    });
    for (std::int64_t i = 0; !done.load(); ++i) {
        timeline.skip(i * 100, i * 100 + 10);
        timeline.follow(i * 100, 0, i * 100 + 50, 0);
        published.store(i + 1);
    }
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(published.load(), PlayedTimeline::kSkipCapacity);
}

} // namespace
} // namespace kestovane
