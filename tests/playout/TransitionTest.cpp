// The hand-over from the row on air to the next: the incoming row starts on the exact frame of
// the overlap start, prepared ahead on the idle deck, under the segue's volume curve and fades;
// late arming, missed preparations and missing files.

#include "PlaybackFixture.h"

#include "playout/engine/Decks.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/ProgramOutput.h"

#include <QFile>

using namespace kestovane;
using namespace kestovane::test;

namespace {

constexpr double kOverlapStart = 5.0; // an 8 s row with a 3 s overlap

class TransitionTest : public PlaybackFixture {
protected:
    // Outgoing: 8 s at 0.5 with a 3 s overlap and the given curve; incoming: 6 s at -0.25.
    void loadOverlappingPair(double outgoingEndVolume = 1.0, double fadeOut = 0.0)
    {
        PlayoutItem outgoing = song("outgoing", 0.5f, 8);
        outgoing.segueToNext.overlapSeconds = 3.0;
        outgoing.segueToNext.trackAVolumeEnd = outgoingEndVolume;
        outgoing.segueToNext.trackAFadeOutSeconds = fadeOut;
        engine.appendItems({outgoing, song("incoming", -0.25f, 6), song("after", 0.1f, 6)});
    }
    // The first frame heard from `from` on whose left sample is below `threshold`.
    std::int64_t firstFrameBelow(std::int64_t from, float threshold) const
    {
        for (std::int64_t frame = from; frame < heardFrames(); ++frame) {
            if (heardLeft(frame) < threshold) {
                return frame;
            }
        }
        return -1;
    }
    std::int64_t firstFrameAbove(std::int64_t from, float threshold) const
    {
        for (std::int64_t frame = from; frame < heardFrames(); ++frame) {
            if (heardLeft(frame) > threshold) {
                return frame;
            }
        }
        return -1;
    }
};

TEST_F(TransitionTest, ThePreparedIncomingRowStartsOnTheFrameOfTheOverlapStartAndHandsOverOnce)
{
    setRemovePlayed(false);
    loadOverlappingPair(0.0, 4.0);
    const std::int64_t playedAt = heardFrames();
    engine.play();
    renderFor(1.0);
    EXPECT_TRUE(engine.handOver().isOverlapArmed());
    EXPECT_TRUE(engine.decks().hasBoundaryObserver(Deck::a, Decks::BoundaryObserverKind::overlap));
    EXPECT_TRUE(engine.decks().hasBoundaryObserver(Deck::a, Decks::BoundaryObserverKind::fade));
    renderFor(3.5);
    ASSERT_TRUE(engine.preparedOverlapStart()) << "prepared 2 s ahead";
    EXPECT_EQ(engine.preparedOverlapStart()->deck, Deck::b);
    renderFor(2.0);

    const std::int64_t outgoingOnset = firstFrameAbove(playedAt, 0.25f);
    const std::int64_t incomingOnset = firstFrameBelow(outgoingOnset, 0.2f);
    ASSERT_GE(outgoingOnset, 0);
    const std::int64_t expected = outgoingOnset + std::llround(kOverlapStart * kRate);
    EXPECT_LE(std::abs(incomingOnset - expected), kRate / 100) << "onset off by " << incomingOnset - expected << " frames";
    EXPECT_EQ(incomingOnset, expected) << "the prepared start is exact to the frame";

    EXPECT_EQ(engine.currentIndex(), 1);
    EXPECT_EQ(engine.activeDeck(), Deck::b);
    EXPECT_EQ(sinks->events.filter(QStringLiteral("incoming")),
        QStringList({"send incoming", "start incoming on B at 0.00"}))
        << "the timer and the boundary observer both fired, one hand-over";

    // 1.5 s into the overlap the curve has taken the outgoing row to half, and its 4 s fade-out
    // (from 4 s on) to 0.375.
    renderFor(2.0);
    const std::int64_t midway = expected + std::llround(1.5 * kRate);
    EXPECT_NEAR(heardLeft(midway), 0.5f * 0.5f * 0.375f - 0.25f, 0.02f);
    EXPECT_FLOAT_EQ(heardSecondsAgo(0.0), -0.25f);
    EXPECT_EQ(statuses(), QStringList({"outgoing=played", "incoming=playing", "after=queued"}));
    EXPECT_EQ(engine.deckAActiveItemID(), std::nullopt);
}

TEST_F(TransitionTest, ThePreparationComesBetweenAThirdOfASecondAndTwoSecondsAhead)
{
    loadOverlappingPair();
    engine.play();
    renderFor(0.1);
    EXPECT_TRUE(engine.handOver().isPreparationTimerArmed());
    renderFor(2.8); // 2.9 s: the preparation is due at 3.0 s (5.0 - 2.0)
    EXPECT_FALSE(engine.preparedOverlapStart());
    renderFor(0.2);
    EXPECT_TRUE(engine.preparedOverlapStart());

    // Re-armed 0.5 s before the overlap start, an existing preparation for the row stays.
    engine.schedule().seek(4.5);
    renderFor(0.01);
    EXPECT_TRUE(engine.preparedOverlapStart());
    EXPECT_TRUE(engine.handOver().isOverlapArmed());

    // 0.1 s before it: no time to prepare; 0.04 s before: the hand-over happens at once.
    engine.stop();
    engine.play();
    renderFor(0.2);
    engine.schedule().seek(4.9);
    renderFor(0.01);
    EXPECT_FALSE(engine.preparedOverlapStart());
    EXPECT_FALSE(engine.handOver().isPreparationTimerArmed());
    EXPECT_EQ(engine.currentIndex(), 0);
    renderFor(0.1);
    EXPECT_EQ(engine.currentIndex(), 1) << "handed over unprepared";

    engine.stop();
    engine.play();
    renderFor(0.2);
    engine.schedule().seek(4.96);
    renderFor(0.01);
    EXPECT_EQ(engine.currentIndex(), 1) << "late arming hands over at once";
}

TEST_F(TransitionTest, NoOverlapIsArmedForOverlayModeAZeroOverlapOrARowThatStopsTheLog)
{
    const struct {
        const char* name;
        std::function<void(PlayoutItem&)> change;
    } cases[] = {
        {"zero overlap", [](PlayoutItem& item) { item.segueToNext.overlapSeconds = 0; }},
        {"stop after", [](PlayoutItem& item) { item.stopAfter = true; }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        engine.clearLog();
        PlayoutItem outgoing = song("outgoing", 0.5f, 8);
        outgoing.segueToNext.overlapSeconds = 3.0;
        outgoing.segueToNext.trackAFadeOutSeconds = 1.0;
        row.change(outgoing);
        engine.appendItems({outgoing, song("incoming", -0.25f, 6)});
        engine.play();
        renderFor(0.2);
        EXPECT_FALSE(engine.handOver().isOverlapArmed());
        EXPECT_FALSE(engine.handOver().isPreparationTimerArmed());
        EXPECT_FALSE(engine.decks().hasBoundaryObserver(engine.activeDeck(), Decks::BoundaryObserverKind::overlap));
        EXPECT_EQ(engine.decks().hasBoundaryObserver(engine.activeDeck(), Decks::BoundaryObserverKind::fade),
            !outgoing.stopAfter);
        engine.stop();
    }
}

TEST_F(TransitionTest, APreparationThatNoLongerMatchesIsDroppedAndTheRowStartsUnprepared)
{
    loadOverlappingPair();
    engine.play();
    renderFor(4.0);
    ASSERT_TRUE(engine.preparedOverlapStart());
    EXPECT_EQ(engine.preparedOverlapStart()->itemID, engine.items()[1].id);

    // The incoming row leaves the log: the row after it comes in instead, unprepared.
    engine.removeItems({1});
    EXPECT_TRUE(engine.preparedOverlapStart()) << "a preparation for the same outgoing row stays";
    renderFor(1.1);
    EXPECT_EQ(engine.currentIndex(), 1);
    EXPECT_EQ(engine.items()[1].title, QStringLiteral("after"));
    EXPECT_FALSE(engine.preparedOverlapStart());
    EXPECT_NEAR(heardSecondsAgo(0.0), 0.5f + 0.1f, 1e-4f);
}

TEST_F(TransitionTest, AMissingIncomingRowIsPassedOverWhileTheOutgoingRowPlaysOn)
{
    setRemovePlayed(false);
    loadOverlappingPair();
    PlayoutItem incoming = engine.items()[1];
    engine.play();
    renderFor(4.0);
    ASSERT_TRUE(engine.preparedOverlapStart());
    engine.handOver().cancelPreparedOverlapStart();
    QFile::remove(incoming.url.toLocalFile());
    renderFor(1.1);
    EXPECT_EQ(missing, QStringList({"incoming " + incoming.url.path()}));
    EXPECT_EQ(engine.currentIndex(), 2);
    EXPECT_EQ(statuses(), QStringList({"outgoing=playing", "incoming=queued", "after=playing"}));
    EXPECT_NEAR(heardSecondsAgo(0.0), 0.5f + 0.1f, 1e-4f) << "the outgoing row was not cut";
}

TEST_F(TransitionTest, TheCurveRunsFromTheHandOverOverTheEffectiveOverlap)
{
    PlayoutItem outgoing = song("outgoing", 0.5f, 8);
    outgoing.segueToNext.overlapSeconds = 2.0;
    outgoing.segueToNext.trackAVolumeEnd = 0.0;
    outgoing.segueToNext.trackBVolumeStart = 0.2;
    engine.appendItems({outgoing, song("incoming", 0.25f, 6)});
    engine.play();
    renderFor(6.0); // the overlap starts at 6 s
    ASSERT_EQ(engine.currentIndex(), 1);
    renderFor(0.5);
    EXPECT_NEAR(engine.deckAVolumeMultiplier(), 0.75f, 0.011f);
    EXPECT_NEAR(engine.deckBVolumeMultiplier(), 0.4f, 0.011f);
    renderFor(1.6);
    EXPECT_FLOAT_EQ(engine.deckAVolumeMultiplier(), 0.0f);
    EXPECT_FLOAT_EQ(engine.deckBVolumeMultiplier(), 1.0f);
    EXPECT_FALSE(engine.programOutput().isOverlapCurveRunning());
}

TEST_F(TransitionTest, TheIncomingRowFadesInOverItsSeguesFadeIn)
{
    PlayoutItem outgoing = song("outgoing", 0.5f, 8);
    outgoing.segueToNext.overlapSeconds = 3.0;
    outgoing.segueToNext.trackBFadeInSeconds = 12.0; // limited to 8 s
    engine.appendItems({outgoing, song("incoming", 0.25f, 12)});
    engine.play();
    renderFor(5.0 + 4.0);
    EXPECT_TRUE(engine.handOver().isFadeInRunning());
    EXPECT_NEAR(engine.deckBManualVolumeMultiplier(), 0.5f, 0.01f);
    EXPECT_NEAR(heardSecondsAgo(0.0), 0.25f * 0.5f, 0.01f);
    renderFor(4.1);
    EXPECT_FALSE(engine.handOver().isFadeInRunning());
    EXPECT_FLOAT_EQ(heardSecondsAgo(0.0), 0.25f);
}

TEST_F(TransitionTest, AHandOverWaitsForTheDecodedLengthNotTheRoundedDurationText)
{
    // 2.6 s of audio whose text reads 0:03 and whose scan decoded 2.6 s, with a 0.1 s overlap: the
    // next row comes in at 2.5 s, not 0.4 s after the audio ended.
    PlayoutItem outgoing = songRow("outgoing");
    outgoing.url = QUrl::fromLocalFile(constantFile("outgoing.wav", 0.5f, 2.6));
    outgoing.duration = QStringLiteral("0:03");
    outgoing.silenceScan = SilenceScanResult::certain(0, 2.6, 2.6);
    outgoing.segueToNext.overlapSeconds = 0.1;
    engine.appendItems({outgoing, song("incoming", -0.25f, 2)});
    const std::int64_t playedAt = heardFrames();
    engine.play();
    renderFor(3.0);
    const std::int64_t outgoingOnset = firstFrameAbove(playedAt, 0.25f);
    EXPECT_EQ(firstFrameBelow(outgoingOnset, 0.3f), outgoingOnset + std::llround(2.5 * kRate));
}

TEST_F(TransitionTest, ARowThatStartsWithinTenMillisecondsReportsTheStartItReallyHad)
{
    // Rows whose audible start is 8 ms play from their first frame without a seek, on a deck of
    // their own and prepared on the idle deck; a row starting 0.3 s in is seeked there.
    const auto row = [this](const QString& title, double audibleStart, double overlap) {
        PlayoutItem item = song(title, 0.5f, 2);
        item.silenceScan = SilenceScanResult::certain(audibleStart, 2.0, 2.0);
        item.segueToNext.overlapSeconds = overlap;
        return item;
    };
    engine.appendItems({row("first", 0.008, 0.5), row("second", 0.008, 0.5), row("third", 0.3, 0)});
    engine.play();
    renderFor(4.0);
    EXPECT_EQ(sinks->events.filter(QStringLiteral("start")),
        QStringList({"start first on A at 0.00", "start second on B at 0.00", "start third on A at 0.30"}));
}

} // namespace
