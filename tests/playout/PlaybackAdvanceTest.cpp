// The log on air: rows start on alternating decks, end, are settled by the played-item rule and
// hand on to the next row; stop points halt the log until the operator continues.

#include "PlaybackFixture.h"

#include "playout/NowPlayingExport.h"
#include "playout/engine/Decks.h"
#include "playout/engine/HandOver.h"

#include <QFile>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// song() fills each file with one constant level, so the value playFor returns tells which row was
// heard 0.01 s before the clock, and 0.0 means silence. Rows last one second unless a length is
// given, so the lengths passed to playFor add up to a position in the log.
class PlaybackAdvanceTest : public PlaybackFixture {
protected:
    // Played through without a stop, the rows start at 0, 1 and 2 s.
    void loadThreeSongs()
    {
        engine.appendItems({song("one", 0.1f), song("two", 0.2f), song("three", 0.3f)});
    }
};

// The checks fall at 0.5, 1.5 and 2.5 s, in the middle of each row, and then at 3.5 s, when the
// log has run out.
TEST_F(PlaybackAdvanceTest, ThreeSongsPlayInTurnOnAlternatingDecksAndArePlayedAfterwards)
{
    const QString nowPlaying = home.file(QStringLiteral("now-playing.txt"));
    UserDefaults::standard().setBool(NowPlayingExport::enabledKey, true);
    UserDefaults::standard().setString(NowPlayingExport::filePathDisplayKey, nowPlaying);
    // Finished rows have to stay in the list here: with removal on, the index would remain 0 and
    // no played status could be read.
    setRemovePlayed(false);
    loadThreeSongs();

    engine.play();
    EXPECT_EQ(engine.currentIndex(), 0);
    EXPECT_EQ(engine.activeDeck(), Deck::a);
    EXPECT_EQ(engine.deckAActiveItemID(), engine.items()[0].id);
    EXPECT_FLOAT_EQ(playFor(0.5), 0.1f);
    EXPECT_EQ(statuses(), QStringList({"one=playing", "two=queued", "three=queued"}));

    EXPECT_FLOAT_EQ(playFor(1.0), 0.2f);
    EXPECT_EQ(engine.activeDeck(), Deck::b);
    EXPECT_EQ(engine.currentIndex(), 1);
    // A finished row gives up its deck, so the deck's item ID names the row it holds now, not the
    // one it played last.
    EXPECT_EQ(engine.deckAActiveItemID(), std::nullopt);
    EXPECT_EQ(statuses(), QStringList({"one=played", "two=playing", "three=queued"}));
    // Nothing here calls writeNowPlayingFile, so the start of the second row must have updated the
    // file by itself.
    QFile file(nowPlaying);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("two - Unknown"));

    EXPECT_FLOAT_EQ(playFor(1.0), 0.3f);
    EXPECT_EQ(engine.activeDeck(), Deck::a);
    playFor(1.0);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    EXPECT_EQ(statuses(), QStringList({"one=played", "two=played", "three=played"}));
    ASSERT_EQ(engine.playHistory().size(), 3);
    EXPECT_EQ(engine.playHistory()[2].title, QStringLiteral("three"));
    // Metadata goes out before the start is reported, and "clear" comes once, after the last row,
    // not between rows.
    EXPECT_EQ(sinks->events,
        QStringList({"send one", "start one on A at 0.00", "send two", "start two on B at 0.00", "send three",
            "start three on A at 0.00", "clear"}));
    EXPECT_FLOAT_EQ(playFor(0.2), 0.0f);
}

// At 1.5 s "one" has ended and is gone, so "two" slides up to index 0 and the index stays 0
// although the log has moved on.
TEST_F(PlaybackAdvanceTest, WithThePlayedRuleOnEachRowLeavesTheLogWhenItEnds)
{
    setRemovePlayed(true);
    loadThreeSongs();
    engine.play();
    EXPECT_FLOAT_EQ(playFor(1.5), 0.2f);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"two", "three"}));
    EXPECT_EQ(engine.currentIndex(), 0);
    playFor(2.0);
    EXPECT_TRUE(engine.items().isEmpty());
    // The history keeps the plays of rows that are no longer in the log.
    EXPECT_EQ(engine.playHistory().size(), 3);
    EXPECT_FALSE(engine.isPlaying());
}

TEST_F(PlaybackAdvanceTest, AStopAfterRowHaltsTheLogUntilPlayOrSkipContinuesIt)
{
    // Both ways of continuing must give the same result, so each pass builds the log afresh, and
    // the stop() at its end leaves nothing playing for the next one.
    for (const bool bySkip : {false, true}) {
        SCOPED_TRACE(bySkip ? "skip" : "play");
        engine.clearLog();
        setRemovePlayed(false);
        PlayoutItem first = song("first", 0.1f);
        first.stopAfter = true;
        engine.appendItems({first, song("second", 0.2f), song("third", 0.3f)});
        engine.play();
        EXPECT_FLOAT_EQ(playFor(1.3), 0.0f) << "nothing starts after a stop point";
        EXPECT_FALSE(engine.isPlaying());
        EXPECT_TRUE(engine.awaitingManualAdvanceAtStopPoint());
        // While the log is halted the index already points to the row after the stop point, not to
        // the one that ended.
        EXPECT_EQ(engine.currentIndex(), 1);
        EXPECT_EQ(engine.currentPlaybackTime(), 0.0);

        // Meanwhile the operator plays the second row by hand: play takes the first queued row,
        // a skip the row at the current index (when that one is no longer queued, the first queued).
        engine.setItemStatus(1, PlayoutItem::PlayoutStatus::played);
        if (bySkip) {
            engine.skipToNext();
        } else {
            engine.play();
        }
        EXPECT_TRUE(engine.isPlaying());
        EXPECT_FALSE(engine.awaitingManualAdvanceAtStopPoint());
        // The statuses are now played, played, queued, so both ways end at index 2: the halted
        // position, index 1, must not be replayed.
        EXPECT_EQ(engine.currentIndex(), 2);
        EXPECT_FLOAT_EQ(playFor(0.4), 0.3f);
        engine.stop();
    }
}

TEST_F(PlaybackAdvanceTest, StopPutsPlayingRowsBackInTheQueueAndEmptiesThePlayers)
{
    loadThreeSongs();
    engine.play();
    playFor(0.3);
    // Drops the events of the start, so that the list checked below holds only what stop() causes,
    // in its order.
    sinks->events.clear();
    engine.stop();
    // A row cut short at 0.3 s counts as unplayed: it returns to queued and keeps its place in the
    // log.
    EXPECT_EQ(statuses(), QStringList({"one=queued", "two=queued", "three=queued"}));
    EXPECT_FALSE(engine.deckA()->hasItem());
    EXPECT_FALSE(engine.deckB()->hasItem());
    EXPECT_EQ(engine.deckAActiveItemID(), std::nullopt);
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    EXPECT_EQ(engine.playbackScheduleAnchorDate(), std::nullopt);
    EXPECT_EQ(sinks->events, QStringList({"stopped", "clear"}));
    EXPECT_FLOAT_EQ(playFor(0.2), 0.0f);
}

TEST_F(PlaybackAdvanceTest, ARowEndsAtItsSegueEndAndTheClockCatchesAnEndAlreadyPassed)
{
    PlayoutItem trimmed = song("trimmed", 0.1f, 2);
    trimmed.segueToNext.trimTrackAEndSeconds = 0.5; // hands over at 1.5 s of a 2 s file
    engine.appendItems({trimmed, song("next", 0.2f, 2), song("last", 0.3f, 2)});
    engine.play();
    // The deck's own observer watches for the end; the clock's check is the second way to catch
    // it.
    EXPECT_TRUE(engine.decks().hasBoundaryObserver(Deck::a, Decks::BoundaryObserverKind::end));
    // At 1.45 s the trimmed row is still heard; 0.1 s later, past its end at 1.5 s, the next one
    // is, although the file holds another half second.
    EXPECT_FLOAT_EQ(playFor(1.45), 0.1f);
    EXPECT_FLOAT_EQ(playFor(0.1), 0.2f);
    EXPECT_EQ(engine.currentIndex(), 1);

    // The on-air row's end moves behind its position: it ends at once.
    playFor(0.5);
    // "next" has now played about 0.55 s. A trim of 1.6 s moves its end to 2 - 1.6 = 0.4 s, which
    // has passed. The index must change within rescheduleTransition itself, as no audio is
    // rendered between the two.
    PlayoutItem edited = engine.items()[1];
    edited.segueToNext.trimTrackAEndSeconds = 1.6;
    engine.setItem(1, edited);
    engine.handOver().rescheduleTransition(1);
    EXPECT_EQ(engine.currentIndex(), 2);
    EXPECT_FLOAT_EQ(playFor(0.1), 0.3f);
}

TEST_F(PlaybackAdvanceTest, TheStartTimeSkipsTheLeadingTrimBySeekingFirst)
{
    // After 0.25 s of playing, the tiny trim should be heard at file position 0.25 s and the
    // half-second trim at 0.75 s, each within 0.03 s.
    const struct {
        double trim;
        double expectedStart;
    } cases[] = {{0.005, 0.0}, {0.5, 0.5}};
    for (const auto& row : cases) {
        engine.clearLog();
        // song() would not do here, since a constant level cannot show where in the file the deck
        // is.
        PlayoutItem item = songRow(QStringLiteral("counted"));
        item.url = QUrl::fromLocalFile(indexFile(QStringLiteral("counted.wav"), 2.0));
        item.duration = QStringLiteral("0:02");
        item.defaultTrimStartSeconds = row.trim;
        engine.appendItems({item});
        engine.play();
        renderFor(0.25);
        // The left channel counts frames of the file: what is heard now tells the file position.
        const double heardPosition = double(heardSecondsAgo(0.0)) * kIndexScale / kRate;
        EXPECT_NEAR(heardPosition, row.expectedStart + 0.25, 0.03) << row.trim;
        engine.stop();
    }
}

// No row plays in this test; the deck state is set directly. If the deck opposite the finished one
// is busy, the finished deck is used again. In the three cases with no busy deck the answer is the
// one opposite the active deck, even when that deck has just finished, as in the last case.
TEST_F(PlaybackAdvanceTest, TheDeckForTheNextRowIsTheIdleOneUnlessTheOtherIsStillBusy)
{
    const QUuid busy = QUuid::createUuid();
    const struct {
        std::optional<Deck> finished;
        Deck active;
        bool otherBusy;
        Deck expected;
    } cases[] = {
        {std::nullopt, Deck::a, false, Deck::b},
        {Deck::a, Deck::a, true, Deck::a},
        {Deck::a, Deck::a, false, Deck::b},
        {Deck::b, Deck::a, false, Deck::b},
    };
    for (const auto& row : cases) {
        engine.setActiveDeck(row.active);
        // With no finished deck this gives deck A, which has no effect because otherBusy is false
        // in that case.
        const Deck other = row.finished == Deck::a ? Deck::b : Deck::a;
        // Both IDs are written in each pass, so a busy mark from the case before cannot carry
        // over.
        engine.setDeckAActiveItemID(other == Deck::a && row.otherBusy ? std::optional<QUuid>(busy) : std::nullopt);
        engine.setDeckBActiveItemID(other == Deck::b && row.otherBusy ? std::optional<QUuid>(busy) : std::nullopt);
        EXPECT_EQ(engine.decks().deckForNextItem(row.finished), row.expected);
    }
}

TEST_F(PlaybackAdvanceTest, OnlySongsThatPublishAndAreNoVoiceTrackReachTheMetadataSink)
{
    // Each of the three rows after "loud" fails one condition only: publishing switched off, a
    // voice track, or an item type other than song.
    PlayoutItem quiet = song("quiet", 0.1f);
    quiet.publishMetadata = false;
    PlayoutItem voice = song("voice", 0.1f);
    voice.isVoiceTrack = true;
    PlayoutItem jingle = song("jingle", 0.1f);
    jingle.itemType = PlayoutItem::PlayoutItemType::imaging;
    engine.appendItems({song("loud", 0.1f), quiet, voice, jingle});
    engine.play();
    // Four rows of one second are over by then, so the last event is the clear at the end of the
    // log.
    playFor(4.5);
    EXPECT_EQ(sinks->events.filter(QStringLiteral("send")), QStringList({"send loud"}));
    EXPECT_EQ(sinks->events.last(), QStringLiteral("clear"));
}

TEST_F(PlaybackAdvanceTest, OutsideTheLogAStartEndsPlaybackAndARestartedDeckSettlesWhatItHeld)
{
    loadThreeSongs();
    engine.play();
    playFor(0.2);
    // Deck A still holds "one" at 0.2 s. Naming that deck forces the new row onto it, so "one"
    // must be settled as played before it is replaced.
    engine.decks().startItemOnDeck(1, Deck::a, std::nullopt);
    EXPECT_EQ(engine.playHistory().size(), 1) << "the row the deck held was settled first";
    EXPECT_EQ(statuses(), QStringList({"one=played", "two=playing", "three=queued"}));
    EXPECT_FLOAT_EQ(playFor(0.2), 0.2f);

    // The three rows have indexes 0 to 2, so 3 is just past the end.
    engine.decks().startItemOnDeck(3, std::nullopt, std::nullopt);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    EXPECT_EQ(engine.deckAActiveItemID(), engine.items()[1].id) << "the decks are left alone";
}

TEST_F(PlaybackAdvanceTest, RemovingTheRowOnAirLetsItPlayOutThenTheRowAfterItFollows)
{
    loadThreeSongs();
    engine.play();
    playFor(0.3);
    // With its row gone, the playing deck has no index in the log, yet the engine must still know
    // which row follows.
    engine.removeItems({0});
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    EXPECT_FLOAT_EQ(playFor(0.5), 0.1f) << "the removed row plays on";
    // The clock stands at 1.3 s, so the removed row has ended at its normal time and "two" has
    // taken over at index 0.
    EXPECT_FLOAT_EQ(playFor(0.5), 0.2f);
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_EQ(engine.currentIndex(), 0);
    EXPECT_EQ(engine.items()[0].title, QStringLiteral("two"));
    EXPECT_EQ(engine.continuationItemID(), std::nullopt);
}

TEST_F(PlaybackAdvanceTest, TheNowPlayingFileFollowsTheRowOnAirWhenAskedToRefresh)
{
    const QString path = home.file(QStringLiteral("np.txt"));
    UserDefaults::standard().setString(NowPlayingExport::filePathDisplayKey, path);
    PlayoutItem jingle = song("jingle", 0.1f);
    jingle.itemType = PlayoutItem::PlayoutItemType::imaging;
    engine.appendItems({song("tune", 0.1f), jingle});
    const auto content = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    };
    engine.play();
    // The path is set but the export is not yet enabled, and a path alone must not create the
    // file.
    engine.writeNowPlayingFile();
    EXPECT_EQ(content(), QByteArray("<none>")) << "export off";
    UserDefaults::standard().setBool(NowPlayingExport::enabledKey, true);
    engine.writeNowPlayingFile();
    EXPECT_EQ(content(), QByteArray("tune - Unknown"));
    // At 1.2 s the jingle is on air. The file must be emptied, not left with the old song or
    // deleted.
    playFor(1.2);
    engine.writeNowPlayingFile();
    EXPECT_EQ(content(), QByteArray("")) << "imaging on air empties the file";
}

} // namespace
