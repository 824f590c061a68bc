// Rows whose files are missing or cannot be played: the operator is told, an automatic start
// passes over them and the log goes on; only the operator's own start of such a row stops.

#include "PlaybackFixture.h"

#include <QFile>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class MissingMediaTest : public PlaybackFixture {
protected:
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
    setRemovePlayed(false);
    const PlayoutItem gone = missingSong("gone");
    engine.appendItems({song("before", 0.1f), gone, song("after", 0.3f, 3)});
    engine.play();
    EXPECT_FLOAT_EQ(playFor(1.2), 0.3f);
    EXPECT_EQ(missing, QStringList({"gone " + gone.url.path()}));
    EXPECT_EQ(statuses(), QStringList({"before=played", "gone=queued", "after=playing"}));
    EXPECT_TRUE(engine.isMarkedMissing(gone.id));
    EXPECT_EQ(engine.items()[1].scheduledTime, std::nullopt) << "the schedule leaves it out";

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
    EXPECT_EQ(missing.size(), 1);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    EXPECT_FALSE(engine.deckA()->hasItem());
    EXPECT_EQ(engine.deckAActiveItemID(), std::nullopt);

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
    engine.skipToNext();
    EXPECT_FALSE(engine.isPlaying()) << "nothing playable after the skipped row";
    EXPECT_EQ(missing.size(), 2);
    EXPECT_FLOAT_EQ(playFor(1.5), 0.0f);
}

TEST_F(MissingMediaTest, AFileThatCannotBeDecodedIsReportedAndTheLogMovesOn)
{
    const QString path = home.file(QStringLiteral("broken.wav"));
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    PlayoutItem item = songRow(QStringLiteral("broken"));
    item.url = QUrl::fromLocalFile(path);
    engine.appendItems({item, song("fine", 0.2f)});
    setRemovePlayed(false);
    engine.play();
    EXPECT_FLOAT_EQ(playFor(0.3), 0.2f);
    EXPECT_EQ(missing, QStringList({"broken " + path}));
    EXPECT_EQ(statuses(), QStringList({"broken=played", "fine=playing"}));
}

} // namespace
