/*
 * Drives the Saved Segues tab with clicks, keys, menu actions and drags, and checks the selection,
 * the page shown, the playout log and the file on disk. The fixture holds an engine, a store and a
 * view; open() writes records to the store's file, then builds and shows the view. Input goes to
 * the widgets or straight to the model, and results are mostly read back as names, since these are
 * easier to compare than ids. The last test reaches the tab through the library pane instead,
 * which makes and drops it on its own.
 */
#include "AudioFixtures.h"
#include "SavedSegueFixtures.h"
#include "Screenshot.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "library/MusicLibraryManager.h"
#include "library/views/LibraryView.h"
#include "library/views/SavedSegueCardDelegate.h"
#include "library/views/SavedSegueCategoryColumn.h"
#include "library/views/SavedSegueListModel.h"
#include "library/views/SavedSeguesLibraryView.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "playout/PlayoutDragPayload.h"
#include "playout/PlayoutEngine.h"
#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogDropHandler.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Category = SavedSegueCategory;

// Newest first: a song pair, a voice-track link, three records with imaging.
QList<SavedSegueRecord> standardSegues()
{
    // Many expectations below depend on this mix. Song pair is the newest and not a sweeper. The
    // sweepers are Sweeper pair, Hit and sweep, and Bed and ID; the songs are in Song pair, VT
    // link, and Hit and sweep; VT link and Bed and ID hold overlays.
    return {
        segueRecord("Song pair", {segueItem("Opener", "song", [](ShowSnapshotItem& item) { item.duration = "3:30"; }),
                                     segueItem("Closer", "song", [](ShowSnapshotItem& item) { item.duration = "0:45"; })},
            9),
        segueRecord("VT link", {segueItem("Hit", "song", overlay), voiceTrackItem("Talk up")}, 8),
        segueRecord("Sweeper pair", {segueItem("Laser", "imaging"), segueItem("Whoosh", "imaging")}, 7),
        segueRecord("Hit and sweep", {segueItem("Anthem"), segueItem("Station ID", "imaging")}, 6),
        segueRecord("Bed and ID", {segueItem("Bed", "imaging", overlay), segueItem("Legal ID", "imaging")}, 5),
    };
}

// Members are public: the case table's steps reach them through a reference.
class SavedSeguesTabTest : public KestovaneTest {
public:
    SavedSeguesTabTest() { PlayoutEngine::registerRuleDefaults(); }

    void open(const QList<SavedSegueRecord>& records = standardSegues())
    {
        // The file is written before the view is built, so the records are there when the tab
        // appears. An empty list writes no file at all, which is how a test gets an empty store.
        if (!records.isEmpty()) {
            putFile(storePath(), toCompactJson(encodeRecordList(records, SavedSegueRecord::encode).array));
        }
        view = std::make_unique<SavedSeguesLibraryView>(&store, &engine);
        view->resize(900, 600);
        view->show();
        processEvents();
    }

    QString storePath() const { return home.file("savedSegues.json"); }
    SavedSeguesLibraryModel& model() { return view->model(); }
    QUuid id(const QString& name) const
    {
        for (const SavedSegueRecord& record : store.segues()) {
            if (record.name == name) {
                return record.id;
            }
        }
        // A missing name marks the test as failed but does not stop it; the caller goes on with a
        // null id.
        ADD_FAILURE() << "no saved segue " << name.toStdString();
        return {};
    }
    QString selectedName() const
    {
        const std::optional<QUuid>& selected = view->model().selectedID();
        for (const SavedSegueRecord& record : store.segues()) {
            if (selected && record.id == *selected) {
                return record.name;
            }
        }
        // Tells two odd states apart in the failure text: "?" is a selected id that the store does
        // not have, "none" is no selection.
        return selected ? QStringLiteral("?") : QStringLiteral("none");
    }
    QString page() const
    {
        QWidget* current = view->currentContent();
        // Pages are recognised by their widget. Anything that is neither of the two message pages
        // counts as the cards.
        return current == view->emptyStoreView() ? "empty" : current == view->noMatchView() ? "no match" : "cards";
    }
    QStringList logTitles() const
    {
        QStringList titles;
        for (const PlayoutItem& item : engine.items()) {
            titles.append(item.title);
        }
        return titles;
    }
    // Rows count the cards shown, not the store's records. The point is in the coordinates of the
    // list's viewport, so mouse events have to be sent there.
    QPoint cardCentre(int row) const { return view->list()->visualRect(view->cards()->index(row)).center(); }

    // The view is given pointers to the engine and the store, so it comes last here and is
    // destroyed first.
    PlayoutEngine engine;
    SavedSegueStore store{QUrl::fromLocalFile(home.file("savedSegues.json"))};
    std::unique_ptr<SavedSeguesLibraryView> view;
};

} // namespace

TEST_F(SavedSeguesTabTest, AnEmptyStoreShowsTheInvitationAndNothingActs)
{
    open({});
    EXPECT_FALSE(view->categoryColumn()->isVisible());
    EXPECT_EQ(view->subtitleLabel()->text(), "Save selected log items to build reusable show segments.");
    EXPECT_EQ(page(), "empty");
    const QList<QLabel*> labels = view->emptyStoreView()->findChildren<QLabel*>();
    // Looks for the headline among the labels of the page, so their number and order may change.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) { return label->text() == "No Saved Segues Yet"; }));
    EXPECT_FALSE(view->previewButton()->isEnabled());
    EXPECT_FALSE(view->addButton()->isEnabled());
    // With nothing selected, moving and adding must do nothing: no selection appears and the log
    // stays empty.
    model().moveSelection(1);
    model().addSelectedToLog();
    EXPECT_EQ(model().selectedID(), std::nullopt);
    EXPECT_TRUE(engine.items().isEmpty());
    saveScreenshot(*view, "saved-segues-empty-store");

    // Saved from the log while the tab is shown: on top and selected, since nothing was.
    store.saveSegue("  Drive-time hand-over ", {segueItem("Hit")});
    processEvents();
    EXPECT_TRUE(view->categoryColumn()->isVisible());
    EXPECT_EQ(view->subtitleLabel()->text(), "1 reusable segments");
    EXPECT_EQ(selectedName(), "Drive-time hand-over");
    EXPECT_TRUE(view->addButton()->isEnabled());
    // With a selection in place, a new record goes on top of the list without taking the selection
    // over.
    store.saveSegue("Later", {segueItem("Other")});
    EXPECT_EQ(names(model().filteredSegues()), (QStringList{"Later", "Drive-time hand-over"}));
    EXPECT_EQ(selectedName(), "Drive-time hand-over") << "a selection stays where it was";
}

// Each case starts from a freshly opened tab over the standard store.
TEST_F(SavedSeguesTabTest, SelectionFollowsCategorySearchKeysAndDeletes)
{
    struct Case {
        const char* what;
        std::function<void(SavedSeguesTabTest&)> steps;
        const char* selected;
        bool canAct;
        const char* page;
    };
    // Makes a step out of a category, for the cases that do nothing else.
    const auto category = [](Category c) { return [c](SavedSeguesTabTest& t) { t.model().setSelectedCategory(c); }; };
    const QList<Case> cases{
        {"appearing selects the first record", [](SavedSeguesTabTest&) {}, "Song pair", true, "cards"},
        {"a category change selects its first", category(Category::sweepers), "Sweeper pair", true, "cards"},
        {"a search without match clears the selection",
            [](SavedSeguesTabTest& t) { t.model().setSearchText("zzz"); }, "none", false, "no match"},
        {"clearing the search selects the first shown",
            [](SavedSeguesTabTest& t) {
                t.model().setSearchText("zzz");
                t.model().setSearchText("");
            },
            "Song pair", true, "cards"},
        {"deleting the selected selects the store's first, hidden",
            [](SavedSeguesTabTest& t) {
                // The selection falls to the first record of the whole store, Song pair, although
                // the chosen category hides it. Cards are still shown, but Preview and Add are off
                // because the selected one is not among them.
                t.model().setSelectedCategory(Category::sweepers);
                t.model().deleteSegue(t.id("Sweeper pair"));
            },
            "Song pair", false, "cards"},
        {"Down without a visible selection takes the first shown",
            [](SavedSeguesTabTest& t) {
                t.model().setSelectedCategory(Category::sweepers);
                t.model().deleteSegue(t.id("Sweeper pair"));
                // With the selection hidden there is no row to step from, so Down enters the shown
                // list at its top. Sweeper pair is gone, which leaves Hit and sweep first.
                t.model().moveSelection(1);
            },
            "Hit and sweep", true, "cards"},
        {"Up without a visible selection takes the last shown",
            [](SavedSeguesTabTest& t) {
                t.model().setSelectedCategory(Category::sweepers);
                t.model().deleteSegue(t.id("Sweeper pair"));
                // Up enters the same two-row list from the bottom, at Bed and ID.
                t.model().moveSelection(-1);
            },
            "Bed and ID", true, "cards"},
        {"Up on the first row stays", [](SavedSeguesTabTest& t) { t.model().moveSelection(-1); }, "Song pair", true, "cards"},
        {"Down walks and stays on the last row",
            [](SavedSeguesTabTest& t) {
                // Seven steps are more than the five rows, so the last steps run against the end
                // and must neither wrap round nor clear the selection.
                for (int i = 0; i < 7; ++i) {
                    t.model().moveSelection(1);
                }
            },
            "Bed and ID", true, "cards"},
        {"a category that holds the selection keeps it",
            [](SavedSeguesTabTest& t) {
                // Hit and sweep holds a song as well, so it stays selected; a plain jump to the
                // first row would give Song pair.
                t.model().select(t.id("Hit and sweep"));
                t.model().setSelectedCategory(Category::songs);
            },
            "Hit and sweep", true, "cards"},
        {"the menu's search request focuses and empties the search",
            [](SavedSeguesTabTest& t) {
                // The request is a number whose change counts, so 0 is set first and the step to 1
                // is the request. The typed text has by then moved the selection to Sweeper pair,
                // and it stays there once the field is emptied.
                t.model().setSearchFocusRequest(0);
                t.view->searchField()->setText("sweep");
                t.model().setSearchFocusRequest(1);
            },
            "Sweeper pair", true, "cards"},
    };
    for (const Case& test : cases) {
        open();
        test.steps(*this);
        SCOPED_TRACE(test.what);
        EXPECT_EQ(selectedName(), test.selected);
        EXPECT_EQ(model().canActOnSelection(), test.canAct);
        EXPECT_EQ(view->previewButton()->isEnabled(), test.canAct);
        EXPECT_EQ(view->addButton()->isEnabled(), test.canAct);
        EXPECT_EQ(page(), test.page);
        EXPECT_EQ(model().categoryCount(Category::all), int(store.segues().size())) << "counts ignore category and search";
        EXPECT_EQ(view->subtitleLabel()->text(), QStringLiteral("%1 reusable segments").arg(store.segues().size()));
        // The engine is shared by the cases and its log keeps growing, so the size before the call
        // is what Add is measured against.
        const int before = int(engine.items().size());
        model().addSelectedToLog();
        EXPECT_EQ(engine.items().size() > before, test.canAct) << "Add acts only on a shown selection";
        // This case is picked out by the start of its description; after a change of that text the
        // two checks would silently no longer run.
        if (QString(test.what).startsWith("the menu's")) {
            EXPECT_TRUE(model().isSearchFocused());
            EXPECT_EQ(view->searchField()->text(), "");
        }
        // The view goes before the store reads again, so no old tab reacts to it. The next open()
        // writes the standard records anew, which undoes the deletes of a case.
        view.reset();
        store.reload();
    }
}

TEST_F(SavedSeguesTabTest, CategoryRowsCountAndChooseOnAClick)
{
    open();
    SavedSegueCategoryColumn* column = view->categoryColumn();
    EXPECT_GE(column->width(), SavedSegueCategoryColumn::kMinimumWidth);
    EXPECT_LE(column->width(), SavedSegueCategoryColumn::kMaximumWidth);
    // The row's place is asked from the column itself, so the click lands in it whatever the
    // height of the rows.
    QTest::mouseClick(column, Qt::LeftButton, {}, column->rowRect(Category::voiceTracks).center());
    EXPECT_EQ(model().selectedCategory(), Category::voiceTracks);
    EXPECT_EQ(names(model().filteredSegues()), QStringList{"VT link"});
    const QList<int> counts{model().categoryCount(Category::all), model().categoryCount(Category::voiceTracks),
        model().categoryCount(Category::sweepers), model().categoryCount(Category::songs), model().categoryCount(Category::overlays)};
    // A record can count in several groups, so the four groups add up to 9 over 5 records. VT link
    // alone is in three of them: voice tracks, songs and overlays.
    EXPECT_EQ(counts, (QList<int>{5, 1, 3, 3, 2}));
    QTest::mouseClick(column, Qt::LeftButton, {}, column->rowRect(Category::all).center());
    model().select(id("VT link"));
    processEvents();
    saveScreenshot(*view, "saved-segues-tab");

    model().setSearchText("nothing like this");
    saveScreenshot(*view, "saved-segues-no-match");
    EXPECT_EQ(page(), "no match");

    // A chain wider than its card is cut with a fade.
    QList<ShowSnapshotItem> many;
    // The check for "ID" minds the case, so just "Legal ID" becomes imaging and the other five are
    // songs. The six titles are meant to be too wide for a card in the narrow window set below.
    for (const char* title : {"Morning anthem", "Legal ID", "Traffic bed", "Weather voice track", "Drive-time hit", "Outro"}) {
        many.append(segueItem(title, QString(title).contains("ID") ? "imaging" : "song"));
    }
    // Saved last and so on top, where the low window still shows it. This part leaves a picture to
    // look at and has no expectation of its own.
    store.saveSegue("Long chain", many);
    model().setSearchText("");
    view->resize(640, 300);
    processEvents();
    saveScreenshot(*view, "saved-segues-long-chain");
}

// Keys reach the tab through the pane's interceptors: not while the search field has the focus,
// not while the log has the keyboard.
TEST_F(SavedSeguesTabTest, ArrowsMoveOnlyOutsideTheSearchFieldAndCtrlReturnAddsTheShownSelection)
{
    open();
    view->activateWindow();
    // Keyboard focus depends on an active window, so without one the rest of the test would mean
    // nothing and it stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The search field is the window's first focus; a click on a card takes the focus from it.
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, cardCentre(0));
    QTest::keyClick(view->list(), Qt::Key_Down);
    EXPECT_EQ(selectedName(), "VT link");

    view->searchField()->setFocus();
    processEvents();
    EXPECT_TRUE(model().isSearchFocused());
    // Down and Space both go to the field. Space is typed as text, so the field holds one blank
    // afterwards, and the selected card stays.
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    QTest::keyClick(view->searchField(), Qt::Key_Space);
    EXPECT_EQ(selectedName(), "VT link") << "the search field keeps its keys";
    EXPECT_EQ(view->searchField()->text(), " ");

    // The field still holds a blank, but blanks alone are no search: the list has its five cards
    // and row 2 is Sweeper pair.
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, cardCentre(2));
    EXPECT_FALSE(model().isSearchFocused());
    EXPECT_EQ(selectedName(), "Sweeper pair");
    QTest::keyClick(view->list(), Qt::Key_Up);
    EXPECT_EQ(selectedName(), "VT link");

    // Takes the keyboard from the tab without moving the focus, so the key still reaches the list
    // but must not move the selection.
    model().setKeyboardActive(false);
    QTest::keyClick(view->list(), Qt::Key_Up);
    EXPECT_EQ(selectedName(), "VT link") << "the log has the keyboard";
    model().setKeyboardActive(true);

    // Goes to the tab itself and not to the list. The two rows of VT link arrive in the log in
    // their own order.
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(logTitles(), (QStringList{"Hit", "Talk up"}));
    // VT link is no sweeper, so selecting it here makes a selection that is not shown. Ctrl with
    // Enter, the other key for adding, then leaves the log at its two rows.
    model().setSelectedCategory(Category::sweepers);
    model().select(id("VT link"));
    QTest::keyClick(view.get(), Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(engine.items().size(), 2) << "a hidden selection is not added";
}

// A double click on an unselected card appends its rows once, queued, after the last row, while
// the log plays on the offline output.
TEST_F(SavedSeguesTabTest, ADoubleClickAppendsTheCardOnceWhilePlaying)
{
    // The output is driven by the test's clock, so the engine plays without a sound device and
    // moves on when the clock is advanced.
    OfflineAudioOutput output(engine.audioGraph(), clock);
    output.start();
    const QString tone = home.file("tone.wav");
    ASSERT_TRUE(writeAudioFile(tone, AudioFileFormat::wavFloat, {{sineExpression(440, 0.3)}, 4.0, 48000}));
    PlayoutItem onAir;
    onAir.title = "On air";
    onAir.url = QUrl::fromLocalFile(tone);
    PlayoutItem next = onAir;
    // The copy would otherwise keep the id of the first row, and rows of the log need ids of their
    // own.
    next.id = QUuid::createUuid();
    next.title = "Next";
    engine.appendItems({onAir, next});
    engine.play();
    // Half a second into a file of 4 s, so the first row is still on air while rows are added.
    clock.advance(0.5);
    ASSERT_TRUE(engine.isPlaying());

    open();
    ASSERT_EQ(selectedName(), "Song pair");
    // Row 1 was not selected before, so one gesture has to select the card and add it, and its two
    // rows must not come in twice.
    QTest::mouseDClick(view->list()->viewport(), Qt::LeftButton, {}, cardCentre(1));
    processEvents();
    EXPECT_EQ(selectedName(), "VT link");
    // An ASSERT, because the lines below reach into the log by index and need the four rows to be
    // there.
    ASSERT_EQ(logTitles(), (QStringList{"On air", "Next", "Hit", "Talk up"}));
    EXPECT_EQ(engine.items()[2].status, PlayoutItem::PlayoutStatus::queued);
    EXPECT_EQ(engine.items()[3].status, PlayoutItem::PlayoutStatus::queued);
    EXPECT_TRUE(engine.items()[3].isVoiceTrack);
    EXPECT_EQ(engine.currentIndex(), 0);

    // The card's add button, twice: two independent copies.
    const QRect row = view->list()->visualRect(view->cards()->index(0));
    // The button is painted by the delegate and is no widget, so its place is worked out from the
    // card's rectangle and the click goes to the viewport.
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, SavedSegueCardDelegate::addButtonRect(row).center());
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, SavedSegueCardDelegate::addButtonRect(row).center());
    EXPECT_EQ(logTitles(), (QStringList{"On air", "Next", "Hit", "Talk up", "Opener", "Closer", "Opener", "Closer"}));
    // Rows 4 and 6 are both "Opener", from the first and the second click. Different ids show that
    // each click made rows of its own.
    EXPECT_NE(engine.items()[4].id, engine.items()[6].id);

    store.saveSegue("Nothing", {});
    model().addToLog(id("Nothing"));
    // Two rows at the start, two from VT link and twice two from Song pair make 8, and the empty
    // segue leaves it at that.
    EXPECT_EQ(engine.items().size(), 8) << "an empty segue adds nothing";
    EXPECT_TRUE(engine.isPlaying());
}

TEST_F(SavedSeguesTabTest, DeleteFromTheMenuWritesTheFileAndTellsTheApplication)
{
    open();
    // Counts how often the application is told. The observer hangs on the receiver, which is
    // declared later and so goes before the counter it writes to.
    int posted = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().observe(NotificationName::savedSeguesDidChange, &receiver, [&](const Notification&) { ++posted; });
    model().select(id("VT link"));
    // Index 1 is VT link, the second newest. The menu has no parent, so the pointer here owns it;
    // its action is triggered directly and the menu is never opened.
    std::unique_ptr<QMenu> menu(view->makeCardMenu(store.segues()[1], nullptr));
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts.append(action->isSeparator() ? "-" : action->text());
    }
    ASSERT_EQ(texts, (QStringList{"Add to Playout Log", "Preview", "-", "Delete"}));
    // Delete is the last entry, which the ASSERT above has made sure of before anything is
    // triggered.
    menu->actions().last()->trigger();

    EXPECT_EQ(posted, 1);
    EXPECT_EQ(selectedName(), "Song pair");
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks at the bytes on disk, so a delete that changed just the list in memory would fail
    // here.
    const QByteArray written = file.readAll();
    EXPECT_FALSE(written.contains("VT link"));
    EXPECT_TRUE(written.contains("Bed and ID"));
    // A second store reads the same file, which shows that it is still well formed: 5 records less
    // 1 make 4.
    SavedSegueStore reread(QUrl::fromLocalFile(storePath()));
    EXPECT_EQ(reread.segues().size(), 4);
}

// Dragging a card carries its rows; dropped on the log they go in at the drop row.
TEST_F(SavedSeguesTabTest, ADraggedCardDropsItsRowsAtTheDropRow)
{
    PlayoutItem first;
    first.title = "First";
    first.url = QUrl::fromLocalFile("/music/first.mp3");
    PlayoutItem last = first;
    last.id = QUuid::createUuid();
    last.title = "Last";
    engine.appendItems({first, last});
    open();
    QList<QByteArray> dragged;
    // Takes the place of the system's drag, which would wait for a real mouse. It keeps the
    // payload of each drag, so the test can count drags and drop the data itself.
    view->setDragRunner([&](std::unique_ptr<QMimeData> data, QWidget*) { dragged.append(dragPayloadData(*data)); });

    const QPoint start = cardCentre(2);
    QTest::mousePress(view->list()->viewport(), Qt::LeftButton, {}, start);
    // Four pixels beyond the distance at which Qt counts a move as a drag; a shorter move would
    // still be a click.
    const QPoint away = start + QPoint(QApplication::startDragDistance() + 4, 0);
    // The event says that the left button is held during the move, which is what tells a drag from
    // mere hovering.
    QMouseEvent move(QEvent::MouseMove, away, view->list()->viewport()->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->list()->viewport(), &move);
    QTest::mouseRelease(view->list()->viewport(), Qt::LeftButton, {}, away);
    // One press and move must start one drag. The press has also selected the card, which was not
    // the selected one.
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(selectedName(), "Sweeper pair");

    QWidget logWindow;
    PlayoutLogDropHandler drop(engine, logWindow);
    // Row 1 lies between the two rows already in the log, so the card's rows go in after First, in
    // their own order, and push Last down.
    drop.insertDroppedProviders(dragged, 1);
    processEvents();
    EXPECT_EQ(logTitles(), (QStringList{"First", "Laser", "Whoosh", "Last"}));
}

// The pane makes the tab when it is chosen and drops it when another is: coming back starts over.
TEST_F(SavedSeguesTabTest, ThePaneHandsOverItsSearchRequestAndComingBackStartsOver)
{
    // The file is written here and open() is not called, since that would build a second tab
    // beside the one the pane makes.
    putFile(storePath(), toCompactJson(encodeRecordList(standardSegues(), SavedSegueRecord::encode).array));
    MusicLibraryManager library;
    LibraryPaneModel::Services services;
    services.library = &library;
    services.engine = &engine;
    services.savedSegueStore = &store;
    LibraryView pane(services);
    pane.resize(900, 600);
    pane.show();
    pane.pane().selectTab(LibraryTab::savedSegues);
    // The pane owns this tab and keeps it just while it is the chosen one, so the pointer must be
    // fetched again after a change of tab.
    SavedSeguesLibraryView* tab = pane.savedSeguesTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(pane.currentPage(), tab);
    // Leaves a category and a text behind on purpose, so that the fresh tab at the end can be told
    // from the old one.
    tab->model().setSelectedCategory(Category::sweepers);
    tab->searchField()->setText("laser");
    EXPECT_FALSE(tab->model().isSearchFocused());

    // Posted without a window. The pane passes the request on to its tab, which takes the focus
    // and empties the field.
    NotificationCenter::defaultCenter().post(NotificationName::librarySearchRequested, nullptr);
    EXPECT_TRUE(tab->model().isSearchFocused());
    EXPECT_EQ(tab->searchField()->text(), "");

    pane.pane().selectTab(LibraryTab::music);
    // The tab is gone, not just hidden, and the pointer from before must not be used any more.
    EXPECT_EQ(pane.savedSeguesTab(), nullptr);
    pane.pane().selectTab(LibraryTab::savedSegues);
    tab = pane.savedSeguesTab();
    ASSERT_NE(tab, nullptr);
    // Nothing of the old state comes back: the category is All, the search is empty and the newest
    // record is selected.
    EXPECT_EQ(tab->model().selectedCategory(), Category::all);
    EXPECT_EQ(tab->searchField()->text(), "");
    EXPECT_EQ(tab->model().selectedID(), store.segues().first().id);
    EXPECT_FALSE(tab->model().isSearchFocused()) << "a new tab does not take an old request";
}
