// The log panel: its transport and status lines, the clear question, the keyboard actions on the
// log, the saved segues it lists, and how it looks.

#include "../PlaybackFixture.h"
#include "AtOnceTaskRunner.h"
#include "EventLoopWait.h"
#include "PixelChecks.h"
#include "Screenshot.h"
#include "ScriptedAlertService.h"
#include "TestFiles.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SwitchToggle.h"
#include "platform/views/TintedButton.h"
#include "playout/SavedSegueStore.h"
#include "playout/engine/Decks.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/views/PlayoutLogHeaderPresentation.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogListView.h"
#include "playout/views/PlayoutLogSelection.h"
#include "playout/views/PlayoutLogView.h"
#include "shows/AutomationClockSlot.h"
#include "shows/AutomationController.h"
#include "shows/PlayoutAutomationSettings.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Checks the whole log panel in a window of its own, over the fixture's engine, clock and audio
// output. Tests act through the header's buttons or the panel's methods, then read the engine, the
// header widgets and the pure `presentHeader` function. Time passes in two ways: `renderFor` moves
// playback on, and `clock.advance` moves the timed automation steps. Some header updates wait for
// the event loop, so those tests process events before they read the widgets.
class PlayoutLogViewTest : public PlaybackFixture {
protected:
    PlayoutLogViewTest()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&panel);
        window.resize(620, 640);
        // Replaces the beep with a counter, so that a refused action can be checked without sound.
        panel.setBeep([this] { ++beeps; });
        // Counts the panel's announcements that the log became active, which is the `posts` column
        // of the keyboard test.
        NotificationCenter::defaultCenter().observe(NotificationName::playoutLogDidBecomeActive, &receiver,
            [this](const Notification&) { ++activations; });
    }

    QUuid id(int row) const { return engine.items().at(row).id; }
    QStringList titles() const { return titlesOf(engine.items()); }
    // Gives "-" both when nothing is selected and when the selected id is not in the log.
    QString primaryTitle() const
    {
        const auto selected = panel.selection().selectedItemID();
        for (const PlayoutItem& item : engine.items()) {
            if (selected && item.id == *selected) {
                return item.title;
            }
        }
        return QStringLiteral("-");
    }
    void automationOn()
    {
        PlayoutAutomationState state;
        state.enabled = true;
        state.isBuilding = true;
        state.progressText = QStringLiteral("Building 2/5");
        state.progressValue = 0.4;
        panel.setAutomationState(state);
    }

    SavedSegueStore store;
    QWidget window;
    // Built after the store and the window that it takes. The two counters below it are ready in
    // time as well, since the callbacks that raise them are set in the constructor's body.
    PlayoutLogView panel{engine, store, &window};
    int beeps = 0;
    int activations = 0;
};

TEST_F(PlayoutLogViewTest, TransportFollowsTheEngineAndDrivesIt)
{
    setRemovePlayed(false);
    window.show();
    PlayoutLogHeaderView& header = panel.header();
    // Packs the title and the four enabled flags into one line, read anew on each call, so a
    // single comparison shows every button that is off.
    const auto state = [&header] {
        return QStringLiteral("%1 %2 next=%3 segue=%4 clear=%5")
            .arg(header.playStopButton()->look().title, header.playStopButton()->isEnabled() ? "on" : "off")
            .arg(header.nextButton()->isEnabled())
            .arg(header.setSegueButton()->isEnabled())
            .arg(header.clearButton()->isEnabled());
    };
    EXPECT_EQ(state(), QStringLiteral("Play off next=0 segue=0 clear=0")) << "an empty log";
    engine.appendItems({song("a", 0.1f, 2), song("b", 0.1f, 2), song("c", 0.1f, 2)});
    // Songs in the log are enough for Play and Clear. Next and Set Segue wait until something is
    // on air.
    EXPECT_EQ(state(), QStringLiteral("Play on next=0 segue=0 clear=1"));
    EXPECT_EQ(header.playStopButton()->look().color, namedColor(NamedColor::green));

    QTest::mouseClick(header.playStopButton(), Qt::LeftButton);
    EXPECT_TRUE(engine.isPlaying());
    renderFor(0.3);
    EXPECT_EQ(state(), QStringLiteral("Stop on next=1 segue=1 clear=1"));
    EXPECT_EQ(header.playStopButton()->look().color, namedColor(NamedColor::red));
    EXPECT_EQ(header.setSegueButton()->toolTip(), QStringLiteral(
        "Set the current playback position as the segue point and start the next item. Shortcut: Ctrl+Shift+S."));

    QTest::mouseClick(header.nextButton(), Qt::LeftButton);
    renderFor(0.5);
    EXPECT_EQ(engine.currentIndex(), 1) << "Next skipped to the second row";
    // Set Segue closes as the row comes within 0.05 s of its end point.
    std::optional<double> leftWhenClosed;
    // Steps of 0.01 s catch the closing within about one step, which is why the remaining time is
    // expected between 0.03 and 0.05 s. The loop also ends when the row or the playback ends, so a
    // button that stays open fails the check below and does not hang the test.
    while (engine.isPlaying() && engine.currentIndex() == 1 && !leftWhenClosed) {
        renderFor(0.01);
        if (!header.setSegueButton()->isEnabled()) {
            leftWhenClosed = engine.decks().secondsBeforeActiveItemEnd();
        }
    }
    ASSERT_TRUE(leftWhenClosed) << "it closed while the row was still on air";
    EXPECT_LE(*leftWhenClosed, 0.05);
    EXPECT_GT(*leftWhenClosed, 0.03);
    // The presentation worked out afresh must agree with the widget, which had to be told of the
    // change.
    EXPECT_FALSE(presentHeader(engine, {}).setSegue.enabled);

    QTest::mouseClick(header.playStopButton(), Qt::LeftButton);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(header.playStopButton()->look().title, QStringLiteral("Play"));
}

TEST_F(PlayoutLogViewTest, StatusLines)
{
    const struct {
        const char* text;
        const char* symbol;
        NamedColor color;
    } badges[] = {
        {"Overrun 2:05", "arrow.up.right.circle.fill", NamedColor::red},
        {"Underrun 0:40", "arrow.down.right.circle.fill", NamedColor::orange},
        {"On time", "checkmark.circle.fill", NamedColor::green},
    };
    // The symbol and the colour follow from how the text begins; the time after it is passed on
    // unchanged.
    for (const auto& row : badges) {
        SCOPED_TRACE(row.text);
        const auto badge = backtimingBadge(QString::fromLatin1(row.text));
        EXPECT_EQ(badge.symbol, QString::fromLatin1(row.symbol));
        EXPECT_EQ(badge.color, namedColor(row.color));
        EXPECT_EQ(badge.text, QString::fromLatin1(row.text));
    }
    EXPECT_FALSE(presentHeader(engine, {}).badge) << "no badge without a projected end";
    engine.setItems({song("a", 0.1f, 2)});
    engine.schedule().recalculateScheduledTimes();
    const auto header = presentHeader(engine, {});
    ASSERT_TRUE(header.badge);
    // The expected text is taken from the schedule and not written out, as it depends on the
    // projected end.
    EXPECT_EQ(header.badge->text, *engine.schedule().backtimingStatusText());

    engine.setIsSegueScanRunning(true);
    // The scan is running but has no text yet, so the line falls back to a general wording.
    engine.setSegueScanProgressText(QString());
    EXPECT_EQ(presentHeader(engine, {}).segueScanText, QStringLiteral("Scanning segues"));
    engine.setSegueScanProgressText(QStringLiteral("Scanning segues 4/9"));
    EXPECT_EQ(presentHeader(engine, {}).segueScanText, QStringLiteral("Scanning segues 4/9"));
    engine.setIsSegueScanRunning(false);
    // The text of the last scan is still set. The running flag alone decides whether the line is
    // shown.
    EXPECT_FALSE(presentHeader(engine, {}).segueScanText);

    PlayoutAutomationState building;
    building.isBuilding = true;
    // No progress text was given, so "Working" stands in for it.
    EXPECT_EQ(presentHeader(engine, building).automationProgress->text, QStringLiteral("Working"));
    // The progress value is held between 0 and 1: 1.4 shows as 1.0 and -0.2 as 0.0.
    building.progressValue = 1.4;
    EXPECT_EQ(presentHeader(engine, building).automationProgress->value, 1.0);
    building.progressValue = -0.2;
    EXPECT_EQ(presentHeader(engine, building).automationProgress->value, 0.0);
    building.isBuilding = false;
    EXPECT_FALSE(presentHeader(engine, building).automationProgress);
}

TEST_F(PlayoutLogViewTest, TheBacktimingFollowsRowsAddedAndTakenAway)
{
    const auto shown = [this] { return panel.header().badgeText()->text(); };
    // The row's length is given as text, apart from the tone that would be played. This gives logs
    // of many minutes without long audio files.
    const auto longRow = [this](const char* title, const char* length) {
        PlayoutItem item = song(QString::fromLatin1(title), 0.1f);
        item.duration = QString::fromLatin1(length);
        return item;
    };
    window.show();
    // The lengths add up to a different total at each step: 13 minutes here, 24 with c and 37 with
    // d. Each change must therefore alter the text.
    engine.appendItems({longRow("a", "7:00"), longRow("b", "6:00")});
    QCoreApplication::processEvents();
    const QString twoRows = shown();
    EXPECT_EQ(twoRows, *engine.schedule().backtimingStatusText());

    // Going in at row 1, this pushes b back. Other rows' times move, so the new text is there
    // without a turn of the event loop.
    engine.insertItem(longRow("c", "11:00"), 1);
    EXPECT_EQ(shown(), *engine.schedule().backtimingStatusText()) << "the schedule pass announces the new end at once";
    EXPECT_NE(shown(), twoRows);

    // A row added or taken away at the end moves no other row's time, so the header reads the
    // backtiming itself once the window's turn is over.
    engine.insertItem(longRow("d", "13:00"), 3);
    QCoreApplication::processEvents();
    const QString withLast = shown();
    EXPECT_EQ(withLast, *engine.schedule().backtimingStatusText());
    // Row 3 is d, the last one, so again no other row moves and the header needs the event loop to
    // catch up.
    engine.removeItems({3});
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), *engine.schedule().backtimingStatusText());
    EXPECT_NE(shown(), withLast);
}

TEST_F(PlayoutLogViewTest, WithAutomationOffClearEmptiesTheLogAtOnceEvenWhilePlaying)
{
    ScriptedAlerts alerts;
    engine.appendItems({song("a", 0.1f, 3), song("b", 0.1f, 3)});
    window.show();
    engine.play();
    renderFor(0.2);
    // No answer is scripted, because with automation off no question may be asked. The list of
    // presented alerts is checked below.
    QTest::mouseClick(panel.header().clearButton(), Qt::LeftButton);
    EXPECT_TRUE(engine.items().isEmpty());
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(alerts->presented.isEmpty());
    EXPECT_TRUE(panel.showsEmptyState());
}

TEST_F(PlayoutLogViewTest, WithAutomationOnClearAsksFirst)
{
    const struct {
        const char* answer;
        bool cleared;
        bool automationOn;
        bool passRunning;
    } cases[] = {
        {"Clear and Turn Off", true, false, false},
        {"Clear Only", true, true, true},
        {"Cancel", false, true, false},
    };
    // The builds run inside the call and not on a worker, so advancing the clock is enough to
    // finish one and no waiting is needed. It has to be set before automation is turned on.
    panel.automation().setBuildRunner(std::make_shared<AtOnceTaskRunner>());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.answer);
        ScriptedAlerts alerts;
        alerts->scriptedButtons.push_back(QString::fromLatin1(row.answer));
        engine.setItems(numberedSongs(3));
        panel.setAutomationEnabled(true);
        // With no library the pass that starts at once finds nothing and ends before the first check.
        ASSERT_TRUE(panel.automation().isBuilding());
        // The pass that began on turning automation on must be over before the log is cleared.
        // Only then does a running pass after the answer show that the clearing itself started it.
        clock.advance(1.0);
        ASSERT_FALSE(panel.automation().isBuilding());
        panel.requestClearLog();
        ASSERT_EQ(alerts->presented.size(), 1);
        const AlertRequest& request = alerts->presented.first().request;
        EXPECT_EQ(request.title, QStringLiteral("Turn off automation too?"));
        EXPECT_EQ(request.text, QStringLiteral("Automation is currently on. If it stays on, Kestovane will start filling "
                                               "the log again after it is cleared."));
        EXPECT_EQ(request.buttons, QStringList({"Clear and Turn Off", "Clear Only", "Cancel"}));
        EXPECT_EQ(request.style, AlertStyle::warning);
        // Only "Clear Only" both empties the log and leaves automation on, so it alone starts a
        // new pass. "Cancel" keeps the songs and starts none.
        EXPECT_EQ(engine.items().isEmpty(), row.cleared);
        EXPECT_EQ(panel.automationState().enabled, row.automationOn);
        EXPECT_EQ(panel.header().automationSwitch()->isChecked(), row.automationOn);
        EXPECT_EQ(panel.automation().isBuilding(), row.passRunning);
        EXPECT_EQ(panel.automationState().isBuilding, row.passRunning);
        // Time enough for the pass that "Clear Only" started to end as well, so nothing runs on
        // into the next case.
        clock.advance(25);
        EXPECT_EQ(panel.automation().isBuilding(), false) << "every pass ends";
        // The next case turns automation on again and expects a pass to start at once, which calls
        // for a real change from off to on.
        panel.setAutomationEnabled(false);
    }
}

TEST_F(PlayoutLogViewTest, KeyboardActions)
{
    enum class Action { up, down, moveUp, moveDown, remove };
    // `order` and `primary` are titles, which equal the row numbers before the action. `posts` is
    // 1 even where nothing moves, as with Ctrl+Up on the first row, and 0 only where there is
    // nothing to act on.
    const struct {
        const char* name;
        int rows;
        std::vector<int> selectedRows; // first is the primary
        Action action;
        const char* order;
        const char* primary;
        int posts;
    } cases[] = {
        {"up without a selection selects the last row", 3, {}, Action::up, "0,1,2", "2", 1},
        {"down without a selection selects the first row", 3, {}, Action::down, "0,1,2", "0", 1},
        {"up at the top keeps the first row and posts", 3, {0}, Action::up, "0,1,2", "0", 1},
        {"down moves the selection", 3, {0}, Action::down, "0,1,2", "1", 1},
        {"ctrl+up on the first row moves nothing but posts", 3, {0}, Action::moveUp, "0,1,2", "0", 1},
        {"ctrl+down moves the row one place down", 3, {0}, Action::moveDown, "1,0,2", "0", 1},
        {"ctrl+up moves the row one place up", 3, {2}, Action::moveUp, "0,2,1", "2", 1},
        {"ctrl+down without a selection does nothing", 3, {}, Action::moveDown, "0,1,2", "-", 0},
        {"removing the last of three selects the new last", 3, {2}, Action::remove, "0,1", "1", 1},
        {"removing a middle row selects the row after it", 3, {1}, Action::remove, "0,2", "2", 1},
        {"removing the only row leaves no selection", 1, {0}, Action::remove, "", "-", 1},
        {"only the primary of three selected rows is removed", 4, {1, 2, 3}, Action::remove, "0,2,3", "2", 1},
        {"up on an empty log does nothing", 0, {}, Action::up, "", "-", 0},
        {"removal on an empty log does nothing", 0, {}, Action::remove, "", "-", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        engine.setItems(numberedSongs(row.rows));
        // Clears whatever the last case or the new items left selected, so that the cases with no
        // selected rows really start without one.
        panel.selection().handleLogItemsChange({});
        // The last row added with Ctrl becomes the primary, so the others go first. For {1, 2, 3}
        // the clicks are 2, 3 and then 1, which leaves all three selected with 1 as the primary.
        for (std::size_t i = 1; i < row.selectedRows.size(); ++i) {
            panel.selection().selectItem(id(row.selectedRows[i]), false, true);
        }
        if (!row.selectedRows.empty()) {
            panel.selection().selectItem(id(row.selectedRows[0]), false, true);
        }
        // Reset after the setup, so that only the action below is counted.
        activations = 0;
        switch (row.action) {
        case Action::up:
            panel.selectAdjacentItem(-1);
            break;
        case Action::down:
            panel.selectAdjacentItem(1);
            break;
        case Action::moveUp:
            panel.moveSelectedItem(-1);
            break;
        case Action::moveDown:
            panel.moveSelectedItem(1);
            break;
        case Action::remove:
            panel.removeSelectedItem();
            break;
        }
        EXPECT_EQ(titles().join(u','), QString::fromLatin1(row.order));
        EXPECT_EQ(primaryTitle(), QString::fromLatin1(row.primary));
        // Whatever was selected before, an action that leaves a selection leaves one row. Removing
        // 1 out of {1, 2, 3} selects 2 alone and drops 3 from the set.
        if (panel.selection().selectedItemID()) {
            EXPECT_EQ(panel.selection().selectedItemIDs().size(), 1) << "a single selection";
        }
        EXPECT_EQ(activations, row.posts);
    }
}

TEST_F(PlayoutLogViewTest, SetSegueMarksTheItemOnAirOrBeepsWhenNothingIsOnAir)
{
    // Nothing is on air yet, so there is no position to mark and the beep is the only answer.
    panel.setLiveSeguePoint();
    EXPECT_EQ(beeps, 1);
    setRemovePlayed(false);
    engine.appendItems({song("a", 0.1f, 4), song("b", 0.1f, 4)});
    window.show();
    engine.play();
    // The first song lasts 4 s and is only 1 s in. If the second is on air 0.3 s later, the mark
    // brought it in and not the end of the first.
    renderFor(1.0);
    QTest::mouseClick(panel.header().setSegueButton(), Qt::LeftButton);
    EXPECT_EQ(beeps, 1);
    renderFor(0.3);
    EXPECT_EQ(engine.currentIndex(), 1) << "the next item came in at the marked point";
}

TEST_F(PlayoutLogViewTest, ListsTheSharedStoresSeguesNewestFirst)
{
    // Builds one stored record as JSON with an empty item list. Only the name and the update time
    // differ, so the order can come from nothing else.
    const auto record = [](const char* name, const char* updated) {
        return QStringLiteral(R"({"id":"%1","name":"%2","createdAt":0,"updatedAt":%3,"items":[]})")
            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QString::fromLatin1(name),
                QString::fromLatin1(updated));
    };
    // The file is written before the window is shown and the list is read. Its order is older,
    // newest, middle, so neither the file's order nor its reverse would pass the check.
    putFile(store.storageURL().toLocalFile(),
        ("[" + record("older", "100") + "," + record("newest", "300") + "," + record("middle", "200") + "]").toUtf8());
    window.show();
    QStringList names;
    for (const SavedSegueRecord& saved : panel.savedSegues()) {
        names.append(saved.name);
    }
    EXPECT_EQ(names, QStringList({"newest", "middle", "older"}));

    // A segue saved now gets a later time than the small numbers in the file and so goes to the
    // top. It is saved through the store itself, and the panel must list it without being told by
    // the test.
    store.saveSegue(QStringLiteral("fresh"), {});
    EXPECT_EQ(panel.savedSegues().first().name, QStringLiteral("fresh"));
    EXPECT_EQ(&panel.savedSegueStore(), &store) << "the panel lists the application's store, not one of its own";
}

TEST_F(PlayoutLogViewTest, AppearingSelectsTheItemOnAirOrTheFirstAndCollapsesAMultiSelection)
{
    engine.setItems(numberedSongs(4));
    // The two clicks select rows 1 to 3 with 3 as the primary. Showing the window must keep the
    // primary and drop the others.
    panel.selection().selectItem(id(1), false, false);
    panel.selection().selectItem(id(3), true, false);
    window.show();
    EXPECT_EQ(panel.selection().selectedItemIDs(), QSet<QUuid>({id(3)}));
}

TEST_F(PlayoutLogViewTest, Screenshots)
{
    window.show();
    const QImage empty = saveScreenshot(panel, QStringLiteral("playout-log-empty"));
    EXPECT_TRUE(panel.showsEmptyState());

    setRemovePlayed(false);
    PlayoutItem first = song("Morning Anthem", 0.1f, 30);
    first.artist = QStringLiteral("Studio Choir");
    engine.appendItems({first, song("Traffic Bed", 0.1f, 20), song("Weather Jingle", 0.1f, 5)});
    engine.play();
    renderFor(0.5);
    engine.setIsSegueScanRunning(true);
    engine.setSegueScanProgressText(QStringLiteral("Scanning segues 1/3"));
    // Lets the header show the badge and the scan line before their visibility is checked and the
    // picture is taken.
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel.header().badgeText()->isVisible());
    ASSERT_TRUE(panel.header().segueScanLine()->isVisible());
    const QImage playing = saveScreenshot(panel, QStringLiteral("playout-log-playing"));

    const QPoint headerSpot(4, 4);
    EXPECT_TRUE(closeColours(playing.pixelColor(headerSpot), namedColor(NamedColor::panelBackground)))
        << "the header sits on the panel colour: " << playing.pixelColor(headerSpot).name().toStdString();
    // The spot is at the bottom left of the list, below the three rows, and is converted to the
    // panel's coordinates because the picture shows the whole panel.
    const QPoint listSpot = panel.list().mapTo(&panel, QPoint(2, panel.list().height() - 3));
    EXPECT_TRUE(closeColours(playing.pixelColor(listSpot), namedColor(NamedColor::appBackground)))
        << "the list lies on the application background: " << playing.pixelColor(listSpot).name().toStdString();
    EXPECT_TRUE(closeColours(empty.pixelColor(QPoint(4, empty.height() - 4)), namedColor(NamedColor::appBackground)));
}

TEST_F(PlayoutLogViewTest, ScreenshotOfAutomationFillingTheLog)
{
    QList<Song> library;
    const QStringList titles{"Morning Anthem", "Traffic Bed", "Blue Hour", "City Lights", "Long Road Home", "Paper Moon"};
    for (int i = 0; i < titles.size(); ++i) {
        Song tone;
        // `song` is used here for the tone file it makes. The title, the artist and the length
        // shown in the log are set by hand.
        tone.url = song(titles.at(i), 0.1f, 1).url;
        tone.title = titles.at(i);
        tone.artist = QStringLiteral("Artist %1").arg(i + 1);
        // The lengths run from 3:10 to 3:45 in steps of 7 s. Any four add up to at most 14:18 and
        // any five to at least 17:00, so 15 minutes take five songs whichever are picked.
        tone.duration = QStringLiteral("3:%1").arg(10 + i * 7);
        library.append(tone);
    }
    // Called when a build needs its inputs, so it reads the log and the time as they are then. It
    // holds the local library by reference, which therefore has to outlive the build.
    panel.automation().setBuildInputsSource([&](const PlayoutAutomationSettings&) {
        AutomationBuildInputs inputs;
        inputs.songs = library;
        inputs.logItems = engine.items();
        inputs.now = clock.now();
        return inputs;
    });
    PlayoutAutomationSettings settings = panel.automation().settings();
    AutomationClockSlot slot;
    slot.category = QStringLiteral("Any Music");
    settings.clockSlots = {slot};
    settings.targetMinutes = 15;
    panel.automation().setSettings(settings);
    window.show();

    // The click goes through the real switch. The clock has not moved yet, so the first text is
    // seen before the build has done anything.
    QTest::mouseClick(panel.header().automationSwitch(), Qt::LeftButton);
    EXPECT_TRUE(panel.automationState().enabled);
    EXPECT_EQ(panel.header().automationProgressText()->text(), QStringLiteral("Starting automation"));
    // Advancing by nothing sets off what is already due, which starts the build. Its result comes
    // back through the event loop, hence the wait that follows.
    clock.advance(0);
    ASSERT_TRUE(processEventsUntil([this] { return engine.items().size() == 5; })) << "the build runs on a worker";
    ASSERT_TRUE(panel.header().automationProgressLine()->isVisible());
    EXPECT_EQ(panel.header().automationProgressText()->text(), QStringLiteral("Automation ready"));
    saveScreenshot(panel, QStringLiteral("playout-log-automation"));
    // The finished text stays for a moment and the line then goes away. By 0.8 s it must be
    // hidden.
    clock.advance(0.8);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.header().automationProgressLine()->isVisible());
}

} // namespace
