// While the log plays, an item end and a Next each write the log once: the row that starts is
// written with the row that ends, as a row's start asks for no save of its own (the stored log
// reads a playing row back as queued).

#include "PlaybackFixture.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

class LogSavesWhilePlayingTest : public PlaybackFixture {
protected:
    static QList<Status> statusesOf(const QList<PlayoutItem>& log)
    {
        QList<Status> statuses;
        for (const PlayoutItem& item : log) {
            statuses.append(item.status);
        }
        return statuses;
    }
};

TEST_F(LogSavesWhilePlayingTest, AnItemEndAndANextEachWriteTheLogOnceWithTheRowThatStarts)
{
    setRemovePlayed(false);
    QList<PlayoutItem> rows;
    for (int i = 0; i < 4; ++i) {
        PlayoutItem row = song(QString::number(i), 0.2f, 4);
        row.segueToNext.overlapSeconds = 1.0;
        rows.append(row);
    }
    engine.appendItems(rows);
    LogSaves saves;
    saves.attach(engine, clock);
    clock.runDue();
    saves.clear();

    engine.play();
    renderFor(1.0);
    EXPECT_TRUE(saves.logs.isEmpty()) << "the first row's start waits for the next save";

    // The second row starts a second before the first one ends: one save, at that end.
    renderFor(3.5);
    ASSERT_EQ(saves.logs.size(), 1);
    EXPECT_EQ(statusesOf(saves.logs[0]), QList<Status>({Status::played, Status::playing, Status::queued, Status::queued}));

    // A Next: the skipped row is played at once, the next one starts a moment later with no save
    // of its own, and the faded deck's end writes nothing more.
    saves.clear();
    engine.skipToNext();
    renderFor(2.0);
    ASSERT_EQ(saves.logs.size(), 1);
    EXPECT_EQ(statusesOf(saves.logs[0]), QList<Status>({Status::played, Status::played, Status::queued, Status::queued}));
    ASSERT_EQ(statusesOf(engine.items()), QList<Status>({Status::played, Status::played, Status::playing, Status::queued}));

    // The start still waiting reaches the file when the application quits.
    engine.persistence().flushPendingSaves();
    ASSERT_EQ(saves.logs.size(), 2);
    EXPECT_EQ(statusesOf(saves.logs[1]), statusesOf(engine.items()));
    engine.persistence().setLogWriter({});
}

} // namespace
