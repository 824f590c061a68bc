// The log as an item model: every kind of engine edit reaches the model as that edit, and the
// entries that gain or lose their segue row are announced.

#include "../PlaybackFixture.h"

#include "playout/views/PlayoutLogListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// The tests edit the engine and never the model, then check both what the model holds and which
// signals it sent on the way. A model tester is attached for the whole life of the model and
// aborts the run as soon as a signal and the row count disagree, so every edit below is also a
// consistency check. The tester is declared after the model because it needs the model at
// construction and must go first.
class PlayoutLogListModelTest : public PlaybackFixture {
protected:
    QStringList modelTitles() const
    {
        QStringList titles;
        for (int row = 0; row < model.rowCount(); ++row) {
            // data() without a role asks for the display role, so this is the text a plain view
            // would show.
            titles.append(model.index(row).data().toString());
        }
        return titles;
    }

    PlayoutLogListModel model{engine};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// The spies tell the kinds of edit apart: a model that answered each edit with a reset would show
// the right titles and still fail.
TEST_F(PlayoutLogListModelTest, FollowsInsertsMovesRemovalsEditsAndClearingAsSuchWithoutResets)
{
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    engine.appendItems(numberedSongs(4));
    engine.insertItem(songRow("new"), 2);
    EXPECT_EQ(modelTitles(), QStringList({"0", "1", "new", "2", "3"}));
    // The target row is counted with the item still in its old place. Moving "0" to 4 puts it in
    // front of "3", so it ends up at row 3.
    engine.moveItem(engine.items().at(0).id, 4);
    EXPECT_EQ(modelTitles(), QStringList({"1", "new", "2", "0", "3"}));
    engine.moveItem(engine.items().at(3).id, 0);
    EXPECT_EQ(modelTitles(), QStringList({"0", "1", "new", "2", "3"}));
    EXPECT_EQ(moves.size(), 2);
    // Both rows refer to the log before the removal, so "1" and "2" go. Removing row 1 first and
    // then counting to 3 again would take "3" instead.
    engine.removeItems({1, 3});
    EXPECT_EQ(modelTitles(), QStringList({"0", "new", "3"}));
    // Earlier edits may have sent changes of their own, and the checks below read the first one.
    changes.clear();
    engine.setStopAfter(true, 1);
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.first().at(0).value<QModelIndex>().row(), 0) << "the row above shows the edited one's overlay";
    EXPECT_EQ(changes.first().at(1).value<QModelIndex>().row(), 1);
    // The count is taken before the log is cleared and refilled, so those two edits are not held
    // to this rule.
    EXPECT_EQ(resets.size(), 0);

    engine.clearLog();
    EXPECT_EQ(model.rowCount(), 0);
    engine.setItems(numberedSongs(3));
    EXPECT_EQ(modelTitles(), QStringList({"0", "1", "2"}));
    EXPECT_EQ(model.index(1).data(PlayoutLogListModel::ItemIdRole).toUuid(), engine.items().at(1).id);
}

// A segue row makes an entry taller, so a change of hasSegueRow has to come with a size hint
// change for the same row, or a view would keep the old height.
TEST_F(PlayoutLogListModelTest, EntriesThatGainOrLoseTheirSegueRowAreAnnouncedForLayout)
{
    engine.appendItems(numberedSongs(3));
    EXPECT_TRUE(model.hasSegueRow(0));
    EXPECT_FALSE(model.hasSegueRow(2)) << "none after the last item";

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Row 2 is not edited itself; it gains its segue row only because it is no longer the last.
    engine.appendItems({songRow("3")});
    EXPECT_TRUE(model.hasSegueRow(2));
    // Only a signal that starts at this very row and names the size role counts. A range that
    // starts further up, or an empty role list, which in Qt means all roles, is not accepted.
    const auto sizeChanged = [&changes](int row) {
        for (const auto& call : changes) {
            if (call.at(0).value<QModelIndex>().row() == row && call.at(2).value<QList<int>>().contains(Qt::SizeHintRole)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(sizeChanged(2));

    changes.clear();
    SegueSettings overlay;
    overlay.mode = SegueSettings::Mode::overlay;
    PlayoutItem sweeper = imagingRow("sweeper");
    sweeper.segueToNext = overlay;
    // The log is now 0, sweeper, 1, 2, 3. Row 3 used below is therefore song "2", which has a
    // follower, so its segue row depends on the mode alone.
    engine.insertItem(sweeper, 1);
    EXPECT_FALSE(model.hasSegueRow(1)) << "none after an overlay attachment";
    EXPECT_TRUE(model.hasSegueRow(0));

    // A row edited in place into an overlay loses its segue row, and one edited back gains it.
    changes.clear();
    engine.segues().setSegue(overlay, 3);
    EXPECT_FALSE(model.hasSegueRow(3));
    EXPECT_TRUE(sizeChanged(3));
    // The loss was announced for row 3 too, and without clearing it would pass for the gain.
    changes.clear();
    engine.segues().setSegue(SegueSettings{}, 3);
    EXPECT_TRUE(model.hasSegueRow(3));
    EXPECT_TRUE(sizeChanged(3));
}

} // namespace
