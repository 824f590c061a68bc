// The log panel's selection: clicks with Shift and Ctrl, and how it follows the log when items
// move, leave, or the engine moves on.

#include "../PlaybackFixture.h"

#include "playout/views/PlayoutLogListView.h"

#include <QCoreApplication>
#include "playout/views/PlayoutLogSelection.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Checks which rows the log's selection holds after clicks and after the log changes beneath it.
// The selection listens to the engine, so the tests change the log through the engine and then
// read the selection again. Most checks go through `described()`, which puts the primary row, the
// selected set and the anchor into one string: "5 [2,3,4,5] 2" means primary 5, rows 2 to 5
// selected, anchor 2.
class PlayoutLogSelectionTest : public PlaybackFixture {
protected:
    QUuid id(int row) const { return engine.items().at(row).id; }
    // The selection written as titles: primary, then every selected title in log order, then the anchor.
    QString described() const
    {
        QStringList selected;
        for (const PlayoutItem& item : engine.items()) {
            if (selection.isSelected(item.id)) {
                selected.append(item.title);
            }
        }
        // "-" stands for no id and "?" for an id that is no longer in the log, so a selection that
        // kept a removed item shows up in the text.
        const auto title = [this](std::optional<QUuid> id) -> QString {
            for (const PlayoutItem& item : engine.items()) {
                if (id && item.id == *id) {
                    return item.title;
                }
            }
            return id ? QStringLiteral("?") : QStringLiteral("-");
        };
        return title(selection.selectedItemID()) + " [" + selected.join(',') + "] " + title(selection.selectionAnchorItemID());
    }

    PlayoutLogSelection selection{engine};
};

TEST_F(PlayoutLogSelectionTest, ClicksWithShiftAndCtrl)
{
    engine.appendItems(numberedSongs(6));
    struct Click {
        int row;
        bool shift;
        bool ctrl;
    };
    // Titles equal row numbers here. A Shift range runs from the anchor to the clicked row and
    // drops the range before it: with the anchor on 2, Shift on 5 gives 2 to 5, and Shift on 1
    // then gives 1 to 2.
    const struct {
        const char* name;
        std::vector<Click> clicks;
        const char* expected;
    } cases[] = {
        {"plain", {{2, false, false}}, "2 [2] 2"},
        {"shift without anchor or primary", {{3, true, false}}, "3 [3] 3"},
        {"shift range keeps the anchor", {{2, false, false}, {5, true, false}}, "5 [2,3,4,5] 2"},
        {"a later shift range replaces the set", {{2, false, false}, {5, true, false}, {1, true, false}}, "1 [1,2] 2"},
        {"ctrl on the only row keeps it", {{2, false, false}, {2, false, true}}, "2 [2] 2"},
        {"ctrl adds without moving the anchor", {{2, false, false}, {4, false, true}}, "4 [2,4] 2"},
        {"ctrl on the primary hands it on", {{2, false, false}, {4, false, true}, {4, false, true}}, "2 [2] 2"},
        {"ctrl on another row removes it", {{2, false, false}, {4, false, true}, {2, false, true}}, "4 [4] 2"},
        {"shift+ctrl acts as shift", {{1, false, false}, {3, true, true}}, "3 [1,2,3] 1"},
        {"ctrl without a selection", {{3, false, true}}, "3 [3] 3"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Telling the selection that the log has no items clears the primary, the set and the
        // anchor, while the engine keeps its six songs for the next case.
        selection.handleLogItemsChange({});
        for (const Click& click : row.clicks) {
            selection.selectItem(id(click.row), click.shift, click.ctrl);
        }
        EXPECT_EQ(described(), QString::fromLatin1(row.expected));
    }
    selection.selectItem(QUuid::createUuid(), false, false);
    EXPECT_EQ(described(), QStringLiteral("3 [3] 3")) << "an id outside the log changes nothing";
}

TEST_F(PlayoutLogSelectionTest, FollowsTheLogWhenItemsMoveLeaveOrTheLogEmpties)
{
    engine.appendItems(numberedSongs(5));
    selection.selectItem(id(1), false, false);
    selection.selectItem(id(3), true, false);
    // The order becomes 0,2,3,4,1. The set is held by id, so 1 stays selected at its new place and
    // 4, now between 3 and 1, does not join.
    engine.moveItem(id(1), 5);
    EXPECT_EQ(described(), QStringLiteral("3 [2,3,1] 1")) << "the same items stay selected";

    // The numbers are rows, not titles. Row 1 is song 2 here, then row 3 is song 1, the anchor,
    // and at last row 1 is song 3, the primary.
    engine.removeItems({1});
    EXPECT_EQ(described(), QStringLiteral("3 [3,1] 1"));
    engine.removeItems({3});
    EXPECT_EQ(described(), QStringLiteral("3 [3] -")) << "an anchor that left is cleared";

    engine.removeItems({1});
    EXPECT_EQ(described(), QStringLiteral("0 [0] 0")) << "without an item on air the first row takes over";

    engine.clearLog();
    EXPECT_EQ(described(), QStringLiteral("- [] -"));
}

TEST_F(PlayoutLogSelectionTest, WhenThePrimaryLeavesTheItemOnAirTakesOver)
{
    setRemovePlayed(false);
    engine.appendItems({song("a", 0.1f, 4), song("b", 0.1f, 4), song("c", 0.1f, 4)});
    engine.play();
    renderFor(0.2);
    selection.selectItem(id(2), false, false);
    engine.removeItems({2});
    EXPECT_EQ(described(), QStringLiteral("a [a] a"));
}

TEST_F(PlayoutLogSelectionTest, AppearingCollapsesOntoThePrimaryOrPicksTheItemOnAir)
{
    engine.appendItems(numberedSongs(4));
    selection.selectItem(id(1), false, false);
    // This leaves 3 as the primary and 1 as the anchor. Appearing must move the anchor as well as
    // shrink the set.
    selection.selectItem(id(3), false, true);
    selection.selectOnAppear();
    EXPECT_EQ(described(), QStringLiteral("3 [3] 3"));

    // A second selection on the same engine starts with nothing selected. No item is on air, so it
    // takes the first row.
    PlayoutLogSelection fresh(engine);
    fresh.selectOnAppear();
    EXPECT_EQ(fresh.selectedItemID(), id(0));
}

TEST_F(PlayoutLogSelectionTest, AnEngineAdvanceSelectsTheRowOnAirAloneAndCentresIt)
{
    // Played rows stay in the log, so the row on air is row 1 after the first song and not row 0
    // again.
    setRemovePlayed(false);
    QList<PlayoutItem> rows;
    for (int i = 0; i < 20; ++i) {
        rows.append(song(QString::number(i), 0.1f, 1));
    }
    engine.appendItems(rows);
    PlayoutLogListView list(engine, selection);
    list.resize(420, 300);
    list.show();
    selection.selectItem(id(15), false, false);
    selection.selectItem(id(17), true, false);
    engine.play();
    EXPECT_EQ(described(), QStringLiteral("0 [0] 0"));
    // Each song lasts 1 s, so 1.2 s carries playback just past the first hand-over.
    renderFor(1.2);
    ASSERT_EQ(engine.currentIndex(), 1);
    EXPECT_EQ(described(), QStringLiteral("1 [1] 1"));

    selection.selectItem(id(12), false, false);
    // Lets pending layout and scrolling run before the row's place is read.
    QCoreApplication::processEvents();
    const QRect row = list.entryRect(id(12));
    EXPECT_NEAR(row.center().y(), list.viewport()->height() / 2, row.height() / 2 + 1) << "the primary row is centred";
}

} // namespace
