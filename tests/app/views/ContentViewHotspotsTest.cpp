// The hotspot wall in the studio screen: below the library pane, taking a song dragged from the
// music tab on the pad it is dropped on.

#include "../AppFixture.h"
#include "../../platform/audio/FloatWavWriter.h"
#include "Screenshot.h"

#include "app/views/ContentView.h"
#include "library/MusicLibraryManager.h"
#include "library/views/LibraryView.h"
#include "studio/HotspotManager.h"
#include "studio/views/HotspotPad.h"
#include "studio/views/HotspotsView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace kestovane::test {
namespace {

class ContentViewHotspotsTest : public AppTest {
protected:
    // Writes a WAV of the constant level 0.3 at 48 kHz into the test's home and returns its URL.
    // The write is checked with EXPECT, since ASSERT can't stand in a function that returns a
    // value.
    QUrl flatFile(const QString& name, double seconds)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(writeGeneratedWav(path, 48000, seconds, [](std::int64_t, int) { return 0.3f; }));
        return QUrl::fromLocalFile(path);
    }

    // Sends the drag events straight to the pad, aimed at its centre. sendEvent delivers before it
    // returns, so mime data owned by the caller or on its stack will do. With drop false no leave
    // event follows, and the pad stays as the enter event left it.
    static void dragOnto(HotspotPad* pad, const QMimeData* data, bool drop)
    {
        const QPoint centre = pad->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pad, &enter);
        if (drop) {
            QDropEvent dropped(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(pad, &dropped);
        }
    }
};

TEST_F(ContentViewHotspotsTest, ASongDraggedFromTheMusicTabLandsOnThePadDroppedOn)
{
    auto app = makeApp();
    ContentView view(*app);
    view.resize(1400, 860);
    view.show();
    processEvents();
    HotspotsView* wall = view.hotspotsView();
    ASSERT_NE(wall, nullptr);
    QWidget* column = view.libraryColumn();
    EXPECT_TRUE(column->isAncestorOf(wall));
    // Both heights are in the column's coordinates. A QRect's bottom is its last row, so a
    // strictly greater y means the wall starts beneath the pane without sharing a row with it.
    EXPECT_GT(wall->mapTo(column, QPoint()).y(), view.libraryView()->mapTo(column, view.libraryView()->rect().bottomLeft()).y())
        << "below the library pane";
    ASSERT_EQ(wall->pads().size(), 6);

    Song song;
    song.url = flatFile("Artist - Dropped Song.wav", 4.0);
    song.title = QStringLiteral("Dropped Song");
    song.artist = QStringLiteral("Artist");
    song.durationSeconds = 4.0;
    song.silenceTrimStart = 0.5;
    song.silenceTrimEnd = 3.0;
    app->libraryManager().setSongs({song});
    processEvents();
    const std::unique_ptr<QMimeData> data = view.libraryView()->pane().makeSongDragMimeData(song);
    dragOnto(wall->pads().at(2), data.get(), true);

    const HotspotSlot& pad = app->hotspotManager().padSlots().at(2);
    EXPECT_EQ(pad.url, song.url);
    EXPECT_EQ(pad.title, "Dropped Song");
    EXPECT_EQ(pad.itemArtist, "Artist");
    EXPECT_EQ(pad.trimStart, 0.5);
    // The song gives its trim end as a position, the pad as an amount cut off the end: 4.0 s long
    // with the end at 3.0 leaves 1.0.
    EXPECT_EQ(pad.trimEnd, 1.0);
    EXPECT_EQ(app->hotspotManager().padSlots().at(1).url, std::nullopt) << "only the pad dropped on";

    // The screen as the operator sees it: one pad sounding at 40 %, one under a drag.
    HotspotManager& manager = app->hotspotManager();
    // A copy of the slot, changed and handed back through updateSlot. It keeps the slot's id, by
    // which the progress is asked for below.
    HotspotSlot bed = manager.padSlots().at(0);
    bed.url = flatFile("bed.wav", 2.0);
    bed.itemTitle = QStringLiteral("Morning Show Bed With A Title Long Enough To Wrap");
    bed.title = QStringLiteral("Morning Bed");
    manager.updateSlot(bed);
    clock.advance(0);
    processEvents();
    manager.play(manager.padSlots().at(0));
    clock.advance(0.8);
    processEvents();
    // 0.8 s into a 2.0 s file is 0.4; the tolerance of 0.03 amounts to 0.06 s of play.
    EXPECT_NEAR(manager.progressOf(bed.id), 0.4, 0.03);
    QMimeData words;
    words.setText(QStringLiteral("a drag"));
    dragOnto(wall->pads().at(4), &words, false);
    processEvents();
    saveScreenshot(view, QStringLiteral("main-window-hotspots"));
    saveScreenshot(*view.libraryColumn(), QStringLiteral("library-column-hotspots"));
}

TEST_F(ContentViewHotspotsTest, TheLibraryPaneTakesTheHeightWhileHotspotsAreOff)
{
    auto app = makeApp();
    ContentView view(*app);
    view.resize(1400, 860);
    view.show();
    processEvents();
    // Measured before the hotspots are switched off, in the same view at the same size, so that a
    // later gain in height can come from the wall's going alone.
    const int withWall = view.libraryView()->height();
    app->hotspotManager().setIsEnabled(false);
    processEvents();
    EXPECT_FALSE(view.hotspotsView()->isVisible());
    EXPECT_GT(view.libraryView()->height(), withWall);
}

} // namespace
} // namespace kestovane::test
