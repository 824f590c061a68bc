/*
 * Checks the parts that let several consumers share broadcast audio: a pool of reusable PCM
 * buffers, copies counted per consumer, two limits on pending work, a flag and a list of capture
 * sinks. The single-threaded edge cases sit in one table, and each builds its own objects, so
 * their order does not matter. A pooled copy takes a buffer out of the pool and its last release
 * puts it back, which makes idleCount() the main evidence of loss or double return. A separate
 * test repeats this path with two threads releasing together.
 */
#include "platform/audio/BroadcastPCMBufferPool.h"
#include "platform/audio/BroadcastPooledPCMBuffer.h"
#include "streaming/BroadcastBackpressureCounter.h"
#include "streaming/BroadcastByteBackpressureCounter.h"
#include "streaming/BroadcastRealtimeFlag.h"
#include "streaming/ProgramOutputCaptureSink.h"
#include "streaming/ProgramOutputSinkBox.h"

#include "PcmTestSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kestovane {
namespace {

using Pool = BroadcastPCMBufferPool;

struct RecordingSink : ProgramOutputCaptureSink {
    void receiveProgramOutputBuffer(const PcmBuffer& buffer) override { frames += buffer.frameLength(); }
    int frames = 0;
};

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct SharingCase {
    std::string name;
    std::function<void()> run;
};

class BroadcastSharingEdgeTest : public ::testing::TestWithParam<SharingCase> {};

TEST_P(BroadcastSharingEdgeTest, holdsForEachCase)
{
    // A failed ASSERT inside a case returns from its lambda only, so nothing that relies on it may
    // follow this call.
    GetParam().run();
}

const SharingCase kSharingCases[] = {
    {"poolStartsWithEightPreparedBuffers", [] {
         EXPECT_EQ(Pool::create()->idleCount(), 8);
     }},
    {"acquireOfNothingGivesOneFrame", [] {
         // The pool is a temporary that is gone after this statement, so the buffer has to outlive
         // it.
         auto buffer = Pool::create()->acquire(0);
         ASSERT_TRUE(buffer);
         EXPECT_EQ(buffer->frameLength(), 1);
         // The capacity shows that a request for 0 frames is served with room for 4096, while only
         // the length is raised to 1.
         EXPECT_EQ(buffer->frameCapacity(), 4096);
     }},
    {"acquireLargerThanIdleBuffersMakesANewOne", [] {
         auto pool = Pool::create();
         auto buffer = pool->acquire(5000);
         EXPECT_EQ(buffer->frameCapacity(), 5000);
         EXPECT_EQ(buffer->frameLength(), 5000);
         // Still 8: the idle buffers were too small for 5000 frames, and none was used up in
         // finding that out.
         EXPECT_EQ(pool->idleCount(), 8);
     }},
    {"acquireTakesTheMostRecentlyReturnedFittingBuffer", [] {
         auto pool = Pool::create();
         auto big = pool->acquire(5000);
         // Taken before the move empties the pointer, and used only to compare identity.
         PcmBuffer* returned = big.get();
         pool->recycle(std::move(big));
         auto small = PcmBuffer::make(PcmFormat::mix(), 1000);
         pool->recycle(std::move(small)); // newest, but too small
         // The search runs from the newest: 1000 frames cannot hold 2048, so it is passed over,
         // and the 5000-frame buffer wins over the older prepared ones. Its length is then cut
         // from 5000 to 2048.
         auto taken = pool->acquire(2048);
         EXPECT_EQ(taken.get(), returned);
         EXPECT_EQ(taken->frameLength(), 2048);
     }},
    {"recycleIntoAFullPoolLetsTheBufferGo", [] {
         auto pool = Pool::create();
         // Starts at the 8 prepared buffers, so 40 more fill the pool to 48.
         for (int i = pool->idleCount(); i < Pool::kMaxRetainedBuffers; ++i) {
             pool->recycle(PcmBuffer::make(PcmFormat::mix(), 16));
         }
         EXPECT_EQ(pool->idleCount(), 48);
         pool->recycle(PcmBuffer::make(PcmFormat::mix(), 16));
         EXPECT_EQ(pool->idleCount(), 48);
     }},
    {"recycleOfAnotherFormatLetsTheBufferGo", [] {
         auto pool = Pool::create();
         // With 8 of 48 places taken there is room, so it is the format that keeps this buffer
         // out.
         pool->recycle(PcmBuffer::make({48000.0, 2, PcmSampleType::float32, false}, 16));
         EXPECT_EQ(pool->idleCount(), 8);
     }},
    {"pooledCopyGoesBackOnTheLastReleaseOnly", [] {
         auto pool = Pool::create();
         auto source = test::numberedBuffer(0, 2048);
         // The 2 is the number of releases owed, one for each consumer.
         auto shared = pool->makePooledCopy(*source, 2);
         ASSERT_TRUE(shared);
         EXPECT_EQ(shared->buffer().frameLength(), 2048);
         // The last frame of the second channel, which a copy that stopped short or took one
         // channel would miss.
         EXPECT_EQ(shared->buffer().floatChannelData()[1][2047], source->floatChannelData()[1][2047]);
         EXPECT_EQ(pool->idleCount(), 7);
         shared->release();
         EXPECT_EQ(pool->idleCount(), 7);
         EXPECT_FALSE(shared->didRecycle());
         shared->release();
         EXPECT_EQ(pool->idleCount(), 8);
         EXPECT_TRUE(shared->didRecycle());
         // One release too many. Returning the storage again would give 9 idle buffers, with the
         // same one handed out twice later.
         shared->release();
         EXPECT_EQ(pool->idleCount(), 8);
         EXPECT_EQ(shared->retainCount(), 0);
     }},
    {"pooledCopyNeedsAConsumerAndTheSameKindOfSamples", [] {
         auto pool = Pool::create();
         // With no consumer nobody would ever release the copy, so none is made.
         EXPECT_FALSE(pool->makePooledCopy(*test::numberedBuffer(0, 64), 0));
         auto integers = PcmBuffer::make({44100.0, 2, PcmSampleType::int16, false}, 64);
         integers->setFrameLength(64);
         EXPECT_FALSE(pool->makePooledCopy(*integers, 1));
         // A refusal must not cost the pool a buffer.
         EXPECT_EQ(pool->idleCount(), 8);
     }},
    {"encodeLineRefusesTheJobBeyondItsBoundUntilOneReleases", [] {
         BroadcastBackpressureCounter counter;
         for (int i = 0; i < BroadcastBackpressureCounter::kMaxPending; ++i) {
             EXPECT_TRUE(counter.tryAcquire());
         }
         EXPECT_FALSE(counter.tryAcquire());
         counter.release();
         EXPECT_TRUE(counter.tryAcquire());
     }},
    {"encodeLineReleaseAtZeroStaysZero", [] {
         BroadcastBackpressureCounter counter;
         // A count that fell to -1 would read 0 after the next acquire and let one job too many
         // through.
         counter.release();
         EXPECT_EQ(counter.pending(), 0);
         EXPECT_TRUE(counter.tryAcquire());
         EXPECT_EQ(counter.pending(), 1);
     }},
    {"byteBudgetIsFullAtFiveHundredTwelveKibibytes", [] {
         BroadcastByteBackpressureCounter full;
         // The bound of 512 * 1024 = 524288 bytes is itself allowed: 524287 + 1 fits, 524288 + 1
         // does not, and the refused byte is not counted.
         ASSERT_TRUE(full.tryReserve(524288));
         EXPECT_FALSE(full.tryReserve(1));
         EXPECT_EQ(full.pendingBytes(), 524288);
         BroadcastByteBackpressureCounter almost;
         ASSERT_TRUE(almost.tryReserve(524287));
         EXPECT_TRUE(almost.tryReserve(1));
     }},
    {"byteCompletionOfAnOlderGenerationReleasesNothing", [] {
         BroadcastByteBackpressureCounter counter;
         const auto before = counter.tryReserve(1000);
         // Drops the 1000 pending bytes and begins a new generation, so a late completion of the
         // old one cannot eat into the 300 reserved next.
         counter.reset();
         const auto after = counter.tryReserve(300);
         ASSERT_TRUE(before && after);
         EXPECT_NE(*before, *after);
         counter.release(1000, *before);
         EXPECT_EQ(counter.pendingBytes(), 300);
         // More than the 300 pending under the current generation: the count stops at 0 rather
         // than going to -700.
         counter.release(1000, *after);
         EXPECT_EQ(counter.pendingBytes(), 0);
     }},
    {"realtimeFlagFollowsItsLastSetting", [] {
         BroadcastRealtimeFlag flag;
         EXPECT_FALSE(flag.isActive());
         flag.setActive(true);
         EXPECT_TRUE(flag.isActive());
         flag.setActive(false);
         EXPECT_FALSE(flag.isActive());
     }},
    {"destroyedSinkLeavesTheSnapshot", [] {
         ProgramOutputSinkBox box;
         auto kept = std::make_shared<RecordingSink>();
         auto destroyed = std::make_shared<RecordingSink>();
         box.add(destroyed);
         box.add(kept);
         // Adding the same sink again has no effect, hence 2 and not 3.
         box.add(kept);
         EXPECT_EQ(box.count(), 2);
         // This was the last owner: the box does not keep its sinks alive.
         destroyed.reset();
         const auto sinks = box.snapshot();
         ASSERT_EQ(sinks.size(), 1u);
         EXPECT_EQ(sinks[0].get(), kept.get());
         EXPECT_EQ(box.count(), 1);
         box.remove(kept);
         EXPECT_EQ(box.count(), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Sharing, BroadcastSharingEdgeTest, ::testing::ValuesIn(kSharingCases),
    [](const auto& info) { return info.param.name; });

// Pooled copies released by two consumer threads at once go back exactly once each, and the pool
// keeps reusing the same storage.
TEST(BroadcastPCMBufferPoolTest, consumersReleasingOnTheirOwnThreadsReturnEachBufferOnce)
{
    auto pool = Pool::create();
    auto source = test::numberedBuffer(0, 2048);
    constexpr int kCopies = 2000;
    std::vector<std::shared_ptr<BroadcastPooledPCMBuffer>> copies;
    copies.reserve(kCopies);
    for (int i = 0; i < kCopies; ++i) {
        copies.push_back(pool->makePooledCopy(*source, 2));
        ASSERT_TRUE(copies.back());
        if (i % 2 == 1) {
            // Both of the last two released at once, from two threads.
            std::thread encoder([&] { copies[i - 1]->release(); copies[i]->release(); });
            // The opposite order to the other thread, so either thread may make the last release
            // of either copy.
            std::thread sinks([&] { copies[i]->release(); copies[i - 1]->release(); });
            // Both joins come before the next push_back, as the threads reach the vector and i by
            // reference.
            encoder.join();
            sinks.join();
        }
    }
    for (const auto& copy : copies) {
        EXPECT_TRUE(copy->didRecycle());
    }
    // At most two copies are out at a time, so the idle count dips to 6 and comes back to 8. A
    // lost buffer would leave fewer, a double return more.
    EXPECT_EQ(pool->idleCount(), 8);
}

} // namespace
} // namespace kestovane
