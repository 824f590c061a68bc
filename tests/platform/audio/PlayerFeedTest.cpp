// The decode worker behind every player: with its ring full it sleeps until the reader makes
// room, and each read past the refill mark wakes it to fill the ring again, frames in order.

#include "FloatWavWriter.h"

#include "platform/audio/PlayerFeed.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace kestovane::test {
namespace {

constexpr int kFeedRate = 48000;
constexpr double kFeedIndexScale = double(1 << 20);
constexpr auto kFeedWait = std::chrono::seconds(30);

TEST(PlayerFeed, aFullRingSleepsUntilReadAndEachReadWakesItToRefillInOrder)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("index.wav"));
    ASSERT_TRUE(writeFloatWav(path, kFeedRate, generateFrames(10 * kFeedRate, [](std::int64_t n, int channel) {
        return channel == 0 ? float(double(n) / kFeedIndexScale) : 0.0f;
    })));
    PlayerFeed feed(1 << 14);
    const auto ring = feed.load(path, kFeedRate);
    ASSERT_TRUE(feed.waitForOutcome(kFeedWait));
    ASSERT_EQ(feed.outcome().state, PlayerFeed::Outcome::State::ready);
    ASSERT_TRUE(ring->waitForWritten(ring->capacity(), kFeedWait));

    // Only the reads wake the worker: waiting for the written frames does not.
    constexpr int kRounds = 12;
    std::vector<float> block(2 * PlayerFeed::kChunkFrames);
    std::int64_t expected = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::int64_t written = ring->writtenFrames();
        ASSERT_EQ(ring->read(block.data(), PlayerFeed::kChunkFrames), PlayerFeed::kChunkFrames);
        EXPECT_EQ(std::llround(double(block[0]) * kFeedIndexScale), expected);
        EXPECT_EQ(std::llround(double(block[block.size() - 2]) * kFeedIndexScale), expected + PlayerFeed::kChunkFrames - 1);
        expected += PlayerFeed::kChunkFrames;
        ASSERT_TRUE(ring->waitForWritten(written + PlayerFeed::kChunkFrames, kFeedWait)) << "round " << round;
    }
    EXPECT_LE(feed.fullRingWakes(), kRounds + 1) << "the worker woke for the reads, not on a timer";
}

} // namespace
} // namespace kestovane::test
