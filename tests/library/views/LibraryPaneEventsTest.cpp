/*
 * Drives a LibraryPaneModel with real library, engine and segue store objects, and checks how it
 * reacts to notifications, selection changes, previews, alerts and drags. Background jobs run
 * inline but publish through the Qt event queue, so a new song list shows in the pane only after
 * events are processed. Debounces and delays run on the fixture's clock, which tests advance by
 * hand. Preview calls end in recorders instead of sound, and alerts are answered from a script or
 * by the test. One test without the fixture sends key events to the key interceptors.
 */
#include "library/MusicLibraryManager.h"
#include "library/views/LibraryPaneModel.h"
#include "ScriptedAlertService.h"
#include "TestHome.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/KeyInterceptors.h"
#include "playout/AddToLogRules.h"
#include "playout/PlayoutDragPayload.h"
#include "playout/PlayoutEngine.h"
#include "playout/SavedSegueStore.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QWidget>

#include <cmath>
#include <limits>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Runs background work at once, on the calling thread, and queues the publication.
class ImmediateTaskRunner final : public BackgroundTaskRunner {
public:
    // The job has finished by the time this returns, but its result has not been published: that
    // waits for the next pass of the event loop. A job may return an empty continuation, which is
    // dropped instead of queued.
    void start(Job job) override
    {
        if (Continuation continuation = job()) {
            QMetaObject::invokeMethod(qApp, std::move(continuation), Qt::QueuedConnection);
        }
    }
};

struct PreviewCall {
    QUrl url;
    double start = 0;
    std::optional<double> end;
};

// The 230 second length is the number the segue overlap cases subtract from, and the made-up path
// doubles as the metadata cache key, so changing either shifts expectations further down.
Song paneEventSong(const QString& title, const QString& artist)
{
    Song value;
    value.title = title;
    value.artist = artist;
    value.url = QUrl::fromLocalFile(QStringLiteral("/music/%1 - %2.mp3").arg(artist, title));
    value.durationSeconds = 230;
    return value;
}

// The pane keeps raw pointers to the library, engine and store and calls back into the preview
// recorders, so it is declared last: members are destroyed in reverse order, and the pane goes
// before what it points at.
class LibraryPaneEventsTest : public KestovaneTest {
protected:
    LibraryPaneEventsTest()
        : library(QDir(home.path()).filePath("library"))
        , store(QUrl::fromLocalFile(QDir(home.path()).filePath("savedSegues.json")))
    {
        // The defaults for the add-to-log rules go in before a pane exists; tests that need a rule
        // switch it on themselves afterwards.
        PlayoutEngine::registerRuleDefaults();
        pane = makePane();
    }

    // Each pane made here shares the fixture's library, engine, store and preview recorders, so a
    // second pane sees the same songs and adds to the same counts. The callbacks capture the
    // fixture, so a pane must not outlive it.
    std::unique_ptr<LibraryPaneModel> makePane()
    {
        LibraryPaneModel::Services services;
        services.library = &library;
        services.engine = &engine;
        services.savedSegueStore = &store;
        services.preview.play = [this](const QUrl& url, double start, std::optional<double> end) {
            previews.append({url, start, end});
        };
        services.preview.stop = [this] { ++stops; };
        return std::make_unique<LibraryPaneModel>(std::move(services), std::make_shared<ImmediateTaskRunner>());
    }

    // Raising the content version is what makes the pane rebuild; replacing the songs comes first
    // so the rebuild reads the new list. Events are processed twice because the steps are chained:
    // the rebuild is deferred to the event loop, and its publication is queued in turn by the task
    // runner.
    void setSongs(const QList<Song>& songs)
    {
        library.setSongs(songs);
        library.incrementContentVersion();
        processEvents();
        processEvents();
    }

    // Titles in log order, so a comparison checks both which songs were added and where they
    // landed.
    QStringList logTitles() const
    {
        QStringList titles;
        for (const PlayoutItem& item : engine.items()) {
            titles.append(item.title);
        }
        return titles;
    }

    MusicLibraryManager library;
    PlayoutEngine engine;
    SavedSegueStore store;
    QList<PreviewCall> previews;
    int stops = 0;
    std::unique_ptr<LibraryPaneModel> pane;
};

} // namespace

// Three panes cover the possible hosts: window A, window B and no window at all.
TEST_F(LibraryPaneEventsTest, WindowRequestsReachOnlyThePanesTheyName)
{
    QWidget windowA;
    QWidget windowB;
    auto paneB = makePane();
    auto paneNoWindow = makePane();
    pane->setHostWindow(&windowA);
    paneB->setHostWindow(&windowB);
    QObject notAWindow;

    struct Case {
        QObject* object;
        bool a, b, none;
    };
    // A null object addresses every pane. Window A reaches only the pane it hosts. An object that
    // is no pane's window still reaches the pane without a host, but neither of the hosted ones.
    const Case cases[] = {{nullptr, true, true, true}, {&windowA, true, false, false}, {&notAWindow, false, false, true}};
    for (const Case& c : cases) {
        // The previous case may have left panes on the imaging tab, so each case starts again from
        // Music; otherwise a pane that ignored the request would look as if it had followed it.
        pane->setActiveTab(LibraryTab::music);
        paneB->setActiveTab(LibraryTab::music);
        paneNoWindow->setActiveTab(LibraryTab::music);
        NotificationCenter::defaultCenter().post(NotificationName::imagingLibraryRequested, c.object);
        EXPECT_EQ(pane->activeTab() == LibraryTab::imaging, c.a);
        EXPECT_EQ(paneB->activeTab() == LibraryTab::imaging, c.b);
        EXPECT_EQ(paneNoWindow->activeTab() == LibraryTab::imaging, c.none);
    }
}

// Each refusal breaks one condition while the rest hold: first the window, then the search focus,
// then the tab. The last post meets them all, which shows that the earlier ones failed for the
// reason under test.
TEST_F(LibraryPaneEventsTest, ThePreviewShortcutNeedsItsOwnWindowAndAnUnfocusedSearch)
{
    QWidget window;
    setSongs({paneEventSong("One", "A")});
    pane->setHostWindow(&window);
    // Preview mode does not start without a selected song, so one is selected up front to keep
    // that from hiding the other conditions.
    pane->selectSong(pane->visibleSongIDs().first(), false);

    // Unlike the library tab requests, a null object is no broadcast here: a pane with a host
    // window ignores it.
    NotificationCenter::defaultCenter().post(NotificationName::previewShortcutRequested, nullptr);
    EXPECT_FALSE(pane->isPreviewMode());
    pane->setSearchFocused(true);
    NotificationCenter::defaultCenter().post(NotificationName::previewShortcutRequested, &window);
    EXPECT_FALSE(pane->isPreviewMode());
    pane->setSearchFocused(false);
    pane->setActiveTab(LibraryTab::imaging);
    NotificationCenter::defaultCenter().post(NotificationName::previewShortcutRequested, &window);
    EXPECT_FALSE(pane->isPreviewMode()) << "the imaging tab previews its own carts";
    pane->setActiveTab(LibraryTab::music);
    NotificationCenter::defaultCenter().post(NotificationName::previewShortcutRequested, &window);
    EXPECT_TRUE(pane->isPreviewMode());
}

// The selection has three parts, the primary song, the set and the shift-click anchor. They must
// be cleared together, or a later shift-click would range from a row that no longer looks
// selected.
TEST_F(LibraryPaneEventsTest, TheLogTakingTheKeyboardClearsTheSelection)
{
    setSongs({paneEventSong("One", "A"), paneEventSong("Two", "B")});
    pane->selectSong(pane->visibleSongIDs().at(1), false);
    NotificationCenter::defaultCenter().post(NotificationName::playoutLogDidBecomeActive, nullptr);
    EXPECT_FALSE(pane->isKeyboardActive());
    EXPECT_FALSE(pane->selectedSongID().has_value());
    EXPECT_TRUE(pane->selectedSongIDs().isEmpty());
    EXPECT_FALSE(pane->selectionAnchorSongID().has_value());
}

TEST_F(LibraryPaneEventsTest, ClickAndArrowSelection)
{
    // The list is sorted by artist, so artists 1 to 4 fix the rows as a, b, c, d and ids.at(n) can
    // be read as row n.
    setSongs({paneEventSong("a", "1"), paneEventSong("b", "2"), paneEventSong("c", "3"), paneEventSong("d", "4")});
    const QList<QUuid> ids = pane->visibleSongIDs();
    ASSERT_EQ(ids.size(), 4);

    // Shift-click with nothing selected ranges from the first paneEventSong.
    pane->setKeyboardActive(false);
    pane->setSelection(std::nullopt, {}, std::nullopt);
    pane->selectSong(ids.at(2), true);
    EXPECT_EQ(pane->selectedSongIDs(), (QSet<QUuid>{ids.at(0), ids.at(1), ids.at(2)}));
    EXPECT_EQ(pane->selectionAnchorSongID(), ids.at(0));

    // An anchor the filter hides gives a single selection.
    pane->setSelection(ids.at(1), {ids.at(1)}, QUuid::createUuid());
    // The random anchor matches no visible row, so there is no range to build: row 3 becomes the
    // whole selection and also the new anchor for the next shift-click.
    pane->selectSong(ids.at(3), true);
    EXPECT_EQ(pane->selectedSongIDs(), QSet<QUuid>{ids.at(3)});
    EXPECT_EQ(pane->selectionAnchorSongID(), ids.at(3));

    // Arrows clamp at both ends and collapse a multi-selection.
    pane->setSelection(ids.at(3), {ids.at(2), ids.at(3)}, ids.at(2));
    // Row 3 is the last, so moving down stays there, yet the move still reduces the set of rows 2
    // and 3 to the primary song.
    pane->moveMusicSelection(1);
    EXPECT_EQ(pane->selectedSongID(), ids.at(3));
    EXPECT_EQ(pane->selectedSongIDs(), QSet<QUuid>{ids.at(3)});
    pane->setSelection(ids.at(0), {ids.at(0)}, ids.at(0));
    pane->moveMusicSelection(-1);
    EXPECT_EQ(pane->selectedSongID(), ids.at(0));
    // Up with nothing selected: activation selects the first paneEventSong, then the clamped move keeps it.
    pane->setSelection(std::nullopt, {}, std::nullopt);
    pane->moveMusicSelection(-1);
    EXPECT_EQ(pane->selectedSongID(), ids.at(0));
}

TEST_F(LibraryPaneEventsTest, PreviewRanges)
{
    struct Case {
        // Starts are positions from the beginning. The default end is an amount cut off the tail,
        // while the silence end is again a position.
        std::optional<double> silenceStart, defaultStart, duration, defaultEnd, silenceEnd;
        LibraryPaneModel::PreviewRange range;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Row one: the default start 3 beats the silence start, and 200 - 10 = 190 comes before 195.
    // Row two: the silence end 2.9 lies before the start, so there is no end. Row three: 10 - 12
    // is negative and is raised to 0.15. Row four: the same 0.15 is only 0.05 past the start, too
    // close to keep. Row five: a 0.1 second song is raised to 0.15 as well. Last row: NaN and
    // negative values count as no trim, leaving 0 to 100.
    const Case cases[] = {
        {1.5, 3.0, 200.0, 10.0, 195.0, {3.0, 190.0}},
        {1.5, 3.0, 200.0, 10.0, 2.9, {3.0, std::nullopt}},
        {std::nullopt, std::nullopt, 10.0, 12.0, std::nullopt, {0.0, 0.15}},
        {0.10, std::nullopt, 10.0, 12.0, std::nullopt, {0.10, std::nullopt}},
        {std::nullopt, std::nullopt, 0.1, std::nullopt, std::nullopt, {0.0, 0.15}},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {0.0, std::nullopt}},
        {-4.0, nan, 100.0, -1.0, std::nullopt, {0.0, 100.0}},
    };
    for (const Case& c : cases) {
        Song s = paneEventSong("x", "y");
        s.silenceTrimStart = c.silenceStart;
        s.defaultTrimStartSeconds = c.defaultStart;
        s.durationSeconds = c.duration;
        s.defaultTrimEndSeconds = c.defaultEnd;
        s.silenceTrimEnd = c.silenceEnd;
        const LibraryPaneModel::PreviewRange range = LibraryPaneModel::previewRange(s);
        EXPECT_DOUBLE_EQ(range.start, c.range.start);
        EXPECT_EQ(range.end.has_value(), c.range.end.has_value());
        // The expectation above does not stop the test on a mismatch, so both ends are checked
        // before they are dereferenced.
        if (range.end && c.range.end) {
            EXPECT_DOUBLE_EQ(*range.end, *c.range.end);
        }
    }
}

TEST_F(LibraryPaneEventsTest, PreviewModeFollowsTheCursorUntilThePaneGoes)
{
    setSongs({paneEventSong("a", "1"), paneEventSong("b", "2")});
    const QList<QUuid> ids = pane->visibleSongIDs();
    // A published list can select its first row while keyboard navigation is on, so the selection
    // is emptied explicitly before toggling with nothing to play.
    pane->setSelection(std::nullopt, {}, std::nullopt);
    pane->togglePreviewMode();
    EXPECT_FALSE(pane->isPreviewMode());
    EXPECT_TRUE(previews.isEmpty());

    pane->selectSong(ids.at(0), false);
    pane->togglePreviewMode();
    ASSERT_EQ(previews.size(), 1);
    // Moving the cursor in preview mode starts the next song with a second play call and no stop
    // in between; the stop count is still 0 further down.
    pane->moveMusicSelection(1);
    ASSERT_EQ(previews.size(), 2);
    EXPECT_EQ(previews.last().url, pane->songWithID(ids.at(1)).url);
    // Clearing the selection leaves the sound as it is.
    pane->setSelection(std::nullopt, {}, std::nullopt);
    EXPECT_EQ(previews.size(), 2);
    EXPECT_EQ(stops, 0);
    // Leaving the pane is what ends the sound: exactly one stop, and the mode is off afterwards.
    pane->paneDidDisappear();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(pane->isPreviewMode());
}

TEST_F(LibraryPaneEventsTest, SearchFocusPerTabAndSavedSegueTab)
{
    setSongs({paneEventSong("a", "1")});
    pane->setSearchText("abc");
    // On the Music tab, focusing the search also empties it, so typing starts a fresh query.
    pane->focusSearch();
    EXPECT_TRUE(pane->isSearchFocused());
    EXPECT_EQ(pane->searchText(), "");

    pane->setActiveTab(LibraryTab::imaging);
    pane->setKeyboardActive(false);
    pane->focusSearch();
    // The imaging tab is asked through a counter instead of the focus flag. It reads 1 after two
    // focus calls, because the one made on the Music tab did not count.
    EXPECT_EQ(pane->imagingSearchFocusRequest(), 1);
    EXPECT_FALSE(pane->isKeyboardActive());

    // No saved segue: the request leaves the tab as it is.
    pane->setActiveTab(LibraryTab::music);
    NotificationCenter::defaultCenter().post(NotificationName::savedSeguesLibraryRequested, nullptr);
    EXPECT_EQ(pane->activeTab(), LibraryTab::music);
    const SavedSegueRecord record = store.saveSegue("Morning", {});
    NotificationCenter::defaultCenter().post(NotificationName::savedSeguesLibraryRequested, nullptr);
    EXPECT_EQ(pane->activeTab(), LibraryTab::savedSegues);
    EXPECT_TRUE(pane->hasSavedSegues());
    // Deleting the last one while its tab shows falls back to Music.
    store.deleteSegue(record.id);
    NotificationCenter::defaultCenter().post(NotificationName::savedSeguesDidChange, nullptr);
    EXPECT_EQ(pane->activeTab(), LibraryTab::music);
}

TEST_F(LibraryPaneEventsTest, AddingSelectedSongsChecksTheRulesAndOffersAddAnyway)
{
    // With this rule on, a song is refused when it would follow one by the same artist; here that
    // is Second, right behind First.
    UserDefaults::standard().setBool(RuleKey::preventSameArtist, true);
    ScriptedAlerts alerts;
    setSongs({paneEventSong("First", "Same"), paneEventSong("Second", "Same"), paneEventSong("Other", "Else")});
    QList<QUuid> ids;
    for (const QUuid& id : pane->visibleSongIDs()) {
        ids.append(id);
    }
    pane->setSelection(ids.at(0), {ids.at(0), ids.at(1), ids.at(2)}, ids.at(0));
    // The answer is scripted before the call because the alert is answered while the songs are
    // being added, and the log is checked straight afterwards.
    alerts->scriptedButtons.push_back("Add Anyway");
    pane->addSelectedSongsToLog();
    ASSERT_EQ(alerts->presented.size(), 1);
    const AlertRequest& request = alerts->presented.first().request;
    EXPECT_EQ(request.title, "Some tracks could not be added");
    EXPECT_TRUE(request.text.startsWith("1 of 3 tracks were blocked. "));
    EXPECT_TRUE(request.text.endsWith("\nAdd the blocked tracks anyway?"));
    EXPECT_EQ(request.buttons, (QStringList{"Add Anyway", "Cancel"}));
    EXPECT_EQ(request.style, AlertStyle::warning);
    // Visible order is by artist: Else first, then the two of Same; the refused one comes last.
    EXPECT_EQ(logTitles(), (QStringList{"Other", "First", "Second"}));
}

// The context menu's "Add Selected to Playout Log" asks about each refused paneEventSong on its own, one
// question at a time: the next paneEventSong is tried only once the question is answered, so a paneEventSong added
// anyway keeps its place in table order.
TEST_F(LibraryPaneEventsTest, AddingSongsOfTheContextMenuAsksOneQuestionAtATimeInTableOrder)
{
    UserDefaults::standard().setBool(RuleKey::preventSameArtist, true);
    ScriptedAlerts alerts;
    setSongs({paneEventSong("A1", "Alpha"), paneEventSong("A2", "Alpha"), paneEventSong("A3", "Alpha"), paneEventSong("B1", "Beta")});
    const QList<QUuid> ids = pane->visibleSongIDs(); // by artist: A1, A2, A3, B1
    // No button is scripted here, so the question about A2 stays open and the call returns with A3
    // and B1 still waiting.
    pane->addSongsToLog(ids);
    ASSERT_EQ(alerts->presented.size(), 1) << "one question open";
    EXPECT_EQ(alerts->presented.first().request.title, "Cannot add track");
    EXPECT_EQ(logTitles(), QStringList{"A1"}) << "nothing after the refused paneEventSong is tried yet";

    ASSERT_TRUE(alerts->answerPending("Add Anyway"));
    ASSERT_EQ(alerts->presented.size(), 2) << "A3 is refused after A2, added anyway, joined the log";
    EXPECT_EQ(logTitles(), (QStringList{"A1", "A2"}));
    // Cancel drops A3 only. The run goes on to B1, whose artist differs from A2's, so it joins
    // without a third question.
    ASSERT_TRUE(alerts->answerPending("Cancel"));
    EXPECT_EQ(alerts->presented.size(), 2);
    EXPECT_EQ(logTitles(), (QStringList{"A1", "A2", "B1"}));
}

TEST_F(LibraryPaneEventsTest, ASingleRefusedSongGetsTheSingleAlertAndAHiddenSelectedSongStillGoes)
{
    UserDefaults::standard().setBool(RuleKey::preventSameArtist, true);
    ScriptedAlerts alerts;
    setSongs({paneEventSong("First", "Same"), paneEventSong("Second", "Same")});
    const QList<QUuid> ids = pane->visibleSongIDs();
    pane->selectSong(ids.at(0), false);
    pane->addSelectedSongsToLog();
    EXPECT_TRUE(alerts->presented.isEmpty());

    // The second paneEventSong, hidden by the search, is the primary selection: single path and alert.
    pane->setKeyboardActive(false);
    // The primary song is set with an empty set, so adding has to fall back on the primary.
    // Keyboard navigation is off because the publication of an empty list would otherwise clear
    // the selection.
    pane->setSelection(ids.at(1), {}, ids.at(1));
    pane->setSearchText("zzz");
    // The typed search is applied only after a short debounce; advancing the clock past it starts
    // the refresh, and processing events publishes the empty list.
    clock.advance(0.1);
    processEvents();
    ASSERT_TRUE(pane->visibleSongIDs().isEmpty());
    alerts->scriptedButtons.push_back("Cancel");
    pane->addSelectedSongsToLog();
    ASSERT_EQ(alerts->presented.size(), 1);
    EXPECT_EQ(alerts->presented.first().request.title, "Cannot add track");
    EXPECT_TRUE(alerts->presented.first().request.text.endsWith("\nAdd anyway?"));
    EXPECT_EQ(logTitles(), QStringList{"First"});
}

TEST_F(LibraryPaneEventsTest, CachedSeguePointsBecomeTheRowsOverlapAndTheDragCarriesTheRow)
{
    struct Case {
        double seguePoint;
        double overlap;
    };
    // The overlap is what remains of the 230 second song after the segue point, kept between 0 and
    // the full length: 230 - 200 = 30, 230 - 240 is raised to 0, and 230 + 5 is cut to 230.
    const Case cases[] = {{200, 30}, {240, 0}, {-5, 230}};
    for (const Case& c : cases) {
        Song s = paneEventSong("Point", "Artist");
        SongCache entry;
        entry.title = s.title;
        entry.artist = s.artist;
        entry.seguePointSeconds = c.seguePoint;
        library.setMetadataCacheEntry(s.url.toLocalFile(), entry);
        const PlayoutItem item = pane->makeLibraryPlayoutItem(s);
        EXPECT_EQ(item.segueToNext.mode, SegueSettings::Mode::transition);
        EXPECT_DOUBLE_EQ(item.segueToNext.overlapSeconds, c.overlap);
    }
    Song uncached = paneEventSong("Nothing", "Cached");
    // Without a cache entry the row keeps the segue settings a plain PlayoutItem gets from the
    // song.
    EXPECT_EQ(pane->makeLibraryPlayoutItem(uncached).segueToNext, PlayoutItem(uncached).segueToNext);

    setSongs({paneEventSong("Dragged", "Artist"), paneEventSong("Other", "Artist B")});
    const Song dragged = pane->songWithID(pane->visibleSongIDs().first());
    pane->setSelection(dragged.id, {dragged.id, pane->visibleSongIDs().at(1)}, dragged.id);
    // Starting a drag narrows the two-song selection to the dragged row, so what is highlighted
    // matches the single song in the payload.
    const std::unique_ptr<QMimeData> data = pane->makeSongDragMimeData(dragged);
    EXPECT_EQ(pane->selectedSongIDs(), QSet<QUuid>{dragged.id});
    const auto payload = PlayoutDragPayload::fromJson(dragPayloadData(*data));
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->title, "Dragged");
}

TEST(KeyInterceptorTest, KeysPassWhereTheyTypeOrBelongToAnotherWindow)
{
    QWidget window;
    QListWidget list(&window);
    QLineEdit edit(&window);
    QWidget otherWindow;
    QListWidget otherList(&otherWindow);
    window.show();
    otherWindow.show();

    SpaceKeyInterceptor space;
    ArrowKeyInterceptor arrows;
    int spaces = 0;
    int ups = 0;
    space.onSpace = [&] { ++spaces; };
    arrows.onUpArrow = [&] { ++ups; };
    space.setWindow(&window);
    arrows.setWindow(&window);

    // Events are delivered synchronously, so the counters can be read right after a press. Space
    // carries its text as a real key press would, since that is what a line edit inserts.
    auto press = [](QWidget& target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(&target, &event);
    };

    list.setFocus();
    QApplication::setActiveWindow(&window);
    press(list, Qt::Key_Space);
    press(list, Qt::Key_Space, Qt::ShiftModifier);
    press(list, Qt::Key_Space, Qt::KeypadModifier);
    // Three presses count as two: Shift+Space is let through, while the keypad flag does not count
    // as a modifier. Up, by contrast, still fires with Shift held.
    EXPECT_EQ(spaces, 2);
    press(list, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(ups, 1);
    press(otherList, Qt::Key_Up);
    press(otherList, Qt::Key_Space);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(spaces, 2);

    edit.setFocus();
    // The next presses prove something only if the line edit really has the focus, so the test
    // stops here if it does not.
    ASSERT_EQ(QApplication::focusWidget(), &edit);
    press(edit, Qt::Key_Space);
    press(edit, Qt::Key_Up);
    EXPECT_EQ(spaces, 2);
    EXPECT_EQ(ups, 1);

    list.setFocus();
    // Focus returns to the list, where both keys worked before, so only the switched-off flags can
    // explain the unchanged counts.
    space.isEnabled = false;
    arrows.isEnabled = false;
    press(list, Qt::Key_Space);
    press(list, Qt::Key_Up);
    EXPECT_EQ(spaces, 2);
    EXPECT_EQ(ups, 1);
}

// The sheet closes at once and the editor follows about 0.12 seconds later: still nothing at
// 0.119, and open at 0.119 + 0.002 = 0.121.
TEST_F(LibraryPaneEventsTest, TheToolsSheetClosesBeforeTheEditorOpens)
{
    const Song chosen = paneEventSong("Edit", "Me");
    pane->showLibraryTools = true;
    pane->editSongFromTools(chosen);
    EXPECT_FALSE(pane->showLibraryTools);
    EXPECT_FALSE(pane->editingTrackSong.has_value());
    clock.advance(0.119);
    EXPECT_FALSE(pane->editingTrackSong.has_value());
    clock.advance(0.002);
    ASSERT_TRUE(pane->editingTrackSong.has_value());
    EXPECT_EQ(pane->editingTrackSong->id, chosen.id);
}
