// The hotspot wall as the operator sees it, driven by the real manager on the offline output.

#include "../HotspotRig.h"
#include "PixelChecks.h"
#include "Screenshot.h"

#include "platform/audio/MediaPlayer.h"
#include "platform/views/NamedColor.h"
#include "studio/views/HotspotPad.h"
#include "studio/views/HotspotPadLook.h"
#include "studio/views/HotspotsView.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace kestovane::test {
namespace {

// Counts paint events for each object it is installed on. Qt drops the filter when the counter is
// destroyed, so it may go before the pads do.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++counts[watched];
        }
        // False lets the event go on to the pad, which still paints as usual.
        return false;
    }
    QHash<QObject*, int> counts;
};

class HotspotsViewTest : public HotspotRig {
protected:
    // Only the width is chosen here, as the wall works out its own height. At 600 it has four
    // columns, which the row checks below rely on.
    HotspotsViewTest()
    {
        makeManager();
        view = std::make_unique<HotspotsView>(*manager);
        view->resize(600, view->height());
    }

    // Indexes count from 0 and the default titles from 1: padAt(8) is "Hotspot 9".
    HotspotPad* padAt(int index) { return view->pads().at(index); }
    void show()
    {
        view->show();
        processEvents();
    }
    // The colour of the pad's pixel at the fractions of its width and height, as drawn.
    QColor pixelOf(int index, double x, double y)
    {
        // grab() paints the pad on the spot, so a change can be checked without handling events
        // first.
        const QImage image = padAt(index)->grab().toImage();
        return image.pixelColor(int(x * image.width() / image.devicePixelRatio()), int(y * image.height() / image.devicePixelRatio()));
    }
    // The colour a tile should have on screen: the pad's colour at this opacity, laid over the
    // app's background.
    QColor fill(const QColor& color, double opacity) { return composited(withAlpha(color, opacity), namedColor(NamedColor::appBackground)); }
    static QColor withAlpha(QColor color, double opacity)
    {
        color.setAlphaF(float(opacity));
        return color;
    }

    // The wall works on *manager and so has to be destroyed before it. As a member of the derived
    // class it goes before anything the rig holds.
    std::unique_ptr<HotspotsView> view;
};

TEST_F(HotspotsViewTest, ThePadsFillAsManyColumnsAsFit)
{
    struct Case {
        int width;
        int columns;
        double padWidth;
    };
    // The columns share the width less 12 at each side and 10 between pads. At 600 that is (576 -
    // 30) / 4 = 136.5. At 1000 six columns give 154.33, while seven would give 130.86, which is
    // too narrow.
    for (const Case& c : {Case{300, 2, 133}, Case{600, 4, 136.5}, Case{1000, 6, 154.33}, Case{1400, 9, 144}}) {
        SCOPED_TRACE(c.width);
        view->resize(c.width, view->height());
        const HotspotGridMetrics grid = view->metrics();
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_NEAR(grid.padWidth, c.padWidth, 0.01);
        EXPECT_NEAR(padAt(0)->width(), c.padWidth, 1.0);
        EXPECT_EQ(padAt(0)->x(), 12);
        // QRect::right() is the last column inside the pad, one less than x + width, hence the
        // extra 1.
        EXPECT_EQ(padAt(1)->x() - padAt(0)->geometry().right() - 1, 10) << "10 px apart";
    }

    view->resize(600, view->height());
    // With four columns the pad at index 4 is the first of the second row.
    EXPECT_EQ(padAt(4)->y(), padAt(0)->y() + 96 + 10) << "six pads make two rows";
    EXPECT_EQ(padAt(0)->y(), 1) << "right under the divider";
    // One for the divider, two rows of 96 with 10 between them, and 12 below.
    EXPECT_EQ(view->height(), 1 + 2 * 96 + 10 + 12);

    // Of the 280, 256 remain between the margins. Two columns would be 123 wide each, so there is
    // one, held at 190 and moved in by half of the spare 66.
    view->resize(280, view->height());
    EXPECT_EQ(view->metrics().columns, 1);
    EXPECT_EQ(padAt(0)->width(), 190) << "pads stop growing at 190";
    EXPECT_EQ(padAt(0)->x(), 12 + (256 - 190) / 2) << "and the row is centred";
}

TEST_F(HotspotsViewTest, PadHeightFollowsThePadScaleAndAddedPadsAppearAtOnce)
{
    // Heights are 96 times the scale. 1.0 comes last on purpose: the checks after the loop count
    // on rows of 96.
    for (const auto& [scale, height] : {std::pair{1.5, 144}, std::pair{0.5, 48}, std::pair{1.0, 96}}) {
        manager->setPadScale(scale);
        EXPECT_EQ(padAt(0)->height(), height) << scale;
    }
    // Nine pads in four columns need a third row. No events are handled before the checks, so the
    // new pads have to be placed within the call.
    manager->setSlotCount(9);
    ASSERT_EQ(view->pads().size(), 9);
    EXPECT_EQ(padAt(8)->slot().title, "Hotspot 9");
    EXPECT_EQ(padAt(8)->y(), 1 + 2 * (96 + 10)) << "laid out in a third row at once";
    EXPECT_EQ(view->height(), 1 + 3 * 96 + 2 * 10 + 12);
}

TEST_F(HotspotsViewTest, APadShowsWhetherItIsEmptyLoadedOrPlaying)
{
    show();
    const HotspotSlot loaded = loadPad(1, flatFile("flat.wav", 1.0), [](HotspotSlot& s) { s.itemTitle = "Station Jingle"; });
    const HotspotSlot sounding = loadPad(2, flatFile("long.wav", 1.0), [](HotspotSlot& s) { s.itemTitle = "Laugh"; });
    // The file lasts 1 s, so after 0.4 s the bar covers 40 % of the pad.
    manager->play(sounding);
    advance(0.4);
    // An assertion that ends the test, because the pixel positions below are chosen around a bar
    // of this width.
    ASSERT_NEAR(padAt(2)->progress(), 0.4, 0.01);
    saveScreenshot(*view, QStringLiteral("hotspots-wall-states"));

    struct Case {
        const char* name;
        int index;
        double fillOpacity;
        QString symbol;
        QString itemLine;
        NamedColor itemColor;
    };
    const Case cases[] = {
        {"empty", 0, 0.13, "bolt.fill", "Drop audio here", NamedColor::secondaryLabel},
        {"loaded", 1, 0.13, "bolt.fill", "Station Jingle", NamedColor::primaryLabel},
        {"playing", 2, 0.26, "speaker.wave.2.fill", "Laugh", NamedColor::primaryLabel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from what the pad itself holds, so a pad that missed an update of its slot or its
        // playing state fails here.
        const HotspotPadLook look = HotspotPadLook::of(padAt(c.index)->slot(), padAt(c.index)->isPlaying());
        EXPECT_EQ(look.symbol, c.symbol);
        // The symbol takes the pad's own colour while it sounds and a muted one otherwise.
        EXPECT_EQ(look.symbolColor, c.index == 2 ? look.color : namedColor(NamedColor::secondaryLabel));
        EXPECT_EQ(look.itemLine, c.itemLine);
        EXPECT_EQ(look.itemColor, namedColor(c.itemColor));
        // Near the top, beyond the bar's 40 %: the tile's own fill.
        EXPECT_TRUE(closeColours(pixelOf(c.index, 0.7, 0.06), fill(look.color, c.fillOpacity), 3))
            << pixelOf(c.index, 0.7, 0.06).name().toStdString();
    }
    const QColor pad3 = HotspotPadLook::of(padAt(2)->slot(), true).color;
    // The bar is drawn over the tile, so two layers are worked out in turn: the playing fill of
    // 0.26 on the background, then the bar's 0.32 on top.
    const QColor bar = composited(withAlpha(pad3, 0.32), fill(pad3, 0.26));
    EXPECT_TRUE(closeColours(pixelOf(2, 0.2, 0.06), bar, 3)) << "the bar covers the first 40 %";
    // 0.38 and 0.42 lie close on either side of the bar's edge at 0.4, which pins its width to
    // within 2 % of the pad.
    EXPECT_TRUE(closeColours(pixelOf(2, 0.38, 0.06), bar, 3));
    EXPECT_TRUE(closeColours(pixelOf(2, 0.42, 0.06), fill(pad3, 0.26), 3)) << "and no more";

    manager->stop(sounding.id);
    // No time passes between the stop and the grab: the pad has to drop the bar and go back to the
    // fainter fill during the call.
    EXPECT_TRUE(closeColours(pixelOf(2, 0.2, 0.06), fill(pad3, 0.13), 3)) << "the bar goes at once on stop";
}

TEST_F(HotspotsViewTest, TitlesVolumesAndColoursReadAsTheOperatorExpects)
{
    // An empty title falls back to "Hotspot" without a number, and a colour that cannot be read
    // falls back to the accent colour.
    HotspotSlot slot = HotspotSlot::makeDefault(1);
    slot.title.clear();
    slot.colorHex = "not a colour";
    const HotspotPadLook look = HotspotPadLook::of(slot, false);
    EXPECT_EQ(look.title, "Hotspot");
    EXPECT_EQ(look.accessibleName, "Hotspot");
    EXPECT_EQ(look.color, namedColor(NamedColor::accent));
    EXPECT_EQ(look.accessibleDescription, "Empty. Drop a song or imaging item here. Press to restart playback.");

    const double inf = std::numeric_limits<double>::infinity();
    // Fractions are cut and not rounded: 87.9 reads 87%. Values that are no usable number still
    // need a text: NaN and plus infinity read 100%, not the 125% ceiling, and minus infinity reads
    // 0%.
    for (const auto& [volume, text] : {std::pair{87.9, "87%"}, std::pair{100.0, "100%"}, std::pair{125.0, "125%"},
             std::pair{std::nan(""), "100%"}, std::pair{inf, "100%"}, std::pair{-inf, "0%"}}) {
        EXPECT_EQ(HotspotPadLook::percentText(volume), QString::fromLatin1(text)) << volume;
    }

    // The lambda runs at once and hands updateSlot an edited copy of the first record, keeping its
    // id so that the same pad is changed.
    manager->updateSlot([&] {
        HotspotSlot changed = manager->padSlots().at(0);
        changed.title.clear();
        // Has the shape of a colour, but G is no hexadecimal digit.
        changed.colorHex = "#GG0000";
        return changed;
    }());
    EXPECT_EQ(padAt(0)->accessibleName(), "Hotspot");
    EXPECT_TRUE(closeColours(pixelOf(0, 0.7, 0.06), fill(namedColor(NamedColor::accent), 0.13), 3)) << "drawn in the accent colour";
}

TEST_F(HotspotsViewTest, AClickPlaysAPadWithAudioAndRestartsASoundingOne)
{
    show();
    QTest::mouseClick(padAt(0), Qt::LeftButton);
    EXPECT_TRUE(manager->playingSlotIDs().isEmpty()) << "an empty pad does nothing";

    // The start trim of 0.5 s lets the restart be told apart from a jump to the start of the file.
    const HotspotSlot slot = loadPad(0, flatFile("flat.wav", 3.0), [](HotspotSlot& s) { s.trimStart = 0.5; });
    QTest::mouseClick(padAt(0), Qt::LeftButton);
    EXPECT_TRUE(manager->isPlaying(slot.id));
    advance(1.0);
    EXPECT_GT(manager->progressOf(slot.id), 0.3);

    QTest::mouseClick(padAt(0), Qt::LeftButton);
    EXPECT_TRUE(manager->isPlaying(slot.id));
    // Read before time moves on, so a restarted pad stands at exactly 0.
    EXPECT_EQ(manager->progressOf(slot.id), 0.0);
    advance(0.1);
    // currentTime counts from the start of the file, so 0.1 s after the restart it reads 0.5 +
    // 0.1.
    EXPECT_NEAR(manager->playerOf(slot.id)->currentTime(), 0.6, 0.02) << "from its start point again";
}

TEST_F(HotspotsViewTest, TheMenuOffersThreeItemsThatFollowTheRecord)
{
    const auto texts = [](QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions()) {
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
            list << action->text();
        }
        return list;
    };
    // Made without a parent, so the test owns the menu and has to delete it.
    std::unique_ptr<QMenu> emptyMenu(padAt(0)->makeContextMenu(nullptr));
    EXPECT_EQ(texts(emptyMenu.get()), QStringList({"Fade Out", "Edit Audio", "Clear Audio"})) << "also on an empty pad";

    HotspotSlot slot = loadPad(0, flatFile("flat.wav", 3.0));
    manager->play(slot);
    // The first item follows the record's secondary action: "Fade Out" by default, "Stop" after
    // this change. The menu is made after updateSlot, so it is built from the new record.
    slot.secondaryAction = HotspotSlot::SecondaryAction::stop;
    manager->updateSlot(slot);
    std::unique_ptr<QMenu> menu(padAt(0)->makeContextMenu(nullptr));
    ASSERT_EQ(texts(menu.get()), QStringList({"Stop", "Edit Audio", "Clear Audio"}));
    menu->actions().at(0)->trigger();
    EXPECT_FALSE(manager->isPlaying(slot.id)) << "Stop stops at once";

    QSignalSpy edits(view.get(), &HotspotsView::editRequested);
    menu->actions().at(1)->trigger();
    ASSERT_EQ(edits.size(), 1);
    // The signal has to carry the record as the manager holds it now, with the changed action, and
    // not the one first loaded.
    EXPECT_EQ(edits.at(0).at(0).value<HotspotSlot>(), manager->padSlots().at(0));

    menu->actions().at(2)->trigger();
    EXPECT_FALSE(manager->padSlots().at(0).hasAudio());
}

TEST_F(HotspotsViewTest, APadTakesTextDropsAndRefusesOthers)
{
    show();
    HotspotPad* pad = padAt(3);
    const HotspotSlot before = pad->slot();
    const QPoint centre = pad->rect().center();

    QMimeData text;
    text.setText(QStringLiteral("just some words"));
    // The drag is played out by sending the events straight to the pad. They keep only a pointer
    // to the mime data, which therefore has to outlive them.
    QDragEnterEvent enter(centre, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pad, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(pad->isDropTarget()) << "highlighted while it hovers";
    saveScreenshot(*view, QStringLiteral("hotspots-wall-drop-target"));
    // Hovering text is accepted whatever it says, and its content is examined on the drop. Plain
    // words are then taken without changing the record, and the highlight has to go all the same.
    QDropEvent drop(centre, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pad, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(pad->isDropTarget());
    EXPECT_EQ(manager->padSlots().at(3), before) << "text that is no payload changes nothing";

    QMimeData image;
    // Carries an image type and no text, so the pad refuses it on entering and does not light up.
    image.setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
    QDragEnterEvent refused(centre, Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pad, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(pad->isDropTarget());

    const QUrl song = flatFile("song.wav", 2.0);
    PlayoutDragPayload payload = songPayload(song, "Dropped Song");
    // Silence found at the start of the song becomes the pad's start trim.
    payload.silenceTrimStart = 0.25;
    const std::unique_ptr<QMimeData> data = makeDragMimeData(payload.toJson());
    QDragEnterEvent payloadEnter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pad, &payloadEnter);
    QDropEvent payloadDrop(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pad, &payloadDrop);
    EXPECT_EQ(manager->padSlots().at(3).url, song);
    EXPECT_EQ(manager->padSlots().at(3).title, "Dropped Song");
    EXPECT_EQ(manager->padSlots().at(3).trimStart, 0.25);
    EXPECT_EQ(pad->slot(), manager->padSlots().at(3)) << "the pad shows the new record";
}

TEST_F(HotspotsViewTest, TheWallHidesWhileHotspotsAreDisabled)
{
    show();
    manager->setIsEnabled(false);
    EXPECT_FALSE(view->isVisible());
    manager->setIsEnabled(true);
    EXPECT_TRUE(view->isVisible());

    HotspotManager::Options options;
    options.defaults = defaults.get();
    options.makeOutput = [this](AudioGraph& graph) { return std::make_unique<OfflineAudioOutput>(graph, clock); };
    // Has to come before the second manager is made: both use the same defaults, from which the
    // new one learns that hotspots are off.
    manager->setIsEnabled(false);
    HotspotManager disabled(options);
    HotspotsView hidden(disabled);
    // isHidden and not isVisible, since a wall that was never shown is invisible in either case.
    EXPECT_TRUE(hidden.isHidden()) << "hidden from the start";
}

TEST_F(HotspotsViewTest, OnlyTheSoundingPadRepaintsAtTheTick)
{
    const HotspotSlot slot = loadPad(1, flatFile("flat.wav", 3.0));
    show();
    manager->play(slot);
    advance(0.1);
    // Handles the paints still due from showing the wall before the counter is installed, so they
    // are not taken for repaints at the tick.
    processEvents();
    PaintCounter counter;
    for (HotspotPad* pad : view->pads()) {
        pad->installEventFilter(&counter);
    }
    for (int tick = 0; tick < 4; ++tick) {
        advance(HotspotManager::kProgressInterval);
        // Qt merges pending updates of a widget into one paint, so events are handled after each
        // tick to have them counted apart.
        processEvents();
    }
    // Four ticks, with one allowed to fall outside the counted span.
    EXPECT_GE(counter.counts.value(padAt(1)), 3);
    for (int i : {0, 2, 3, 4, 5}) {
        // value() gives 0 for a pad that has no entry, which is what a pad that was never painted
        // has.
        EXPECT_EQ(counter.counts.value(padAt(i)), 0) << "pad " << i + 1;
    }
}

} // namespace
} // namespace kestovane::test

namespace kestovane::test {
namespace {

// A list stored longer than the wall holds (300 pads with audio) is loaded whole and kept, but
// only the pads the wall shows get a view and a player, until setSlotCount trims the list.
TEST_F(HotspotsViewTest, AStoredListLongerThanTheWallKeepsItsPadsButShowsAndLoadsOnlyTheWall)
{
    const QUrl clip = flatFile("flat.wav", 1.0);
    QList<HotspotSlot> stored = HotspotManager::makeDefaultSlots(300);
    for (HotspotSlot& slot : stored) {
        slot.url = clip;
    }
    // Stored through the first manager, so that the one made below finds the 300 pads when it
    // loads.
    manager->setPadSlots(stored);
    // The wall goes first because it works on the manager that is destroyed next.
    view.reset();
    manager.reset();
    makeManager();
    view = std::make_unique<HotspotsView>(*manager);

    ASSERT_EQ(manager->padSlots().size(), 300) << "every stored record is loaded";
    EXPECT_EQ(view->pads().size(), HotspotManager::kMaximumSlotCount);
    // Index 11 is the last pad on a wall of twelve and has a player; index 12 is the first beyond
    // it and has none.
    EXPECT_EQ(view->pads().last()->slot().id, stored.at(11).id);
    EXPECT_NE(manager->playerOf(stored.at(11).id), nullptr);
    EXPECT_EQ(manager->playerOf(stored.at(12).id), nullptr);
    EXPECT_EQ(manager->playerOf(stored.at(299).id), nullptr);

    manager->updateSlot(stored.at(200)); // an edit of a pad off the wall saves the whole list
    EXPECT_EQ(manager->loadSlots().size(), 300);

    // Refused because pads with audio would be lost. The stored list has to stay whole, including
    // the part the wall does not show.
    EXPECT_FALSE(manager->setSlotCount(8)) << "pads with audio go only with the operator's yes";
    EXPECT_EQ(manager->loadSlots().size(), 300);
    // With consent the list is cut to eight both in storage and on the wall.
    EXPECT_TRUE(manager->setSlotCount(8, HotspotManager::PadsWithAudio::remove));
    EXPECT_EQ(manager->loadSlots().size(), 8);
    EXPECT_EQ(view->pads().size(), 8);
}

} // namespace
} // namespace kestovane::test
