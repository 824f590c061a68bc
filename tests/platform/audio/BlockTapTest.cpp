#include "platform/audio/BlockTap.h"

#include "platform/audio/PcmBuffer.h"
#include "platform/audio/RealTimePriority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <mutex>
#include <semaphore>
#include <unistd.h>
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

// Planar buffers as the streaming mix's pool gives them: room for more frames than a block.
std::unique_ptr<PcmBuffer> roomyBuffer(int frames)
{
    return PcmBuffer::make(PcmFormat::mix(), 2 * frames + 1);
}

struct Collected {
    std::mutex lock;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<int> blockLengths;
    std::vector<std::unique_ptr<PcmBuffer>> kept;

    BlockTap::Handler handler()
    {
        return [this](std::unique_ptr<PcmBuffer> block) {
            std::lock_guard guard(lock);
            blockLengths.push_back(block->frameLength());
            for (int k = 0; k < block->frameLength(); ++k) {
                left.push_back(block->floatChannelData()[0][k]);
                right.push_back(block->floatChannelData()[1][k]);
            }
            kept.push_back(std::move(block)); // the handler owns it: the tap never writes it again
        };
    }
};

// Each block arrives whole in a buffer of its own, however the pushes cut it, and every frame
// arrives once, in order, in its channel's plane.
TEST(BlockTapTest, HandsOnWholeBlocksInOrderWhateverThePiecesPushed)
{
    struct Case {
        int blockFrames;
        int ringBlocks;
        int piece;
    };
    for (const Case c : {Case{4, 2, 3}, Case{3, 3, 5}, Case{5, 4, 7}, Case{2048, 32, 512}}) {
        SCOPED_TRACE(testing::Message() << "block " << c.blockFrames << ", ring " << c.ringBlocks);
        Collected collected;
        BlockTap tap(c.blockFrames, c.ringBlocks, roomyBuffer, collected.handler(), BlockTap::Pacing::offline);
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
        for (std::size_t a = 0; a < collected.kept.size(); ++a) {
            for (std::size_t b = a + 1; b < collected.kept.size(); ++b) {
                ASSERT_NE(collected.kept[a].get(), collected.kept[b].get()) << "a buffer handed on twice";
            }
        }
    }
}

// While the handler works on a run, the slots it emptied wait for fresh buffers: a real-time push
// that finds no empty buffer drops what does not fit and counts it, and never writes into a block
// the handler holds.
TEST(BlockTapTest, WithNoEmptyBufferARealTimePushDropsAndCountsAndLeavesHandedOnBlocksAlone)
{
    std::binary_semaphore entered{0};
    std::binary_semaphore proceed{0};
    std::vector<float> firstBlock;
    std::vector<float> laterLeft;
    bool first = true;
    BlockTap tap(4, 2, roomyBuffer, [&](std::unique_ptr<PcmBuffer> block) {
        if (first) {
            first = false;
            entered.release();
            proceed.acquire();
            for (int k = 0; k < block->frameLength(); ++k) {
                firstBlock.push_back(block->floatChannelData()[0][k]);
                firstBlock.push_back(block->floatChannelData()[1][k]);
            }
            return;
        }
        for (int k = 0; k < block->frameLength(); ++k) {
            laterLeft.push_back(block->floatChannelData()[0][k]);
        }
    });
    pushNumbered(tap, 0, 4, 4);
    entered.acquire(); // the handler now holds frames 0-3
    pushNumbered(tap, 4, 10, 10); // one empty buffer left: 6 dropped
    EXPECT_EQ(tap.droppedFrames(), 6);
    proceed.release();
    tap.waitUntilDelivered();

    EXPECT_EQ(firstBlock, (std::vector<float>{0, -0.0f, 1, -1, 2, -2, 3, -3}));
    EXPECT_EQ(laterLeft, (std::vector<float>{4, 5, 6, 7}));
}

// A supply that gives nothing (or buffers too small) leaves the tap without empty buffers: even
// an offline push then drops and counts instead of waiting for ever, and asks the tap thread to
// try again, so blocks flow once the supply gives.
TEST(BlockTapTest, ASupplyThatGivesNothingDropsInsteadOfWaitingAndIsAskedAgain)
{
    std::atomic<bool> giving{false};
    Collected collected;
    BlockTap tap(4, 2,
        [&](int frames) { return giving ? roomyBuffer(frames) : PcmBuffer::make(PcmFormat::mix(), frames - 1); },
        collected.handler(), BlockTap::Pacing::offline);
    pushNumbered(tap, 0, 12, 5);
    EXPECT_EQ(tap.droppedFrames(), 12);
    tap.waitUntilDelivered();
    EXPECT_EQ(tap.blocksDelivered(), 0);

    giving = true;
    std::int64_t pushed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tap.blocksDelivered() == 0 && std::chrono::steady_clock::now() < deadline) {
        pushNumbered(tap, 100, 4, 4);
        ++pushed;
        tap.waitUntilDelivered();
    }
    ASSERT_EQ(tap.blocksDelivered(), 1);
    EXPECT_EQ(collected.left, (std::vector<float>{100, 101, 102, 103}));
    EXPECT_EQ(tap.droppedFrames(), 12 + 4 * (pushed - 1));
}

// Woken only once four blocks wait, the tap thread has handed on nothing after three; asked to,
// it hands those on, and the blocks after them come out in order as well. Every run of blocks
// (at most four) is followed by its end, and waiting for delivery includes the last run's end.
TEST(BlockTapTest, AWakeForSeveralBlocksLosesNoneAndWaitUntilDeliveredHandsOnTheRest)
{
    Collected collected;
    std::vector<std::size_t> blocksAtRunEnds; // tap thread only until delivery is waited for
    BlockTap tap(256, 256, roomyBuffer, collected.handler(), BlockTap::Pacing::realTime, 4,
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
    // A small ring keeps the tap thread woken while at least half of it is empty.
    EXPECT_EQ(BlockTap(4, 2, roomyBuffer, collected.handler(), BlockTap::Pacing::offline, 4).blocksPerWake(), 1);
}

// A tap thread asleep over fewer blocks than it waits for is woken when its count is lowered to
// what already waits; a count above half the ring is held there.
TEST(BlockTapTest, ALoweredWakeCountHandsOnTheBlocksThatNowSuffice)
{
    std::counting_semaphore<> arrived{0};
    BlockTap tap(4, 32, roomyBuffer, [&](std::unique_ptr<PcmBuffer>) { arrived.release(); }, BlockTap::Pacing::realTime, 8);
    pushNumbered(tap, 0, 3 * 4, 4);
    EXPECT_FALSE(arrived.try_acquire()) << "three blocks do not wake a tap waiting for eight";
    tap.setBlocksPerWake(2);
    for (int block = 0; block < 3; ++block) {
        ASSERT_TRUE(arrived.try_acquire_for(std::chrono::seconds(30))) << "block " << block;
    }
    EXPECT_EQ(tap.blocksPerWake(), 2);
    tap.setBlocksPerWake(100);
    EXPECT_EQ(tap.blocksPerWake(), 16);
}

// A real-time tap's reader is raised to the priority the render thread asks for: the thread that
// hands the blocks on, not the one that made the tap.
TEST(BlockTapTest, TheReaderAsksForTheRenderThreadsPriority)
{
    class GrantingPriority final : public RealTimePriority {
    public:
        pid_t asked = 0;
        int priority = 0;

    protected:
        std::optional<QString> askRealtimeKit(pid_t thread, int requested) override
        {
            asked = thread;
            priority = requested;
            return std::nullopt;
        }
    };
    auto granting = std::make_shared<GrantingPriority>();
    std::atomic<pid_t> handlerThread{0};
    BlockTap tap(4, 8, roomyBuffer, [&](std::unique_ptr<PcmBuffer>) { handlerThread = gettid(); }, BlockTap::Pacing::realTime,
        1, {}, granting);
    pushNumbered(tap, 0, 4, 4);
    tap.waitUntilDelivered();
    EXPECT_EQ(granting->asked, handlerThread.load());
    EXPECT_EQ(granting->asked, tap.readerThread());
    EXPECT_NE(granting->asked, gettid());
    EXPECT_EQ(granting->priority, RealTimePriority::kRenderPriority);
}

} // namespace
} // namespace kestovane
