// Rows whose files are missing or cannot be played: the operator is told, an automatic start
// passes over them and the log goes on; only the operator's own start of such a row stops.

#include "PlaybackFixture.h"
#include "TestFiles.h"

#include <QFile>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Sounding rows in one log get different levels, so the value playFor returns tells which row is
// on air. The list named missing gains one entry for each report to the operator.
class MissingMediaTest : public PlaybackFixture {
protected:
    // The row points at a file named after its title in the test's home and does not create it;
    // writing that file later makes the row playable.
    PlayoutItem missingSong(const QString& title)
    {
        PlayoutItem item = songRow(title);
        item.url = QUrl::fromLocalFile(home.file(title + ".wav"));
        item.duration = QStringLiteral("0:01");
        return item;
    }
};

TEST_F(MissingMediaTest, TheAdvancePassesOverAMissingRowWhichStaysQueuedUntilItsFileIsBack)
{
    // Played rows stay in the log, so gone keeps index 1 for the checks below.
    setRemovePlayed(false);
    const PlayoutItem gone = missingSong("gone");
    engine.appendItems({song("before", 0.1f), gone, song("after", 0.3f, 3)});
    engine.play();
    EXPECT_FLOAT_EQ(playFor(1.2), 0.3f);
    EXPECT_EQ(missing, QStringList({"gone " + gone.url.path()}));
    EXPECT_EQ(statuses(), QStringList({"before=played", "gone=queued", "after=playing"}));
    EXPECT_TRUE(engine.isMarkedMissing(gone.id));
    EXPECT_EQ(engine.items()[1].scheduledTime, std::nullopt) << "the schedule leaves it out";

    // The file appears at the very path the row holds. A little over a second of rendering is
    // enough for the mark to clear and the row to be scheduled again, and its return adds no
    // second report.
    constantFile(QStringLiteral("gone.wav"), 0.2f, 1);
    renderFor(1.1);
    EXPECT_FALSE(engine.isMarkedMissing(gone.id));
    EXPECT_NE(engine.items()[1].scheduledTime, std::nullopt);
    EXPECT_EQ(missing.size(), 1);
}

TEST_F(MissingMediaTest, PlayOnAMissingRowStopsOnceAndThenPassesOverIt)
{
    const PlayoutItem gone = missingSong("gone");
    engine.appendItems({gone, song("there", 0.2f)});
    engine.play();
    // The operator's own start does not fall through to the next row: it reports once and leaves
    // no current row and nothing on deck A.
    EXPECT_EQ(missing.size(), 1);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    EXPECT_FALSE(engine.deckA()->hasItem());
    EXPECT_EQ(engine.deckAActiveItemID(), std::nullopt);

    // The row is marked by now, so the same call starts index 1 without another report.
    engine.play();
    EXPECT_EQ(engine.currentIndex(), 1);
    EXPECT_FLOAT_EQ(playFor(0.3), 0.2f);
    EXPECT_EQ(missing.size(), 1);
}

TEST_F(MissingMediaTest, SkipAndTheEndOfTheLogPassOverMissingRows)
{
    engine.appendItems({song("playing", 0.5f, 3), missingSong("gone"), missingSong("also gone")});
    engine.play();
    playFor(0.3);
    // Both remaining rows are tried and reported within this one skip; with none left, playing
    // stops and the output is silent.
    engine.skipToNext();
    EXPECT_FALSE(engine.isPlaying()) << "nothing playable after the skipped row";
    EXPECT_EQ(missing.size(), 2);
    EXPECT_FLOAT_EQ(playFor(1.5), 0.0f);
}

TEST_F(MissingMediaTest, AFileThatCannotBeDecodedIsReportedNotRecordedAndTheLogMovesOn)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool removePlayed;
    } cases[] = {
        {"garbage", QByteArray(4096, 'x'), false},
        {"garbage, played rows removed", QByteArray(4096, 'x'), true},
        {"an empty file", QByteArray(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One engine serves all the cases, so the log, history and reports of the previous case
        // have to go before anything is counted.
        engine.clearLog();
        engine.setPlayHistory({});
        missing.clear();
        const QString path = home.file(QStringLiteral("broken.mp3"));
        putFile(path, c.bytes);
        PlayoutItem broken = songRow(QStringLiteral("broken"));
        broken.url = QUrl::fromLocalFile(path);
        engine.appendItems({song("first", 0.1f), broken, song("fine", 0.2f, 2)});
        setRemovePlayed(c.removePlayed);
        engine.play();
        EXPECT_FLOAT_EQ(playFor(1.3), 0.2f) << "passed over without a gap";
        EXPECT_EQ(missing, QStringList({"broken " + path}));
        EXPECT_EQ(titlesOf(engine.items()).contains("broken"), true) << "it stays for the operator to see";
        // With removal on, first has left the log and broken has moved up to index 0; otherwise it
        // is still at 1.
        EXPECT_EQ(engine.items()[c.removePlayed ? 0 : 1].status, Status::queued);
        ASSERT_EQ(engine.playHistory().size(), 1) << "only what sounded went to air";
        EXPECT_EQ(engine.playHistory()[0].title, "first");
        EXPECT_TRUE(engine.isMarkedMissing(broken.id));

        // The mark holds while the file stays as it was: a new start passes over it again,
        // without a second report.
        renderFor(1.1);
        engine.stop();
        engine.play();
        EXPECT_EQ(engine.currentItem()->title, "fine");
        EXPECT_EQ(missing.size(), 1);
        engine.stop();
    }
}

} // namespace
