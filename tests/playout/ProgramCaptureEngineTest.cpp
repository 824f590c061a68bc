#include "ProgramOutputFixture.h"

#include "playout/ProgramAudioTapBox.h"
#include "playout/engine/ProgramOutput.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Deck = PlayoutEngine::Deck;

class ProgramCaptureEngineTest : public ProgramOutputFixture {};

} // namespace

TEST_F(ProgramCaptureEngineTest, APlayerCarriesATapOnlyWhileSomebodyListensOrItsPlaybackGainIsNotUnity)
{
    load(engine.deckA(), constantFile("a.wav", 0.5f));
    load(engine.overlayPlayer(), constantFile("o.wav", 0.5f));

    const struct {
        float gain;
        bool tapped;
    } gains[] = {{1.0f, false}, {1.0004f, false}, {0.9996f, false}, {1.0006f, true}, {0.5f, true}};
    for (const auto& row : gains) {
        engine.programOutput().installProgramAudioTap(Deck::a, row.gain);
        EXPECT_EQ(engine.deckA()->processingTap() != nullptr, row.tapped) << row.gain;
        EXPECT_EQ(engine.programOutput().deckATapBox() != nullptr, row.tapped) << row.gain;
        EXPECT_EQ(engine.programOutput().deckATapBox(), engine.deckA()->processingTap()) << row.gain;
    }
    engine.programOutput().installProgramAudioTap(Deck::a, 1.0f);

    // A consumer taps every player that holds an item, at unity too; deck B is empty.
    engine.programOutput().addProgramCaptureSink(sink);
    ASSERT_TRUE(engine.programOutput().deckATapBox());
    ASSERT_TRUE(engine.programOutput().overlayTapBox());
    EXPECT_EQ(engine.programOutput().deckATapBox()->deckLabel(), "A");
    EXPECT_EQ(engine.programOutput().overlayTapBox()->deckLabel(), "Overlay");
    EXPECT_FALSE(engine.programOutput().deckBTapBox());
    EXPECT_FALSE(engine.deckB()->processingTap());
    const auto firstTap = engine.programOutput().deckATapBox();
    engine.programOutput().installProgramAudioTaps(); // every install builds a new tap
    EXPECT_NE(engine.programOutput().deckATapBox(), firstTap);

    // A player whose item failed keeps what it had.
    load(engine.deckB(), home.file("missing.wav"));
    ASSERT_EQ(engine.deckB()->status(), MediaPlayer::Status::failed);
    engine.programOutput().installProgramAudioTap(Deck::b, 2.0f);
    EXPECT_FALSE(engine.programOutput().deckBTapBox());

    // Without the consumer the taps at unity go; a gain other than 1 keeps its tap.
    engine.setOverlayPlaybackGain(1.5f);
    engine.programOutput().removeProgramCaptureSink(sink);
    EXPECT_FALSE(engine.deckA()->processingTap());
    EXPECT_FALSE(engine.programOutput().deckATapBox());
    ASSERT_TRUE(engine.programOutput().overlayTapBox());
    EXPECT_EQ(engine.programOutput().overlayTapBox()->playbackGain(), 1.5f);
}

TEST_F(ProgramCaptureEngineTest, AConsumerGetsEveryPlayersPostGainBlocksWithItsLabelInRenderOrder)
{
    for (MediaPlayer* player : {engine.deckA(), engine.deckB(), engine.overlayPlayer()}) {
        load(player, indexFile(QString::number(quintptr(player)) + ".wav"));
    }
    engine.setDeckBVolumeMultiplier(0.5f);
    engine.setMicrophoneDuckingMultiplier(0.25f);
    engine.programOutput().syncProgramCaptureGains();
    engine.programOutput().addProgramCaptureSink(sink);
    for (MediaPlayer* player : {engine.deckA(), engine.deckB(), engine.overlayPlayer()}) {
        player->play();
    }
    renderFor(0.1);

    // Each player's blocks arrive whole and in order, at its capture gain.
    const struct {
        const char* label;
        float gain;
    } players[] = {{"A", 1.0f}, {"B", 0.5f}, {"Overlay", 0.25f}};
    for (const auto& player : players) {
        const std::vector<float> left = sink->left(QString::fromLatin1(player.label));
        ASSERT_EQ(std::int64_t(left.size()), heardFrames()) << player.label;
        for (std::size_t frame = 0; frame < left.size(); ++frame) {
            ASSERT_FLOAT_EQ(left[frame], player.gain * float(double(frame) / kIndexScale)) << player.label << frame;
        }
    }

    // A new capture gain is reached across the next block, then held.
    const std::size_t before = sink->left("A").size();
    engine.setDeckAVolumeMultiplier(0.5f);
    renderFor(0.05);
    const std::vector<float> left = sink->left("A");
    const std::size_t blockFrames = std::size_t(output.blockFrames());
    ASSERT_GT(left.size(), before + blockFrames);
    for (std::size_t i = 0; i < left.size() - before; ++i) {
        const double frame = double(before + i);
        const float gain = i < blockFrames ? 1.0f - 0.5f * float(i) / float(blockFrames - 1) : 0.5f;
        ASSERT_NEAR(left[before + i], gain * float(frame / kIndexScale), 1e-5f) << i;
    }
}

// The fade-in of a new item is set right after the item's tap is made (the tap is installed
// while the item is loaded, the fade starts with playback): the stream must follow the fade from
// its first block.
TEST_F(ProgramCaptureEngineTest, NoBlockPassesNearFullLevelWhenAnItemStartsUnderAFadeIn)
{
    engine.observeOutputSettings(&settings);
    engine.programOutput().addProgramCaptureSink(sink);
    load(engine.deckA(), constantFile("song.wav", 0.5f));
    engine.programOutput().setDeckFadeMultiplier(Deck::a, 1.0f);
    engine.programOutput().installProgramAudioTap(Deck::a, 1.0f);
    engine.deckA()->play();
    engine.programOutput().setDeckFadeMultiplier(Deck::a, 0.0f);

    // A stand-in fade-in of 1 s in 0.03 s steps, written through the fade factor only.
    const double fadeStart = clock.monotonicSeconds();
    TimerId fade = clock.every(0.03, [&] {
        engine.programOutput().setDeckFadeMultiplier(Deck::a, float((clock.monotonicSeconds() - fadeStart) / 1.0));
    });
    double reached = 0;
    while (reached < 0.3) {
        renderFor(0.01);
        reached += 0.01;
        // Delivered by now, so no block can carry a gain later than the fade's present factor.
        const float factor = engine.deckAManualVolumeMultiplier();
        for (float sample : sink->left("A")) {
            ASSERT_LE(sample, 0.5f * factor + 1e-6f) << reached;
        }
    }
    clock.cancel(fade);
    EXPECT_GT(sink->left("A").back(), 0.1f);
    // The local output followed the same fade (one fade step behind at most).
    EXPECT_LE(heardLeft(0), 0.01f);
    EXPECT_NEAR(heardLeft(heardFrames() - 1), 0.5f * engine.deckAManualVolumeMultiplier(), 0.5f * 0.031f);
}
