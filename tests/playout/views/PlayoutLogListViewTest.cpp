// The log list on screen: what a click does, the row clock, and how a mixed log looks.

#include "../PlaybackFixture.h"
#include "PixelChecks.h"
#include "Screenshot.h"
#include "TestFiles.h"

#include "platform/views/NamedColor.h"
#include "playout/views/PlayoutArtworkCache.h"
#include "playout/views/PlayoutLogDelegate.h"
#include "playout/views/PlayoutLogListView.h"
#include "playout/views/PlayoutLogSelection.h"

#include <QTest>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// The list is driven with real mouse events on its viewport, and the tests read the outcome from
// the engine, the selection and the posted activations. Positions come from the list's own entry
// rectangles and the delegate's hit test, so a click lands where the list says an item is.
// Selection and window are declared before the list, which is built on both.
class PlayoutLogListViewTest : public PlaybackFixture {
protected:
    PlayoutLogListViewTest()
    {
        list.resize(560, 520);
        // The list asks for the modifiers through this function, so a test sets the member instead
        // of holding keys. The mouse events themselves are sent without modifiers.
        list.setModifierSource([this] { return modifiers; });
        NotificationCenter::defaultCenter().observe(NotificationName::playoutLogDidBecomeActive, &receiver,
            [this](const Notification& note) { activations.append(note.object()); });
    }

    // The row is looked up at the time of the call, so after an edit the same number can give
    // another item.
    QUuid id(int row) const { return engine.items().at(row).id; }
    // The offset hits the body of the row. The activation counts depend on it missing the buttons
    // and the segue chip.
    QPoint rowPoint(int row) const { return list.entryRect(id(row)).topLeft() + QPoint(200, 20); }
    // A scroll area receives its mouse events on the viewport, and the points are in viewport
    // coordinates.
    void click(const QPoint& point) { QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, point); }
    // Where in the entry the stop-point flag of the row sits: the first button from the right
    // that the delegate reports as the stop toggle.
    std::optional<QPoint> buttonPoint(int row, PlayoutRowPresentation::Button button) const
    {
        const QRect entry = list.entryRect(id(row));
        for (int x = entry.right(); x > entry.left(); x -= 2) {
            // Half of rowHeight is used and not the middle of the entry, because an entry with a
            // segue row is taller and its middle lies lower than the buttons.
            const QPoint point(x, entry.top() + PlayoutLogDelegate::rowHeight / 2);
            const auto hit = list.delegate().hitTest(row, entry, point);
            if (hit && hit->kind == PlayoutLogDelegate::Hit::Kind::button && hit->button == button) {
                return point;
            }
        }
        return std::nullopt;
    }

    PlayoutLogSelection selection{engine};
    QWidget window;
    PlayoutLogListView list{engine, selection, &window};
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QList<QObject*> activations;
};

// The clicks build on each other: row 1 alone, Shift to row 3 gives 1 to 3, and Ctrl on row 0 adds
// it and makes it the single selected item. The last two clicks hit the same row without
// modifiers, so the fifth changes nothing and must still post.
TEST_F(PlayoutLogListViewTest, EveryClickPostsTheActivationAndSelectsWithTheModifiersHeldAtThatMoment)
{
    engine.appendItems(numberedSongs(5));
    window.show();
    click(rowPoint(1));
    modifiers = Qt::ShiftModifier;
    click(rowPoint(3));
    EXPECT_EQ(selection.selectedItemIDs(), QSet<QUuid>({id(1), id(2), id(3)}));
    modifiers = Qt::ControlModifier;
    click(rowPoint(0));
    EXPECT_EQ(selection.selectedItemIDs(), QSet<QUuid>({id(0), id(1), id(2), id(3)}));
    EXPECT_EQ(selection.selectedItemID(), id(0));
    modifiers = Qt::NoModifier;
    click(rowPoint(0));
    click(rowPoint(0));
    EXPECT_EQ(activations, QList<QObject*>(5, &window)) << "also when the selection does not change";
}

// The toggles sit on the middle row, so an action on the wrong neighbour would show. The last
// check also covers the button clicks: none of them may select anything.
TEST_F(PlayoutLogListViewTest, RowTogglesActOnTheRowClickedAndTheSegueChipReactsToNothingYet)
{
    PlayoutItem voiceTrack = songRow("voice");
    voiceTrack.isVoiceTrack = true;
    engine.appendItems({songRow("a"), voiceTrack, songRow("c")});
    window.show();

    const auto flag = buttonPoint(1, PlayoutRowPresentation::Button::stopAfter);
    ASSERT_TRUE(flag);
    click(*flag);
    EXPECT_TRUE(engine.items().at(1).stopAfter);
    EXPECT_FALSE(engine.items().at(0).stopAfter);
    const auto ducking = buttonPoint(1, PlayoutRowPresentation::Button::voiceTrackDucking);
    ASSERT_TRUE(ducking);
    click(*ducking);
    EXPECT_TRUE(engine.items().at(1).voiceTrackDuckingEnabled);
    EXPECT_FALSE(buttonPoint(0, PlayoutRowPresentation::Button::voiceTrackDucking)) << "songs have no ducking toggle";
    EXPECT_TRUE(activations.isEmpty()) << "a button is no row click";

    const QRect entry = list.entryRect(id(0));
    // The segue row lies directly below the row itself, so its middle is one full row height plus
    // half a segue row down. Row 0 has one because it is neither the last item nor an overlay.
    const QPoint chip(entry.left() + 60, entry.top() + PlayoutLogDelegate::rowHeight + PlayoutLogDelegate::segueRowHeight / 2);
    const auto hit = list.delegate().hitTest(0, entry, chip);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, PlayoutLogDelegate::Hit::Kind::segueChip);
    EXPECT_EQ(hit->help, QStringLiteral("Edit segue"));
    click(chip);
    EXPECT_TRUE(activations.isEmpty());
    EXPECT_EQ(selection.selectedItemIDs(), QSet<QUuid>());
}

// The fixture's clock is moved by hand, so no real time is waited for. The value advances in
// steps: 2.5 seconds show as 2000 milliseconds, and the 3 seconds spent hidden add nothing.
TEST_F(PlayoutLogListViewTest, TheRowClockRunsOnlyWhileTheListIsShown)
{
    engine.appendItems(numberedSongs(2));
    EXPECT_FALSE(list.isRowClockRunning());
    window.show();
    EXPECT_TRUE(list.isRowClockRunning());
    const QDateTime shown = list.rowClockNow();
    clock.advance(2.5);
    EXPECT_EQ(shown.msecsTo(list.rowClockNow()), 2000);
    window.hide();
    EXPECT_FALSE(list.isRowClockRunning());
    clock.advance(3);
    EXPECT_EQ(shown.msecsTo(list.rowClockNow()), 2000) << "it keeps its last value while hidden";
}

TEST_F(PlayoutLogListViewTest, AMixedLogOnScreen)
{
    // Played rows have to stay, because the row numbers below count the finished song as row 0.
    setRemovePlayed(false);
    PlayoutItem played = song("Opening Theme", 0.1f, 1);
    played.artist = QStringLiteral("Station Band");
    PlayoutItem onAir = song("Midnight City Lights (Extended Radio Edit)", 0.1f, 20);
    onAir.artist = QStringLiteral("The Night Drivers");
    // One flat colour lets a single pixel prove that the picture was drawn, whatever the scaling.
    onAir.albumArt = pngImage(Qt::darkCyan, QSize(300, 300));
    PlayoutItem sweeper = imagingRow("Station Sweeper");
    sweeper.url = QUrl::fromLocalFile(constantFile("sweeper.wav", 0.1f, 3));
    sweeper.duration = QStringLiteral("0:03");
    sweeper.segueToNext.mode = SegueSettings::Mode::overlay;
    sweeper.segueToNext.overlayStartSeconds = 3.5;
    PlayoutItem carrier = song("Carrier Song", 0.1f, 20);
    carrier.artist = QStringLiteral("Overlay Artist");
    carrier.segueToNext.overlapSeconds = 2.5;
    PlayoutItem voiceTrack = song("Evening Link", 0.1f, 5);
    voiceTrack.isVoiceTrack = true;
    voiceTrack.voiceTrackDuckingEnabled = true;
    engine.appendItems({played, onAir, sweeper, carrier, voiceTrack, song("Last Song", 0.1f, 3)});
    engine.setStopAfter(true, 4);
    window.show();
    engine.play();
    // The first song lasts one second, so after 1.3 seconds it has been played and row 1 is on
    // air.
    renderFor(1.3);
    ASSERT_EQ(engine.currentIndex(), 1);
    // The pixels checked belong to rows 0 to 2, which have to be inside the picture.
    list.scrollToTop();
    list.grab(); // the first paint asks for the artwork
    // The picture below is a second paint; without the wait it could be taken before the artwork
    // is there.
    list.artwork().waitForLoads();

    const QImage shot = saveScreenshot(list, QStringLiteral("playout-log-list"));
    const QColor background = namedColor(NamedColor::appBackground);
    // The card starts 3 pixels below the top of its entry, as the outline checks further down
    // show. The sample is 4 pixels deeper, past the outline and in the plain card colour.
    const auto cardPixel = [&](int row) {
        const QRect entry = list.entryRect(id(row));
        return shot.pixelColor(entry.left() + 8 + 6, entry.top() + 3 + 4);
    };
    // The card colours are translucent, so the expected value is the colour laid over the
    // application background and not the named colour itself.
    EXPECT_TRUE(closeColours(cardPixel(1), composited(namedColor(NamedColor::accent, 0.24), background)))
        << "on air and selected: " << cardPixel(1).name().toStdString();
    EXPECT_TRUE(closeColours(cardPixel(0), composited(namedColor(NamedColor::white, 0.025), background)))
        << "played: " << cardPixel(0).name().toStdString();
    EXPECT_TRUE(closeColours(cardPixel(2), composited(namedColor(NamedColor::pink, 0.08), background)))
        << "queued overlay: " << cardPixel(2).name().toStdString();
    const QRect onAirEntry = list.entryRect(id(1));
    const int middle = onAirEntry.center().x();
    const QColor selectedCard = composited(namedColor(NamedColor::accent, 0.24), background);
    // The outline is translucent too and lies on the card, so it is blended over the card's
    // colour, which is already a blend.
    EXPECT_TRUE(closeColours(shot.pixelColor(middle, onAirEntry.top() + 3), composited(namedColor(NamedColor::accent, 0.48), selectedCard)))
        << "a one-pixel outline on the card's edge: " << shot.pixelColor(middle, onAirEntry.top() + 3).name().toStdString();
    EXPECT_TRUE(closeColours(shot.pixelColor(middle, onAirEntry.top() + 4), selectedCard)) << "and only one pixel wide";
    EXPECT_TRUE(closeColours(shot.pixelColor(middle, onAirEntry.top() + 2), background)) << "and not outside the card";
    // The sum is 114 pixels from the left edge of the entry.
    EXPECT_TRUE(closeColours(shot.pixelColor(onAirEntry.left() + 8 + 10 + 64 + 10 + 22, onAirEntry.top() + 33),
        QColor(Qt::darkCyan))) << "the artwork fills its tile";
    const QRect between = list.entryRect(id(0));
    // Two pixels from the left edge is still beside the card, so the bare list shows there.
    EXPECT_TRUE(closeColours(shot.pixelColor(between.left() + 2, between.top() + 30), background))
        << "the list lies on the application background";
}

} // namespace
