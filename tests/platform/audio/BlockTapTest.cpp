#include "platform/audio/BlockTap.h"

#include <gtest/gtest.h>

#include <mutex>
#include <semaphore>
#include <vector>

namespace kestovane {
namespace {

// Frames numbered 0, 1, 2, ... in both channels (left k, right -k), pushed in pieces of `piece`.
void pushNumbered(BlockTap& tap, int from, int frames, int piece)
{
    std::vector<float> interleaved;
    for (int done = 0; done < frames; done += piece) {
        const int count = std::min(piece, frames - done);
        interleaved.clear();
        for (int k = 0; k < count; ++k) {
            interleaved.push_back(float(from + done + k));
            interleaved.push_back(-float(from + done + k));
        }
        tap.push(interleaved.data(), count);
    }
}

struct Collected {
    std::mutex lock;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<int> blockLengths;

    BlockTap::Handler handler()
    {
        return [this](const float* interleaved, int frames) {
            std::lock_guard guard(lock);
            blockLengths.push_back(frames);
            for (int k = 0; k < frames; ++k) {
                left.push_back(interleaved[2 * k]);
                right.push_back(interleaved[2 * k + 1]);
            }
        };
    }
};

// Blocks that fit the ring evenly are handed on from the ring itself; the others run round the
// ring's end and are put together first. Either way every frame arrives once, in order.
TEST(BlockTapTest, CutsWholeBlocksInOrderWhereverTheyLieInTheRing)
{
    struct Case {
        int blockFrames;
        int ringFrames;
        int piece;
    };
    for (const Case c : {Case{4, 8, 3}, Case{3, 8, 5}, Case{5, 16, 7}, Case{2048, 65536, 512}}) {
        SCOPED_TRACE(testing::Message() << "block " << c.blockFrames << ", ring " << c.ringFrames);
        Collected collected;
        BlockTap tap(c.blockFrames, c.ringFrames, collected.handler(), BlockTap::Pacing::offline);
        const int frames = 20 * c.blockFrames + c.blockFrames / 2; // a remainder stays behind
        pushNumbered(tap, 0, frames, c.piece);
        tap.waitUntilDelivered();

        ASSERT_EQ(collected.blockLengths, std::vector<int>(20, c.blockFrames));
        ASSERT_EQ(tap.blocksDelivered(), 20);
        for (int k = 0; k < 20 * c.blockFrames; ++k) {
            ASSERT_EQ(collected.left[std::size_t(k)], float(k)) << "frame " << k;
            ASSERT_EQ(collected.right[std::size_t(k)], -float(k)) << "frame " << k;
        }
        EXPECT_EQ(tap.droppedFrames(), 0);
    }
}

// While the handler holds a block, that block's room stays taken: a real-time push into a full
// ring drops what does not fit and counts it, and never overwrites what the handler reads.
TEST(BlockTapTest, AFullRingDropsAndCountsWithoutTouchingTheBlockBeingHandedOn)
{
    std::binary_semaphore entered{0};
    std::binary_semaphore proceed{0};
    std::vector<float> firstBlock;
    std::vector<float> laterLeft;
    bool first = true;
    BlockTap tap(4, 8, [&](const float* interleaved, int frames) {
        if (first) {
            first = false;
            entered.release();
            proceed.acquire();
            firstBlock.assign(interleaved, interleaved + 2 * frames);
            return;
        }
        for (int k = 0; k < frames; ++k) {
            laterLeft.push_back(interleaved[2 * k]);
        }
    });
    pushNumbered(tap, 0, 4, 4);
    entered.acquire(); // the handler now holds frames 0-3
    pushNumbered(tap, 4, 10, 10); // room for 4 more only: 6 dropped
    EXPECT_EQ(tap.droppedFrames(), 6);
    proceed.release();
    tap.waitUntilDelivered();

    EXPECT_EQ(firstBlock, (std::vector<float>{0, -0.0f, 1, -1, 2, -2, 3, -3}));
    EXPECT_EQ(laterLeft, (std::vector<float>{4, 5, 6, 7}));
}

// Woken only once four blocks wait, the tap thread has handed on nothing after three; asked to,
// it hands those on, and the blocks after them come out in order as well. Every run of blocks
// (at most four) is followed by its end, and waiting for delivery includes the last run's end.
TEST(BlockTapTest, AWakeForSeveralBlocksLosesNoneAndWaitUntilDeliveredHandsOnTheRest)
{
    Collected collected;
    std::vector<std::size_t> blocksAtRunEnds; // tap thread only until delivery is waited for
    BlockTap tap(256, 65536, collected.handler(), BlockTap::Pacing::realTime, 4,
        [&] { blocksAtRunEnds.push_back(collected.blockLengths.size()); });
    ASSERT_EQ(tap.blocksPerWake(), 4);
    pushNumbered(tap, 0, 3 * 256, 100);
    EXPECT_EQ(tap.blocksDelivered(), 0);
    tap.waitUntilDelivered();
    EXPECT_EQ(tap.blocksDelivered(), 3);
    EXPECT_EQ(blocksAtRunEnds, std::vector<std::size_t>{3});
    pushNumbered(tap, 3 * 256, 41 * 256 + 17, 100);
    tap.waitUntilDelivered();

    ASSERT_EQ(tap.blocksDelivered(), 44);
    ASSERT_EQ(collected.left.size(), std::size_t(44 * 256));
    for (int k = 0; k < 44 * 256; ++k) {
        ASSERT_EQ(collected.left[std::size_t(k)], float(k)) << "frame " << k;
    }
    EXPECT_EQ(tap.droppedFrames(), 0);
    ASSERT_EQ(blocksAtRunEnds.back(), 44u);
    for (std::size_t run = 1; run < blocksAtRunEnds.size(); ++run) {
        EXPECT_GE(blocksAtRunEnds[run] - blocksAtRunEnds[run - 1], 1u);
        EXPECT_LE(blocksAtRunEnds[run] - blocksAtRunEnds[run - 1], 4u);
    }
    // A small ring keeps the tap thread woken while at least half of it is free.
    EXPECT_EQ(BlockTap(4, 8, collected.handler(), BlockTap::Pacing::offline, 4).blocksPerWake(), 1);
}

} // namespace
} // namespace kestovane
