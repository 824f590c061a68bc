// The operator's transport: skip with its short fade on the outgoing deck, skip past the last
// row, stop and clear without a click, stop during a skip, and the live segue point.

#include "PlaybackFixture.h"

#include "playout/engine/Decks.h"
#include "playout/engine/ProgramOutput.h"
#include "playout/engine/Transport.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Drives the engine through skip, stop, clear and the live segue point, and checks both its state
// and the samples heard. Songs have a constant level, so one sample tells which decks sound and at
// what gain: 0.5 and 0.25 together give 0.75. Tests append rows, play, let some audio pass and
// only then act. Engine state and sound are checked apart because a fade goes on after the state
// has changed.
class TransportTest : public PlaybackFixture {};

TEST_F(TransportTest, SkipFadesTheOutgoingDeckWhileTheNextRowComesInOnTheOtherDeck)
{
    // Keeps the skipped row in the log as played, so the next row stays at index 1.
    setRemovePlayed(false);
    engine.appendItems({song("long", 0.5f, 4), song("next", 0.25f, 4)});
    engine.play();
    playFor(0.5);
    engine.skipToNext();
    EXPECT_EQ(engine.fadingOutDeck(), Deck::a);
    // The skip marks its row played and writes the history at once, while the next row stays
    // queued until its delayed start.
    EXPECT_EQ(statuses(), QStringList({"long=played", "next=queued"}));
    EXPECT_EQ(engine.playHistory().size(), 1);

    // A fade of 1.1 s in 30 steps; the next row starts 0.12 s in.
    EXPECT_FLOAT_EQ(playFor(0.1), 0.5f * (1.0f - 2.0f / 30.0f));
    // 0.1 s is still short of the 0.12 s delay. It is also two fade steps of 1.1 / 30 = 0.037 s,
    // which gives the 28/30 gain expected above.
    EXPECT_EQ(engine.currentIndex(), 0) << "still on the skipped row until the next one starts";
    playFor(0.45);
    EXPECT_EQ(engine.currentIndex(), 1);
    EXPECT_EQ(engine.activeDeck(), Deck::b);
    const float factor = engine.deckAManualVolumeMultiplier();
    // 0.55 s of the 1.1 s fade has passed, so the gain is near half; the tolerance is a little
    // more than one step of 1/30.
    EXPECT_NEAR(factor, 0.5f, 0.04f);
    EXPECT_FLOAT_EQ(engine.programOutput().programCaptureState().gain(u"A"), factor) << "the captured program fades too";
    // The player eases each step in over a few milliseconds, so what is heard may lag one step.
    EXPECT_NEAR(heardSecondsAgo(0.0), 0.25f + 0.5f * factor, 0.5f / 30.0f + 1e-4f);

    // 1.25 s after the skip the 1.1 s fade is over: the outgoing deck is emptied and only the next
    // row is heard.
    EXPECT_FLOAT_EQ(playFor(0.7), 0.25f);
    EXPECT_FALSE(engine.deckA()->hasItem());
    EXPECT_EQ(engine.deckAActiveItemID(), std::nullopt);
    EXPECT_EQ(engine.fadingOutDeck(), std::nullopt);
    EXPECT_EQ(statuses(), QStringList({"long=played", "next=playing"}));
}

TEST_F(TransportTest, WithThePlayedRuleOnASkipRemovesTheRowAndPlaysTheOneThatMovedUp)
{
    setRemovePlayed(true);
    engine.appendItems({song("skipped", 0.5f, 4), song("next", 0.25f, 4), song("last", 0.1f, 4)});
    engine.play();
    playFor(0.3);
    engine.skipToNext();
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"next", "last"}));
    // Removing the skipped row moves "next" from index 1 to 0, so the index reads 0 both before
    // and after that row starts.
    EXPECT_EQ(engine.currentIndex(), 0) << "the place of the skipped row";
    EXPECT_FLOAT_EQ(playFor(1.3), 0.25f);
    EXPECT_EQ(engine.currentIndex(), 0);
    EXPECT_EQ(statuses(), QStringList({"next=playing", "last=queued"}));
    EXPECT_EQ(engine.playHistory().size(), 1);
}

TEST_F(TransportTest, TheSkipFadeFollowsTheRowsFadeOutAndTheNextRowComesInEarlyInIt)
{
    // Fade-outs of 0 and 0.05 s both give the 1.1 s ramp, 0.1 s gives a short one whose next row
    // comes in sooner, and 3 s is used as it stands.
    const struct {
        double fadeOut;
        double rampSeconds;
        double nextAfter;
    } cases[] = {{0.0, 1.1, 0.12}, {0.05, 1.1, 0.12}, {0.1, 0.18, 0.0324}, {3.0, 3.0, 0.12}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fadeOut);
        engine.clearLog();
        PlayoutItem skipped = song("skipped", 0.5f, 5);
        skipped.segueToNext.trackAFadeOutSeconds = row.fadeOut;
        engine.appendItems({skipped, song("next", 0.25f, 5)});
        engine.play();
        playFor(0.2);
        // Taken before the skip, because activeDeck() names the other deck once the next row has
        // started.
        MediaPlayer* outgoing = engine.activeDeck() == Deck::a ? engine.deckA() : engine.deckB();
        engine.skipToNext();
        // The next row must start within 10 ms of nextAfter: it is checked 0.01 s before and 0.01
        // s after. The deck is then checked 0.04 s before the end of the ramp and 0.06 s after it,
        // which for 1.1 s means at 1.06 s and 1.16 s.
        renderFor(row.nextAfter - 0.01);
        EXPECT_EQ(engine.currentIndex(), 0);
        renderFor(0.02);
        EXPECT_EQ(engine.currentIndex(), 1);
        renderFor(row.rampSeconds - row.nextAfter - 0.05);
        EXPECT_TRUE(outgoing->hasItem()) << "still fading";
        renderFor(0.1);
        EXPECT_FALSE(outgoing->hasItem());
        engine.stop();
    }
}

// The next row comes in 0.12 s after a skip; a played row removed above in that time moves every
// place by one, and the next row still starts.
TEST_F(TransportTest, ARowRemovedAboveDuringTheSkipsDelayStillLetsTheNextRowStart)
{
    setRemovePlayed(false);
    engine.appendItems({song("top", 0.1f, 1), song("skipped", 0.5f, 4), song("next", 0.25f, 4)});
    engine.play();
    playFor(2.0);
    ASSERT_EQ(engine.currentIndex(), 1);
    ASSERT_EQ(statuses(), QStringList({"top=played", "skipped=playing", "next=queued"}));
    engine.skipToNext();
    playFor(0.05);
    // 0.05 s into the 0.12 s delay, "next" moves from index 2 to 1. An index remembered at the
    // skip would now point past the end of the log.
    engine.removeItems({0});
    EXPECT_FLOAT_EQ(playFor(1.3), 0.25f);
    EXPECT_EQ(statuses(), QStringList({"skipped=played", "next=playing"}));
    EXPECT_EQ(engine.currentIndex(), 1);
}

TEST_F(TransportTest, SkippingTheLastRowStopsAtOnceAndFadesTheDeckOut)
{
    setRemovePlayed(true);
    engine.appendItems({song("only", 0.5f, 4)});
    engine.play();
    playFor(0.3);
    // Drops the events of the normal start, so the list compared below holds only what the skip
    // sends.
    sinks->events.clear();
    engine.skipToNext();
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    EXPECT_TRUE(engine.items().isEmpty());
    EXPECT_EQ(sinks->events, QStringList({"stopped", "clear"}));
    // The engine already counts as stopped here, yet the deck still sounds; silence is due only
    // after 1.1 s, and the next check comes at 1.2 s.
    EXPECT_GT(playFor(0.5), 0.0f) << "the deck fades over 1.1 s";
    EXPECT_FLOAT_EQ(playFor(0.7), 0.0f);
    EXPECT_FALSE(engine.deckA()->hasItem());
}

// The steepest fall between two frames of the de-click ramp at the fixture's 48 kHz, as a share of
// the level.
constexpr float kRampSlope = 1.02f / float(Decks::kShortestDeclick * 48000);

TEST_F(TransportTest, StopAndClearFadeEverySoundingPlayerOutInsteadOfCuttingIt)
{
    constexpr float kSong = 0.11f;
    constexpr float kOverlay = 0.05f;
    const struct {
        const char* name;
        bool withOverlay;
        bool clear;
    } cases[] = {
        {"stop", false, false},
        {"clear", false, true},
        {"stop with an overlay on air", true, false},
        {"clear with an overlay on air", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearLog();
        renderFor(0.1);
        QList<PlayoutItem> rows;
        if (c.withOverlay) {
            PlayoutItem sweep = song("sweep", kOverlay, 3);
            sweep.itemType = PlayoutItem::PlayoutItemType::imaging;
            sweep.segueToNext.mode = SegueSettings::Mode::overlay;
            // With an overlay start of 0 the song comes in under the sweep straight away, so 0.05
            // + 0.11 = 0.16 is on air when the case ends playback.
            sweep.segueToNext.overlayStartSeconds = 0.0;
            rows.append(sweep);
        }
        rows.append(song("song", kSong, 4));
        engine.appendItems(rows);
        engine.play();
        const float onAir = playFor(0.5);
        ASSERT_NEAR(onAir, kSong + (c.withOverlay ? kOverlay : 0.0f), 1e-4f);

        const std::int64_t endedAt = heardFrames();
        if (c.clear) {
            engine.clearLog();
        } else {
            engine.stop();
        }
        renderFor(0.1);
        // The de-click ramp falls frame by frame to silence; a cut, or a ramp stopped short,
        // drops a share of the level between two frames.
        float largestStep = 0;
        // The first pass compares with the last frame before the stop, so a cut on the very first
        // frame is caught too.
        for (std::int64_t frame = endedAt; frame < heardFrames(); ++frame) {
            largestStep = std::max(largestStep, std::fabs(heardLeft(frame) - heardLeft(frame - 1)));
        }
        // The limit scales with the whole level on air, since the song and the overlay ramp down
        // together and their slopes add up.
        EXPECT_LE(largestStep, kRampSlope * onAir) << "no step above the ramp's own slope";
        EXPECT_GT(heardLeft(endedAt + kRate / 1000), onAir / 2) << "still fading 1 ms after";
        EXPECT_EQ(heardLeft(endedAt + std::int64_t(0.03 * kRate)), 0.0f) << "silent once the ramp is over";
        EXPECT_FALSE(engine.isPlaying());
    }
}

// The audio thread runs the de-click ramp by itself: rendered while the main thread gets no turn
// at all (a busy machine), the stop still falls smoothly to silence and stays there.
TEST_F(TransportTest, TheStopRampReachesSilenceWithoutTheMainThread)
{
    engine.appendItems({song("song", 0.3f, 4)});
    engine.play();
    const float onAir = playFor(0.5);
    ASSERT_NEAR(onAir, 0.3f, 1e-4f);
    // Stopped before the engine, so that the ramp is left for the render calls below.
    output.stop();
    engine.stop();
    std::vector<float> block(2 * 256);
    std::vector<float> heard{onAir};
    // Ten blocks of 256 frames are about 53 ms at 48 kHz, and no events are processed between
    // them.
    for (int i = 0; i < 10; ++i) {
        engine.audioGraph().render(block.data(), 256);
        for (int frame = 0; frame < 256; ++frame) {
            // The block holds interleaved stereo, so the even samples are the left channel. As
            // heard[0] is the level before the stop, heard[i] is the i-th rendered frame.
            heard.push_back(block[std::size_t(2 * frame)]);
        }
    }
    float largestStep = 0;
    for (std::size_t i = 1; i < heard.size(); ++i) {
        largestStep = std::max(largestStep, std::fabs(heard[i] - heard[i - 1]));
    }
    EXPECT_LE(largestStep, kRampSlope * onAir);
    const auto rampFrames = std::size_t(Decks::kShortestDeclick * kRate);
    EXPECT_GT(heard[rampFrames / 2], onAir / 3) << "a ramp, not a cut";
    // The extra 1 skips that level from before the stop. The range must not be empty, so a longer
    // ramp needs more blocks above.
    EXPECT_EQ(*std::max_element(heard.begin() + std::ptrdiff_t(rampFrames + 1), heard.end()), 0.0f) << "silent once the ramp is over";
}

TEST_F(TransportTest, StopDuringASkipEndsTheFadeAndTheDelayedStartDoesNothing)
{
    engine.appendItems({song("first", 0.5f, 4), song("second", 0.25f, 4)});
    engine.play();
    playFor(0.3);
    engine.skipToNext();
    // Stops inside the 0.12 s delay, before "second" has started.
    renderFor(0.05);
    engine.stop();
    // 0.55 s after the skip, its 1.1 s fade would still be audible and "second" would have come
    // in, so silence shows that the stop ended both.
    EXPECT_FLOAT_EQ(playFor(0.5), 0.0f);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    // "second" is the last row whether or not "first" has been removed.
    EXPECT_EQ(engine.items().back().status, PlayoutItem::PlayoutStatus::queued);
    EXPECT_FALSE(engine.deckB()->hasItem());
}

TEST_F(TransportTest, TheLiveSeguePointTakesThePositionAsTheNewOverlap)
{
    PlayoutItem onAir = song("onair", 0.5f, 4);
    onAir.defaultTrimStartSeconds = 0.2;
    engine.appendItems({onAir, song("next", 0.25f)});
    // Puts the row in the set first, so the check below can show that marking a point by hand
    // takes it out.
    engine.setAutomaticallyManagedSegueItemIDs({engine.items()[0].id});
    engine.play();
    playFor(1.0);

    const struct {
        double position;
        // A position before the 0.2 s trim start is raised to it, giving an overlap of 4.0 - 0.2 =
        // 3.8 s. With only 0.04 s left, or with NaN, there is no result.
        std::optional<double> cue;
    } cases[] = {{2.0, 2.0}, {0.1, 0.2}, {3.96, std::nullopt}, {std::nan(""), std::nullopt}};
    for (const auto& row : cases) {
        const auto result = engine.transport().applyLiveSeguePoint(row.position, false);
        ASSERT_EQ(result.has_value(), row.cue.has_value()) << row.position;
        if (result) {
            EXPECT_DOUBLE_EQ(result->cueOutSeconds, *row.cue);
            EXPECT_DOUBLE_EQ(result->overlapSeconds, 4.0 - *row.cue);
        }
    }

    const auto marked = engine.markLiveSeguePoint();
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->itemID, engine.items()[0].id);
    EXPECT_EQ(marked->sourceURL, onAir.url);
    // One second played from the 0.2 s trim start puts the cue at 1.2 s and the overlap at about
    // 2.8 s, so both rows still sound 0.5 s later.
    EXPECT_NEAR(marked->cueOutSeconds, 1.2, 0.01) << "the deck's position, past the 0.2 s seek";
    const SegueSettings& stored = engine.items()[0].segueToNext;
    EXPECT_EQ(stored.mode, SegueSettings::Mode::transition);
    EXPECT_DOUBLE_EQ(stored.overlapSeconds, marked->overlapSeconds);
    EXPECT_DOUBLE_EQ(stored.overlayStartSeconds, 0.0);
    EXPECT_FALSE(engine.automaticallyManagedSegueItemIDs().contains(engine.items()[0].id));
    EXPECT_EQ(engine.currentIndex(), 1) << "the next row comes in at once";
    EXPECT_FLOAT_EQ(playFor(0.5), 0.75f) << "both rows sound during the new overlap";
}

TEST_F(TransportTest, NoLiveSeguePointWithoutAQueuedRowToHandOverTo)
{
    engine.appendItems({song("alone", 0.5f, 4)});
    engine.play();
    playFor(1.0);
    EXPECT_FALSE(engine.markLiveSeguePoint());
    // False although 3 s of the row are still to play, so time left is not enough by itself.
    EXPECT_FALSE(engine.isActiveItemBeforeEnd());
}

} // namespace
