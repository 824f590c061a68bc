// Overlay rows on the overlay player: laid over their carrier at their offset, the decks ducked
// under them, settled once they end, and never laid over another row afterwards.

#include "PlaybackFixture.h"

#include "playout/engine/OverlayPlayback.h"
#include "playout/engine/PlayoutSchedule.h"

#include <limits>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Type = PlayoutItem::PlayoutItemType;

// An overlay of one type under one played-row rule, and the log right after it ended.
struct SettleCase {
    const char* name;
    Type type;
    bool removePlayed;
    QStringList logAfterItsEnd;
};

class OverlayPlayerTest : public PlaybackFixture {
protected:
    // A constant-level row laid over the row after it, `startSeconds` into that row.
    PlayoutItem overlay(const QString& title, float level, int seconds, double startSeconds, Type type = Type::imaging)
    {
        PlayoutItem item = song(title, level, seconds);
        item.itemType = type;
        item.segueToNext.mode = SegueSettings::Mode::overlay;
        item.segueToNext.overlayStartSeconds = startSeconds;
        return item;
    }
    static PlayoutItem ducking(PlayoutItem item, double reduction, double fadeSeconds)
    {
        item.segueToNext.overlayDuckingEnabled = true;
        item.segueToNext.overlayDuckingReduction = reduction;
        item.segueToNext.overlayDuckingFadeSeconds = fadeSeconds;
        return item;
    }

    int plays(const QString& title) const
    {
        return int(std::count_if(engine.playHistory().cbegin(), engine.playHistory().cend(),
            [&title](const PlayHistoryEntry& entry) { return entry.title == title; }));
    }
};

TEST_F(OverlayPlayerTest, AnOverlayOnTheIntroStartsAtItsOffsetDucksTheSongAndLeavesTheAirForGood)
{
    const SettleCase cases[] = {
        {"imaging, played rows removed", Type::imaging, true, {"carrier=playing", "next=queued"}},
        {"song, played rows removed", Type::song, true, {"carrier=playing", "next=queued"}},
        {"song, played rows kept", Type::song, false, {"sweep=played", "carrier=playing", "next=queued"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearLog();
        renderFor(0.05); // the last case's sound fades out
        engine.setPlayHistory({});
        setRemovePlayed(c.removePlayed);
        const PlayoutItem sweep = ducking(overlay("sweep", 0.1f, 1, 1.0, c.type), 0.5, 0.1);
        engine.appendItems({sweep, song("carrier", 0.4f, 3), song("next", 0.2f, 3)});
        const std::int64_t start = heardFrames();
        engine.play();

        EXPECT_FLOAT_EQ(playFor(0.9), 0.4f);
        EXPECT_TRUE(engine.overlay().isOverlayPending());
        EXPECT_EQ(engine.overlayActiveItemID(), std::nullopt);

        EXPECT_NEAR(playFor(0.6), 0.4f * 0.5f + 0.1f, 1e-6) << "the song ducked to half under the sweep";
        EXPECT_EQ(engine.overlayActiveItemID(), sweep.id);
        EXPECT_EQ(engine.items()[0].status, Status::playing);
        EXPECT_FLOAT_EQ(engine.overlayDuckingMultiplier(), 0.5f);
        const double carrierOnset = secondsUntilHeardAbove(start, 0.0f, 0.5);
        const double sweepOnset = secondsUntilHeardAbove(start, 0.41f, 1.5) - carrierOnset;
        EXPECT_GE(sweepOnset, 1.0 - 1e-6);
        EXPECT_LE(sweepOnset, 1.0 + 512.0 / kRate + 1e-6) << "within one rendered block of its offset";

        EXPECT_FLOAT_EQ(playFor(0.7), 0.4f) << "the sweep ended at 2.0 s and the song came back up";
        EXPECT_EQ(engine.overlayActiveItemID(), std::nullopt);
        EXPECT_FALSE(engine.overlayPlayer()->hasItem());
        EXPECT_FLOAT_EQ(engine.overlayDuckingMultiplier(), 1.0f);
        EXPECT_EQ(statuses(), c.logAfterItsEnd);
        EXPECT_EQ(plays("sweep"), 1);

        EXPECT_FLOAT_EQ(playFor(2.0), 0.2f) << "nothing laid over the next song at its 1.0 s";
        EXPECT_EQ(engine.overlayActiveItemID(), std::nullopt);
        EXPECT_EQ(plays("sweep"), 1);
        EXPECT_TRUE(sinks->events.contains(QStringLiteral("start sweep on Overlay at 0.00")));
        sinks->events.clear();
    }
}

TEST_F(OverlayPlayerTest, AnOverlayThatEndsTheLogPlaysOnceOverTheRowBeforeIt)
{
    const SettleCase cases[] = {
        {"imaging, played rows removed", Type::imaging, true, {"song=playing"}},
        {"song, played rows kept", Type::song, false, {"song=playing", "tag=played"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearLog();
        engine.setPlayHistory({});
        setRemovePlayed(c.removePlayed);
        PlayoutItem tag = overlay("tag", 0.1f, 1, 0.5, c.type);
        tag.segueToNext.trimTrackAEndSeconds = 0.4; // ends 0.6 s in, by its end observer
        engine.appendItems({song("song", 0.4f, 3), tag});
        engine.play();

        EXPECT_FLOAT_EQ(playFor(0.4), 0.4f);
        EXPECT_FLOAT_EQ(playFor(0.3), 0.5f);
        EXPECT_EQ(engine.overlayActiveItemID(), tag.id);

        EXPECT_FLOAT_EQ(playFor(0.6), 0.4f) << "the tag ended at 1.1 s";
        EXPECT_EQ(engine.overlayActiveItemID(), std::nullopt);
        EXPECT_EQ(statuses(), c.logAfterItsEnd);

        EXPECT_FLOAT_EQ(playFor(1.0), 0.4f) << "re-planning the song does not lay the tag over it again";
        EXPECT_FALSE(engine.overlay().isOverlayPending());
        EXPECT_EQ(plays("tag"), 1);
        playFor(1.0);
        EXPECT_FALSE(engine.isPlaying());
        EXPECT_EQ(plays("tag"), 1);
    }
}

TEST_F(OverlayPlayerTest, AnOverlayThatStartsWhileAnotherPlaysSettlesItAndPlaysItsOwnRow)
{
    setRemovePlayed(true);
    const PlayoutItem first = ducking(overlay("first", 0.1f, 3, 0.0), 0.5, 0.05);
    const PlayoutItem second = overlay("second", 0.05f, 1, 0.0);
    engine.appendItems({first, song("one", 0.4f, 1), second, song("two", 0.2f, 2)});
    engine.play();
    EXPECT_NEAR(playFor(0.5), 0.4f * 0.5f + 0.1f, 1e-6);
    EXPECT_EQ(engine.overlayActiveItemID(), first.id);

    // "one" ends at 1.0 s and leaves the log; "second" then starts over "two" and the first
    // overlay, still sounding, is settled and leaves the rows above "second".
    EXPECT_NEAR(playFor(1.0), 0.2f + 0.05f, 1e-6) << "only the second overlay over an unducked song";
    EXPECT_EQ(engine.overlayActiveItemID(), second.id);
    EXPECT_EQ(statuses(), QStringList({"second=playing", "two=playing"}));
    EXPECT_EQ(engine.currentIndex(), 1);
    EXPECT_EQ(plays("first"), 1);
    EXPECT_FLOAT_EQ(engine.overlayDuckingMultiplier(), 1.0f);
}

TEST_F(OverlayPlayerTest, AnOverlayWhoseFileIsMissingIsReportedOnceAndPassedOver)
{
    setRemovePlayed(true);
    PlayoutItem gone = overlay("gone", 0.1f, 1, 0.5);
    gone.url = QUrl::fromLocalFile(home.file(QStringLiteral("nowhere/gone.wav")));
    engine.appendItems({gone, song("carrier", 0.4f, 2), song("next", 0.2f, 2)});
    engine.play();

    EXPECT_FLOAT_EQ(playFor(1.0), 0.4f);
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_EQ(missing, QStringList({"gone " + gone.url.path()}));
    EXPECT_TRUE(engine.isMarkedMissing(gone.id));
    EXPECT_EQ(engine.overlayActiveItemID(), std::nullopt);
    EXPECT_FALSE(engine.overlay().isOverlayPending());

    // "carrier" leaves the log at 2.0 s, which puts the missing overlay right before "next".
    EXPECT_FLOAT_EQ(playFor(1.5), 0.2f);
    EXPECT_EQ(statuses(), QStringList({"gone=queued", "next=playing"}));
    EXPECT_EQ(missing.size(), 1);
    EXPECT_FALSE(engine.overlay().isOverlayPending());
}

TEST_F(OverlayPlayerTest, ADueTimeAlreadyPassedOrJumpedOverStartsTheOverlayAtOnce)
{
    // Laid over the row on air after its offset: started by the schedule itself.
    engine.appendItems({song("song", 0.4f, 3)});
    engine.play();
    playFor(1.0);
    const PlayoutItem late = overlay("late", 0.1f, 1, 0.5);
    engine.appendItems({late});
    EXPECT_EQ(engine.overlayActiveItemID(), late.id);
    EXPECT_FALSE(engine.overlay().isOverlayPending());
    EXPECT_FLOAT_EQ(playFor(0.2), 0.5f);

    // A seek over the due time: the boundary observer never fires, the polling timer starts it.
    engine.clearLog();
    const PlayoutItem jumped = overlay("jumped", 0.1f, 1, 2.0);
    engine.appendItems({jumped, song("carrier", 0.4f, 4)});
    engine.play();
    playFor(0.3);
    EXPECT_TRUE(engine.overlay().isOverlayPending());
    engine.schedule().seek(3.0);
    renderFor(0.03);
    EXPECT_EQ(engine.overlayActiveItemID(), jumped.id);
    EXPECT_FALSE(engine.overlay().isOverlayPending());
}

TEST_F(OverlayPlayerTest, TheOverlayGainAndTheDuckingOfTheDecksFollowItsSegue)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double gain;
        bool duck;
        double reduction;
        float expectedGain;
        float expectedDucking;
    } cases[] = {
        {12.0, true, 0.5, 10.0f, 0.5f},
        {-1.0, true, 0.95, 0.0f, 0.1f},
        {kNaN, true, 0.0, 1.0f, 1.0f},
        {2.0, true, -0.3, 2.0f, 1.0f},
        {1.0, false, 0.5, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "gain " << c.gain << ", reduction " << c.reduction << ", duck " << c.duck);
        engine.clearLog();
        PlayoutItem bed = overlay("bed", 0.05f, 2, 0.0);
        bed.segueToNext.trackAGain = c.gain;
        if (c.duck) {
            bed = ducking(bed, c.reduction, 0.0);
        }
        engine.appendItems({bed, song("song", 0.4f, 2)});
        engine.play();
        EXPECT_NEAR(playFor(0.5), 0.4f * c.expectedDucking + 0.05f * c.expectedGain, 1e-6);
        EXPECT_FLOAT_EQ(engine.overlayPlaybackGain(), c.expectedGain);
        EXPECT_FLOAT_EQ(engine.overlayDuckingMultiplier(), c.expectedDucking);
    }
}

// Two overlays in a row are both laid over the carrier after them, each at its own offset, and
// sound together on the overlay player's two voices; the song ducks to the deeper ducking while
// both sound, and each is settled once it ends. The stream takes the second voice on an inlet of
// its own.
TEST_F(OverlayPlayerTest, OverlaysInARowAreAllLaidOverTheCarrierAfterThemAndSoundTogether)
{
    setRemovePlayed(true);
    const PlayoutItem sweep = ducking(overlay("sweep", 0.1f, 2, 0.5), 0.5, 0.05);
    const PlayoutItem take = ducking(overlay("take", 0.05f, 2, 1.5), 0.25, 0.05);
    engine.appendItems({sweep, take, song("carrier", 0.4f, 5), song("next", 0.2f, 2)});
    engine.programOutput().addProgramCaptureSink(sink);
    const std::int64_t start = heardFrames();
    engine.play();
    EXPECT_EQ(engine.currentIndex(), 2) << "the carrier after both overlays is on air";

    EXPECT_FLOAT_EQ(playFor(0.45), 0.4f);
    EXPECT_NEAR(playFor(0.8), 0.4f * 0.5f + 0.1f, 1e-6) << "the sweep alone";
    EXPECT_NEAR(playFor(0.8), 0.4f * 0.5f + 0.1f + 0.05f, 1e-6) << "both, the song at the deeper ducking";
    EXPECT_EQ(engine.overlayActiveItemID(), sweep.id);
    EXPECT_EQ(engine.overlay().secondOverlayActiveItemID(), take.id);
    EXPECT_FLOAT_EQ(engine.overlayDuckingMultiplier(), 0.5f);

    EXPECT_NEAR(playFor(0.6), 0.4f * 0.75f + 0.05f, 1e-6) << "the sweep ended at 2.5 s, the take plays on";
    EXPECT_EQ(engine.overlayActiveItemID(), std::nullopt);
    EXPECT_EQ(engine.overlay().secondOverlayActiveItemID(), take.id);
    EXPECT_FLOAT_EQ(engine.overlayDuckingMultiplier(), 0.75f);
    EXPECT_EQ(statuses(), QStringList({"take=playing", "carrier=playing", "next=queued"}));

    EXPECT_FLOAT_EQ(playFor(1.0), 0.4f) << "the take ended at 3.5 s";
    EXPECT_TRUE(engine.overlay().activeItemIDs().empty());
    EXPECT_EQ(statuses(), QStringList({"carrier=playing", "next=queued"}));
    EXPECT_EQ(plays("sweep"), 1);
    EXPECT_EQ(plays("take"), 1);

    const double carrierOnset = secondsUntilHeardAbove(start, 0.0f, 0.5);
    EXPECT_NEAR(secondsUntilHeardAbove(start, 0.41f, 1.0) - carrierOnset, 0.5, 512.0 / kRate + 1e-6);
    // Above the sweep over the ducked song (0.3): the take joining it.
    const std::int64_t second = start + kRate;
    EXPECT_NEAR(1.0 + secondsUntilHeardAbove(second, 0.31f, 1.0) - carrierOnset, 1.5, 512.0 / kRate + 1e-6)
        << "the second overlay at its own offset";
    EXPECT_FLOAT_EQ(playFor(2.0), 0.2f) << "nothing laid over the next song";

    const std::vector<float> firstVoice = sink->left(QStringLiteral("Overlay"));
    const std::vector<float> secondVoice = sink->left(QStringLiteral("Overlay 2"));
    ASSERT_FALSE(firstVoice.empty());
    ASSERT_FALSE(secondVoice.empty()) << "the stream takes the second voice under a label of its own";
    EXPECT_FLOAT_EQ(*std::max_element(firstVoice.cbegin(), firstVoice.cend()), 0.1f);
    EXPECT_FLOAT_EQ(*std::max_element(secondVoice.cbegin(), secondVoice.cend()), 0.05f);
}

// A take laid over the row on air (recorded in the segue editor while that row plays) moves beside
// it and airs at its offset.
TEST_F(OverlayPlayerTest, ARowLaidOverTheRowOnAirMovesBesideItAndAirsAtItsOffset)
{
    engine.appendItems({song("carrier", 0.4f, 4), song("next", 0.2f, 2), song("take", 0.1f, 1)});
    engine.play();
    EXPECT_FLOAT_EQ(playFor(0.5), 0.4f);
    SegueSettings laid;
    laid.mode = SegueSettings::Mode::overlay;
    laid.overlayStartSeconds = 1.5;
    engine.segues().layOverlayOver(laid, 2, 0);
    EXPECT_EQ(statuses(), QStringList({"take=queued", "carrier=playing", "next=queued"}));
    EXPECT_EQ(engine.currentIndex(), 1);
    EXPECT_TRUE(engine.overlay().isOverlayPending());
    EXPECT_FLOAT_EQ(playFor(0.9), 0.4f);
    EXPECT_FLOAT_EQ(playFor(0.2), 0.5f) << "the take at 1.5 s of the carrier";
}

// Scheduling the second overlay of a run leaves the first one waiting; an overlay over another
// carrier still replaces what sounds.
TEST_F(OverlayPlayerTest, EachOverlayOfARunWaitsForItsOwnDueTime)
{
    const PlayoutItem early = overlay("early", 0.1f, 1, 1.0);
    const PlayoutItem late = overlay("late", 0.05f, 1, 2.0);
    engine.appendItems({early, late, song("carrier", 0.4f, 4)});
    engine.play();
    playFor(0.5);
    EXPECT_TRUE(engine.overlay().isOverlayPending());
    EXPECT_NEAR(playFor(0.6), 0.5f, 1e-6);
    EXPECT_TRUE(engine.overlay().isOverlayPending()) << "the late one still waits";
    EXPECT_NEAR(playFor(1.0), 0.45f, 1e-6) << "the early one ended at 2.0 s, the late one began";
    EXPECT_FALSE(engine.overlay().isOverlayPending());
}

} // namespace
