// Dragging rows and dropping library items, saved segues and foreign text on the log.

#include "../PlaybackFixture.h"
#include "ScriptedAlertService.h"

#include "playout/PlayoutDragPayload.h"
#include "playout/SavedSegueDragPayload.h"
#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogDelegate.h"
#include "playout/views/PlayoutLogDropHandler.h"
#include "playout/views/PlayoutLogEmptyView.h"
#include "playout/views/PlayoutLogListView.h"
#include "playout/views/PlayoutLogReorderPayload.h"
#include "playout/views/PlayoutLogSelection.h"
#include "playout/views/PlayoutLogView.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QVBoxLayout>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// The record is compared byte for byte, so the order of the keys and the id in capitals without
// braces are part of the format. Recognition is strict in turn: the kind must match in case too,
// and a record without an item id is refused.
TEST(PlayoutLogReorderPayloadTest, WritesKindFirstAndIsTheOnlyRecordItRecognises)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
    PlayoutLogReorderPayload payload;
    payload.itemID = id;
    const QByteArray json = payload.toJson();
    EXPECT_EQ(json, QByteArray(R"({"kind":"playout-reorder","itemID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"})"));
    // The provider of a dragged row offers the same bytes as text/plain, the type under which the
    // drops below arrive.
    EXPECT_EQ(reorderItemProvider(id)->data(QStringLiteral("text/plain")), json);

    const struct {
        const char* name;
        QByteArray data;
        bool recognised;
    } cases[] = {
        {"the record", json, true},
        {"saved-segue kind", R"({"kind":"saved-segue","itemID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"})", false},
        {"tag in other case", R"({"kind":"Playout-Reorder","itemID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"})", false},
        {"no itemID", R"({"kind":"playout-reorder"})", false},
        {"not JSON", "Some song title", false},
        {"empty data", QByteArray(), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto recognised = PlayoutLogReorderPayload::recognise(row.data);
        EXPECT_EQ(recognised.has_value(), row.recognised);
        if (recognised) {
            EXPECT_EQ(recognised->itemID, id);
        }
    }
    // Rows, library items and saved segues all travel as text/plain, so only the content tells
    // them apart. Each reader must refuse the others' records, or a drop could be handled as the
    // wrong kind.
    PlayoutDragPayload library;
    library.url = QUrl::fromLocalFile(QStringLiteral("/music/a.mp3"));
    library.title = QStringLiteral("a");
    library.itemType = QStringLiteral("song");
    EXPECT_FALSE(PlayoutLogReorderPayload::recognise(library.toJson()));
    EXPECT_FALSE(PlayoutDragPayload::fromJson(json));
    EXPECT_FALSE(SavedSegueDragPayload::fromJson(json));
}

// Shows the log in a real window and feeds it drops by two routes: dropOn sends the enter and drop
// events to a widget, while insertDropped hands records straight to the drop handler with a
// position. The second route can carry several records in one drop.
class PlayoutLogDropTest : public PlaybackFixture {
protected:
    PlayoutLogDropTest()
    {
        PlayoutEngine::registerRuleDefaults();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&panel);
        window.resize(560, 720);
        window.show();
    }

    QStringList titles() const { return titlesOf(engine.items()); }
    QByteArray libraryRecord(const QString& title) { return makeDragPayload(song(title, 0.1f, 2)).toJson(); }
    QByteArray savedSegue(const QStringList& titles)
    {
        SavedSegueDragPayload payload;
        for (const QString& title : titles) {
            payload.items.append(ShowSnapshotItem(song(title, 0.1f, 2)));
        }
        return payload.toJson();
    }
    // Drops the data on a widget the way the platform does, then lets the drop be handled.
    void dropOn(QWidget* target, const QPoint& point, const QByteArray& data)
    {
        QMimeData mime;
        mime.setData(QStringLiteral("text/plain"), data);
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // The assertion leaves only this function; the calling test goes on and then fails on the
        // titles it expects.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_TRUE(panel.isVisible());
        QCoreApplication::processEvents();
    }
    // The list's viewport receives the drop events, and the points are in its coordinates, the
    // same ones entryRect gives.
    void dropOnList(const QPoint& point, const QByteArray& data) { dropOn(panel.list().viewport(), point, data); }
    // Eight pixels below the top edge of the row, which is in its upper half, so a drop there
    // means the gap above this row.
    QPoint upperHalfOf(int row) const
    {
        return panel.list().entryRect(engine.items().at(row).id).topLeft() + QPoint(100, 8);
    }
    // Position is the index at which the first dropped record should land. Events are processed
    // afterwards so that the titles can be read at once.
    void insertDropped(QList<QByteArray> dropped, int position)
    {
        panel.drops().insertDroppedProviders(std::move(dropped), position);
        QCoreApplication::processEvents();
    }

    ScriptedAlerts alerts;
    SavedSegueStore store;
    QWidget window;
    // Must come after the window: the layout makes the panel a child of the window, and as a
    // member it has to be destroyed first, or the window would try to delete it as well.
    PlayoutLogView panel{engine, store, &window};
};

TEST_F(PlayoutLogDropTest, ARowDraggedToAGapLandsAboveTheGapsLowerNeighbourAndStaysSelected)
{
    engine.appendItems(numberedSongs(5));
    const QUuid dragged = engine.items().at(0).id;
    panel.selection().selectOnly(dragged);
    // The gap above "3" has index 3 while "0" is still in its place. Taking "0" out moves the gap
    // up by one, so the row ends at index 2, directly above "3".
    dropOnList(upperHalfOf(3), PlayoutLogReorderPayload{PlayoutLogReorderPayload::reorderKind, dragged}.toJson());
    EXPECT_EQ(titles(), QStringList({"1", "2", "0", "3", "4"}));
    EXPECT_EQ(panel.selection().selectedItemIDs(), QSet<QUuid>({dragged}));

    const QRect last = panel.list().entryRect(engine.items().at(4).id);
    // Four pixels above the lower end of the last row is in its lower half, so the gap is the one
    // after it: 5, the number of rows.
    EXPECT_EQ(panel.list().dropGap(last.topLeft() + QPoint(10, PlayoutLogDelegate::rowHeight - 4)), 5);
    dropOnList(QPoint(100, last.bottom() + 40), PlayoutLogReorderPayload{PlayoutLogReorderPayload::reorderKind, dragged}.toJson());
    EXPECT_EQ(titles(), QStringList({"1", "2", "3", "4", "0"}));
    // The record is well formed, but its random id belongs to no row.
    insertDropped({PlayoutLogReorderPayload{PlayoutLogReorderPayload::reorderKind, QUuid::createUuid()}.toJson()}, 0);
    EXPECT_EQ(titles(), QStringList({"1", "2", "3", "4", "0"})) << "a row no longer in the log moves nothing";
}

TEST_F(PlayoutLogDropTest, DropsLandAtTheirGapInOrderAndARefusalAsksOnce)
{
    ASSERT_TRUE(panel.showsEmptyState());
    dropOn(&panel.emptyView(), QPoint(20, 20), libraryRecord("new"));
    EXPECT_EQ(titles(), QStringList({"new"})) << "onto the empty log";

    engine.appendItems({song("a", 0.1f, 4), song("b", 0.1f, 4)});
    const QRect last = panel.list().entryRect(engine.items().last().id);
    dropOnList(QPoint(100, last.bottom() + 30), libraryRecord("end"));
    EXPECT_EQ(titles(), QStringList({"new", "a", "b", "end"})) << "below the last row";

    setRemovePlayed(false);
    engine.play();
    renderFor(0.2);
    ASSERT_EQ(engine.currentIndex(), 0);
    // The upper half of row 0 would mean gap 0, above the item on air. Nothing may go in before
    // that item, so the new row moves to index 1.
    dropOnList(upperHalfOf(0), libraryRecord("top"));
    EXPECT_EQ(titles(), QStringList({"new", "top", "a", "b", "end"})) << "just after the item on air";
    engine.stop();

    // Each inserted record pushes the position on by one: x lands at 2, y at 3 and z at 4. Reusing
    // 2 for all of them would reverse the order.
    insertDropped({libraryRecord("x"), libraryRecord("y"), libraryRecord("z")}, 2);
    EXPECT_EQ(titles(), QStringList({"new", "top", "x", "y", "z", "a", "b", "end"})) << "consecutive, in drop order";
    EXPECT_TRUE(alerts->presented.isEmpty());
}

TEST_F(PlayoutLogDropTest, ARuleRefusalAsksAndTheAnswerDecidesWhereTheRestGoes)
{
    engine.appendItems({song("a", 0.1f), song("b", 0.1f)});
    // The same title as a row already in the log gives the same file, which is what the duplicate
    // rule looks at.
    const QByteArray duplicate = libraryRecord("a");

    // With the answer prepared, the question is settled at once: the duplicate goes in at 1 and
    // "c" follows at 2.
    alerts->scriptedButtons = {QStringLiteral("Add Anyway")};
    insertDropped({duplicate, libraryRecord("c")}, 1);
    ASSERT_EQ(alerts->presented.size(), 1);
    EXPECT_EQ(alerts->presented.at(0).request.title, "Cannot add track");
    EXPECT_EQ(alerts->presented.at(0).request.text, "This file is already in the playout log.\nAdd anyway?");
    EXPECT_EQ(alerts->presented.at(0).request.buttons, QStringList({"Add Anyway", "Cancel"}));
    EXPECT_EQ(alerts->presented.at(0).window, &window);
    EXPECT_EQ(titles(), QStringList({"a", "a", "c", "b"}));

    // Unanswered, the question holds the rest of the drop; the log may change meanwhile.
    insertDropped({libraryRecord("b"), libraryRecord("d")}, 4);
    ASSERT_EQ(alerts->pending.size(), 1u);
    // Position 4 was the end of a log of four rows. Removing the first leaves three, so the
    // waiting position has to move to 3 with them for "d" to land after "b".
    engine.removeItems({0});
    alerts->answerPending(QStringLiteral("Cancel"));
    EXPECT_EQ(titles(), QStringList({"a", "c", "b", "d"})) << "the next item takes the refused one's place";
    // One question for each of the two duplicates; "c" and "d" raised none.
    EXPECT_EQ(alerts->presented.size(), 2);
}

TEST_F(PlayoutLogDropTest, ASavedSegueGoesInAsOneBlockAndForeignDataChangesNothing)
{
    engine.appendItems({song("a", 0.1f), song("b", 0.1f)});
    // The block takes indexes 1 to 4, so the record after it must go on at 5, not at 2.
    insertDropped({savedSegue({"s1", "s2", "s3", "s4"}), libraryRecord("after")}, 1);
    EXPECT_EQ(titles(), QStringList({"a", "s1", "s2", "s3", "s4", "after", "b"}));

    // A complete library record in every other way, but it points to a web address where the log
    // wants a local file.
    PlayoutDragPayload remote = makeDragPayload(song("remote", 0.1f));
    remote.url = QUrl(QStringLiteral("https://example.com/remote.mp3"));
    // The enter event is judged by the type of data, so dropOn still sees these drops accepted.
    // Their content is read only afterwards, and then nothing is inserted.
    dropOnList(upperHalfOf(0), "https://example.com/some/page");
    dropOnList(upperHalfOf(0), remote.toJson());
    insertDropped({QByteArray(), "plain words"}, 0);
    EXPECT_EQ(titles(), QStringList({"a", "s1", "s2", "s3", "s4", "after", "b"}));
    // Unlike a refusal by a rule, data that the log cannot use is passed over without a question.
    EXPECT_TRUE(alerts->presented.isEmpty());
}

} // namespace
