// Decoded data that comes late: the audio thread plays silence for what is missing (never old or
// stray samples), counts the underruns, and picks up on the very next frame once data arrives.

#include "PlaybackRig.h"

#include "platform/audio/MediaPlayer.h"

namespace kestovane::test {
namespace {

class PlayerUnderrun : public PlaybackRig {};

TEST_F(PlayerUnderrun, lateDataPlaysSilenceCountsUnderrunsAndResumesOnTheNextFrame)
{
    MediaPlayer player;
    player.setOutput(&graph);
    player.replaceCurrentItem(indexFile("index.wav", 8.0));
    player.play();
    clock.advance(0.5);
    EXPECT_EQ(player.underrunCount(), 0);

    // The worker stops: what it had decoded ahead plays out, then silence.
    player.setDecodingStalled(true);
    clock.advance(4.0);
    const std::int64_t countAfterFirstStall = player.underrunCount();
    EXPECT_GT(countAfterFirstStall, 0);
    clock.advance(1.0);
    EXPECT_GT(player.underrunCount(), countAfterFirstStall) << "the count keeps rising while data is late";
    const std::int64_t playedBeforeGap = player.currentFrame();
    EXPECT_GT(playedBeforeGap, 24000) << "what was decoded ahead played";
    EXPECT_LT(playedBeforeGap, frames());

    // Data again.
    player.setDecodingStalled(false);
    const std::int64_t resumeFrom = frames();
    clock.advance(1.0);
    const std::int64_t countAfterResume = player.underrunCount();
    clock.advance(0.5);
    EXPECT_EQ(player.underrunCount(), countAfterResume) << "no underruns once data flows";

    // Every frame is either the file's next frame in order or silence, and the audio resumes
    // exactly where it stopped.
    std::int64_t expected = 1;
    std::int64_t gapFrames = 0;
    for (std::int64_t i = 1; i < frames(); ++i) {
        if (left(i) == 0.0f && right(i) == 0.0f) {
            ++gapFrames;
            continue;
        }
        ASSERT_EQ(frameIndexAt(left(i)), expected) << "recorded frame " << i;
        ++expected;
    }
    EXPECT_EQ(expected, player.currentFrame());
    EXPECT_GE(gapFrames, frames() - player.currentFrame() - 1);
    EXPECT_EQ(frameIndexAt(left(firstSound(resumeFrom))), playedBeforeGap);
}

} // namespace
} // namespace kestovane::test
