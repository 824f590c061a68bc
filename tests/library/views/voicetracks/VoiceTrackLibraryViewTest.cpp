// The Voice Tracks tab: filtering and sidebar counts, the selection, the keys, adding to the log,
// preview mode, new takes and deleted categories, on a library written to a temporary home, a
// real engine and a recording previewer.

#include "VoiceTrackTabSupport.h"

#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "library/MusicLibraryManager.h"
#include "library/views/LibraryView.h"
#include "library/views/voicetracks/VoiceTrackTableModel.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/ImagingPreviewStatusOverlay.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/SlideInReveal.h"
#include "playout/AddToLogRules.h"
#include "playout/SavedSegueStore.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace kestovane::test {
namespace {

// Each entry stores its category differently: none at all, only spaces, a lower-case
// "uncategorized", a plain name, the same name with a leading space, and another name. Tests below
// rely on the order as well, for example on "Spaced" being row 4, so new entries belong at the end
// and change the expected counts.
QList<TakeFixture> filedTakes()
{
    return {
        {"Morning link"},
        {"Blank filed", "   "},
        {"Lower filed", "uncategorized"},
        {"Headlines", "News"},
        {"Spaced", " News"},
        {"Sports wrap", "Sport"},
    };
}

TEST_F(VoiceTrackTabTest, CategoriesAndSearchNarrowTheTakesWhileTheSidebarCountsStoredNames)
{
    load(filedTakes(), {"News", "Sport"});
    const struct {
        // No value means no category filter, while "Uncategorized" is passed as a name like the
        // others. The titles do not contain "uncat" or "ew", so those two cases match through the
        // category the take is shown under. The "WRAP" case ignores letter case, and the search of
        // three spaces narrows nothing.
        std::optional<QString> category;
        QString search;
        QStringList titles;
    } cases[] = {
        {std::nullopt, "", {"Morning link", "Blank filed", "Lower filed", "Headlines", "Spaced", "Sports wrap"}},
        {std::nullopt, "uncat", {"Morning link", "Blank filed", "Lower filed"}},
        {std::nullopt, "ew", {"Headlines", "Spaced"}},
        {std::nullopt, "WRAP", {"Sports wrap"}},
        {QString("News"), "   ", {"Headlines", "Spaced"}},
        {QString("Uncategorized"), "", {"Morning link", "Blank filed", "Lower filed"}},
        {QString("Sport"), "link", {}},
    };
    for (const auto& c : cases) {
        // Category and search are both set on each pass, so no case inherits a filter from the one
        // before. The last case needs both at once: "Morning link" matches the text but lies
        // outside Sport, so the list is empty.
        model().setSelectedCategory(c.category);
        model().setSearchText(c.search);
        EXPECT_EQ(visibleTitles(), c.titles) << c.category.value_or("all").toStdString() << " / " << c.search.toStdString();
    }
    model().setSelectedCategory(QString("News"));
    model().setSearchText("");
    // Only absent names count as uncategorised, and " News" is not counted under "News".
    EXPECT_EQ(sidebarRows(), (QStringList{"All Voice Tracks 6", "Uncategorized 1", "News 1 *", "Sport 1"}));
    EXPECT_EQ(view->headerTitleLabel()->text(), "News");
    // The header agrees with the list rather than with the sidebar. "Headlines" and "Spaced" both
    // show under News, which gives 2 here beside a sidebar count of 1.
    EXPECT_EQ(view->headerCountLabel()->text(), "2 takes ready");
}

TEST_F(VoiceTrackTabTest, ShiftClicksMeasureFromTheAnchorAndArrowsMoveOneTake)
{
    load(fiveTakes());
    // The second argument is the Shift state of the click: true extends from the anchor, false
    // starts afresh and sets the anchor.
    model().selectTrack(id("Take 3"), true);
    EXPECT_EQ(model().selectedIDs(), ids({"Take 3"})) << "no anchor yet: the take alone";
    EXPECT_EQ(model().selectionAnchorID(), id("Take 3"));

    model().selectTrack(id("Take 2"), false);
    model().selectTrack(id("Take 5"), true);
    EXPECT_EQ(model().selectedIDs(), ids({"Take 2", "Take 3", "Take 4", "Take 5"}));
    // The range is measured again from Take 2 and replaces the former one, so Takes 3 to 5 drop
    // out instead of being merged with Take 1. The focus goes to the take clicked last while the
    // anchor stays where it was.
    model().selectTrack(id("Take 1"), true);
    EXPECT_EQ(model().selectedIDs(), ids({"Take 1", "Take 2"}));
    EXPECT_EQ(model().selectionAnchorID(), id("Take 2"));
    EXPECT_EQ(model().selectedID(), id("Take 1"));

    model().setSearchText("Take 4");
    model().selectTrack(id("Take 4"), true);
    EXPECT_EQ(model().selectedIDs(), ids({"Take 4"})) << "the anchor is hidden: the take alone";
    // The filter has to go before the arrow steps, or Take 4 would be both the first and the last
    // row.
    model().setSearchText("");

    model().clearSelection();
    model().moveSelection(-1);
    EXPECT_EQ(model().selectedID(), id("Take 5")) << "up with nothing focused: the last take";
    model().clearSelection();
    model().moveSelection(1);
    EXPECT_EQ(model().selectedID(), id("Take 1")) << "down with nothing focused: the first take";
    model().moveSelection(-1);
    EXPECT_EQ(model().selectedID(), id("Take 1")) << "up on the first stays";
    // The Shift-click makes Take 3 the focused take, so one step down lands on Take 4. Whatever
    // range the click built is dropped.
    model().selectTrack(id("Take 3"), true);
    model().moveSelection(1);
    EXPECT_EQ(model().selectedIDs(), ids({"Take 4"})) << "arrows never extend";
}

TEST_F(VoiceTrackTabTest, ASearchKeepsOnlyVisibleSelectedTakesAndAFocusRequestEmptiesIt)
{
    load({{"Weather 1"}, {"Traffic"}, {"Weather 2"}, {"Weather 3"}});
    // Traffic to Weather 3 selects three takes with the focus on Weather 3. The search then hides
    // the focused take, and the focus passes to Weather 2, the selected take that can still be
    // seen.
    model().selectTrack(id("Traffic"), false);
    model().selectTrack(id("Weather 3"), true);
    model().setSearchText("weather 2");
    EXPECT_EQ(model().selectedID(), id("Weather 2"));
    EXPECT_EQ(model().selectedIDs(), ids({"Weather 2"}));

    model().setSearchText("");
    model().selectTrack(id("Traffic"), false);
    model().selectTrack(id("Weather 3"), true);
    // This time the focused take matches, so it keeps the focus and only Traffic leaves the
    // selection. Weather 1 matches too but was not selected, and a search never adds it.
    model().setSearchText("weather");
    EXPECT_EQ(model().selectedID(), id("Weather 3")) << "still visible";
    EXPECT_EQ(model().selectedIDs(), ids({"Weather 2", "Weather 3"}));

    model().selectTrack(id("Weather 2"), false);
    model().setSearchText("traffic");
    EXPECT_EQ(model().selectedID(), id("Traffic"));
    EXPECT_EQ(model().selectedIDs(), ids({"Traffic"})) << "nothing left: the newly focused take alone";
    model().setSearchText("nothing");
    EXPECT_FALSE(model().selectedID().has_value());
    EXPECT_TRUE(model().selectedIDs().isEmpty());

    // Both the field and the model hold a search before the request. Afterwards the field is empty
    // and all four takes are listed, so the request has to clear the filter as well as the visible
    // text.
    view->searchField()->setText("traffic");
    model().setSearchFocusRequest(1);
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    EXPECT_TRUE(model().isSearchFocused());
    EXPECT_EQ(visibleTitles().size(), 4);
}

TEST_F(VoiceTrackTabTest, ArrowsAndSpaceActOnlyWhileTheTabHasTheKeysAndTheSearchHasNot)
{
    load(fiveTakes());
    QWidget window;
    // The preview request is matched against the window the tab sits in, so the view needs a
    // parent window that the test can name as the sender.
    view->setParent(&window);
    window.resize(1000, 620);
    window.show();
    const auto press = [&](Qt::Key key) {
        // The event goes straight to the table and is handled before sendEvent returns. The result
        // can be checked at once, without the window really holding the keyboard focus.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(view->table(), &event);
    };
    press(Qt::Key_Down);
    EXPECT_EQ(model().selectedID(), id("Take 1"));
    press(Qt::Key_Space);
    EXPECT_TRUE(model().isPreviewMode());
    press(Qt::Key_Space);
    EXPECT_FALSE(model().isPreviewMode());

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Once the log has the keys, the same two presses must leave both the selection and the
    // preview as they were: Take 1 stays selected and nothing starts.
    center.post(NotificationName::playoutLogDidBecomeActive);
    EXPECT_FALSE(model().isKeyboardActive());
    press(Qt::Key_Down);
    press(Qt::Key_Space);
    EXPECT_EQ(model().selectedID(), id("Take 1"));
    EXPECT_FALSE(model().isPreviewMode());

    // The library gets the keys back first, so that the search focus alone is what holds the arrow
    // back in the next check.
    center.post(NotificationName::libraryDidBecomeActive);
    model().setSearchFocused(true);
    press(Qt::Key_Down);
    EXPECT_EQ(model().selectedID(), id("Take 1")) << "typing in the search field never moves the selection";

    // The menu's preview request: this window only, never while searching, whatever the keys.
    QWidget other;
    center.post(NotificationName::playoutLogDidBecomeActive);
    center.post(NotificationName::previewShortcutRequested, &window);
    EXPECT_FALSE(model().isPreviewMode()) << "the search field has the keyboard";
    model().setSearchFocused(false);
    // The search is no longer focused here, so the sender is the only thing that tells this
    // request from the next one, which does start the preview.
    center.post(NotificationName::previewShortcutRequested, &other);
    EXPECT_FALSE(model().isPreviewMode());
    center.post(NotificationName::previewShortcutRequested, &window);
    EXPECT_TRUE(model().isPreviewMode());

    view->hide();
    EXPECT_FALSE(model().isPreviewMode()) << "leaving the tab stops the preview";
    center.post(NotificationName::previewShortcutRequested, &window);
    EXPECT_FALSE(model().isPreviewMode()) << "a tab that is not shown does not answer";
    // A QWidget deletes its children, and the window is destroyed at the end of this body while
    // the fixture's unique_ptr still owns the view. Without the detachment the view would be
    // deleted twice.
    view->setParent(nullptr);
}

// A click on a take gives the tab the keyboard, so Ctrl+Return adds the clicked take even after
// the search field had the keyboard.
TEST_F(VoiceTrackTabTest, CtrlReturnAddsTheClickedTakeAfterTheSearchFieldHadTheKeyboard)
{
    load(fiveTakes());
    view->show();
    view->activateWindow();
    // Focus only takes effect in an active window, so the hasFocus checks below mean nothing until
    // the activation has arrived.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->searchField()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(view->searchField()->hasFocus());

    QTableView* table = view->table();
    // Item views take mouse input on their viewport, and visualRect is given in viewport
    // coordinates. Row 1 is the second newest take, "Take 2".
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 0)).center());
    EXPECT_FALSE(view->searchField()->hasFocus());
    EXPECT_EQ(model().selectedIDs(), ids({"Take 2"}));
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(logTitles(), QStringList{"Take 2"});
}

TEST_F(VoiceTrackTabTest, AddingAppendsTheSelectedTakesInListOrderWithoutTheRules)
{
    load(fiveTakes());
    // The rule is switched on and a take already stands in the log, so the three takes that land
    // one after another behind Take 5 show that this way of adding does not consult it.
    UserDefaults::standard().setBool(RuleKey::noConsecutiveImaging, true);
    engine.insertItem(manager->makePlayoutItem(track("Take 5")), 0);
    model().addSelectionToLog();
    EXPECT_EQ(logTitles(), QStringList{"Take 5"}) << "nothing selected adds nothing";

    // The range is made upwards, from Take 4 to Take 2, and the selection is an unordered set. The
    // log order 2, 3, 4 can therefore only come from the list, not from the clicks.
    model().selectTrack(id("Take 4"), false);
    model().selectTrack(id("Take 2"), true);
    model().addSelectionToLog();
    EXPECT_EQ(logTitles(), (QStringList{"Take 5", "Take 2", "Take 3", "Take 4"}));
    EXPECT_EQ(model().selectedIDs().size(), 3) << "the selection stays";
}

TEST_F(VoiceTrackTabTest, PreviewModePlaysTheWholeFocusedTakeAndFollowsTheArrows)
{
    // Ten seconds with 1 cut from the start and 2 from the end leave 7, the length the strip shows
    // further down.
    load({{"Trimmed", nullptr, 10, 1, 2}, {"Next"}, {"Last"}});
    view->show();
    model().togglePreview();
    EXPECT_FALSE(model().isPreviewMode()) << "no focused take: nothing happens";
    EXPECT_TRUE(previewer.plays.empty());

    model().selectTrack(id("Trimmed"), false);
    model().togglePreview();
    ASSERT_EQ(previewer.plays.size(), 1u);
    EXPECT_EQ(previewer.plays[0].url, storedURL("Trimmed"));
    EXPECT_EQ(previewer.plays[0].start, 0.0) << "the trims are not applied";
    EXPECT_FALSE(previewer.plays[0].end.has_value());
    // The strip slides in on the test's clock. The extra 0.05 seconds carries it past the end of
    // the animation, so that the checks see the finished state.
    clock.advance(SlideInReveal::kDurationSeconds + 0.05);
    EXPECT_TRUE(view->previewStrip()->isVisible());
    EXPECT_EQ(view->previewStrip()->content().title, "Trimmed");
    // The strip shows the trimmed length, 10 - 1 - 2 = 7 seconds, although the sound played is the
    // whole file from 0 with no end set.
    EXPECT_EQ(view->previewStrip()->content().subtitle, "Uncategorized / 0:07");
    EXPECT_TRUE(view->previewStrip()->content().secondaryEnabled);

    model().moveSelection(1);
    // This must be an ASSERT, since plays[1] is read next and would be out of range if the arrow
    // had started nothing.
    ASSERT_EQ(previewer.plays.size(), 2u);
    EXPECT_EQ(previewer.plays[1].url, storedURL("Next"));
    EXPECT_EQ(previewer.plays[1].start, 0.0);
    processEvents();
    saveScreenshot(*view, "voice-tracks-tab-preview");

    view->hide();
    EXPECT_FALSE(model().isPreviewMode());
    EXPECT_FALSE(previewer.playing) << "leaving the tab stops the sound";
}

TEST_F(VoiceTrackTabTest, ANewTakeShowsAllVoiceTracksWithTheTakeAloneSelected)
{
    load({{"Old news", "News"}, {"Older news", "News"}}, {"News"});
    // The test begins from the opposite of what it expects, a narrowed category with two takes
    // selected, so that neither the category nor the old selection can pass by chance.
    model().setSelectedCategory(QString("News"));
    model().selectTrack(id("Old news"), false);
    model().selectTrack(id("Older news"), true);

    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording()) << recorder.statusText().toStdString();
    clock.advance(1);
    recorder.stopRecording("Fresh link");
    // The take is filed by the time stopRecording returns, and the list is newest first, so it
    // stands at the front.
    ASSERT_EQ(manager->items().first().title, "Fresh link");

    // The view was given the address of this variable, so it shows what the owner of the tab would
    // remember. No value means all takes.
    EXPECT_EQ(paneCategory, std::nullopt);
    EXPECT_EQ(model().selectedID(), id("Fresh link"));
    EXPECT_EQ(model().selectedIDs(), ids({"Fresh link"}));
    EXPECT_EQ(sidebarRows().first(), "All Voice Tracks 3 *");
}

// In a library column as narrow as a laptop's, the recorder's title field, Stop and clock lie side
// by side while recording, none on another and the clock whole; a take cut by a lost microphone
// says why in the tab, not only in a tooltip, until the next Record.
TEST_F(VoiceTrackTabTest, WhileRecordingTheRecorderReadsWholeAndACutTakeSaysWhyInTheTab)
{
    load({{"Old news"}});
    // Replaces the 1000 by 620 that load sets, to put the recorder bar under pressure for width.
    view->resize(655, 420);
    view->show();
    processEvents();
    view->recordTitleField()->setText(QStringLiteral("Back announce"));
    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording()) << recorder.statusText().toStdString();
    clock.advance(62);
    processEvents();
    saveScreenshot(*view, QStringLiteral("voice-tracks-recording-narrow"));
    // The faults are joined into one string, so that a failure prints each of them and an empty
    // string means there are none.
    EXPECT_EQ(layoutGeometryFaults(*view->recorderBar()).join(u'\n').toStdString(), "");
    QLabel* elapsed = view->elapsedLabel();
    EXPECT_TRUE(elapsed->isVisible());
    EXPECT_GE(elapsed->width(), elapsed->fontMetrics().horizontalAdvance(elapsed->text())) << elapsed->text().toStdString();
    EXPECT_GE(view->recordTitleField()->width(), view->recordTitleField()->minimumWidth());
    EXPECT_GE(view->headerTitleLabel()->width(), view->headerTitleLabel()->sizeHint().width()) << "the heading whole";

    // The end comes from the source, not from a call to stopRecording, so the recorder has to
    // notice it and explain it by itself.
    emit source.takeAborted(VoiceTakeError{VoiceTakeError::inputNotRunningCode, QStringLiteral("capture ended")});
    processEvents();
    ElidedLabel* status = view->recorderStatusLabel();
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "Microphone lost: the take was stopped");
    // The label may break its text over lines, so line breaks are turned into spaces before
    // comparing. A text shortened with an ellipsis would still differ from the full one.
    EXPECT_EQ(status->shownText().replace(u'\n', u' '), status->text()) << "read whole beside the heading";

    recorder.startRecording();
    processEvents();
    EXPECT_NE(status->text(), "Microphone lost: the take was stopped") << "until the next Record";
}

TEST_F(VoiceTrackTabTest, DeletingTheSelectedCategoryReturnsToAllAndItsTakesBecomeUncategorized)
{
    load({{"Headlines", "News"}, {"Link"}}, {"News", "Sport"});
    model().setSelectedCategory(QString("Sport"));
    // Sport is the selected category here, so deleting News must not touch the selection.
    model().deleteCategory("News");
    EXPECT_EQ(paneCategory, QString("Sport")) << "another category was deleted";
    model().setSelectedCategory(QString("News"));
    model().deleteCategory("Sport");
    model().deleteCategory("News");
    EXPECT_EQ(paneCategory, std::nullopt);
    // The sidebar counts a take as uncategorised only when it has no stored name. A count of 2
    // therefore shows that "Headlines" really lost its "News", and is not merely listed elsewhere.
    EXPECT_EQ(sidebarRows(), (QStringList{"All Voice Tracks 2 *", "Uncategorized 2"}));
    model().setSelectedCategory(QString("Uncategorized"));
    EXPECT_EQ(visibleTitles(), (QStringList{"Headlines", "Link"}));
}

TEST_F(VoiceTrackTabTest, ATakeWhoseFileIsAwayIsNamedAsMissingAndReturnsWithItsFile)
{
    load(fiveTakes());
    const QString file = manager->storedFilePath(manager->items().at(1));
    const QString parked = home.file("parked.caf");
    // The file goes away before the new manager is made, so the library is loaded with one
    // recording absent. Position 1 is "Take 2" because takes list newest first.
    ASSERT_TRUE(QFile::rename(file, parked));
    manager = makeManager();
    view = std::make_unique<VoiceTrackLibraryView>(services(), &paneCategory);
    view->resize(1000, 620);
    view->show();
    EXPECT_FALSE(visibleTitles().contains("Take 2"));
    EXPECT_TRUE(view->missingTakesNotice()->isVisibleTo(view.get()));
    EXPECT_EQ(view->missingTakesNotice()->text(), "1 voice track is missing its file: Take 2");
    saveScreenshot(*view, QStringLiteral("voice-tracks-missing-take"));

    // The file returns while the tab is hidden, and showing the tab is what makes it look again.
    // No new manager or view is made for the second half.
    view->hide();
    ASSERT_TRUE(QFile::rename(parked, file));
    view->show();
    EXPECT_TRUE(visibleTitles().contains("Take 2")) << "found again when the tab shows";
    EXPECT_FALSE(view->missingTakesNotice()->isVisibleTo(view.get()));
}

TEST_F(VoiceTrackTabTest, TheTableModelPassesTheItemModelTesterThroughChanges)
{
    load(filedTakes(), {"News", "Sport"});
    // In Fatal mode the tester stops the run at the first broken model rule. It listens to the
    // model's signals, so it has to exist before the changes below are made.
    QAbstractItemModelTester tester(view->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    VoiceTrackTableModel& rows = *view->tableModel();
    ASSERT_EQ(rows.rowCount(), 6);
    const QModelIndex spaced = rows.index(4, VoiceTrackTableModel::categoryColumn);
    EXPECT_EQ(rows.data(spaced, Qt::DisplayRole).toString(), "News");
    EXPECT_EQ(rows.data(rows.index(0, VoiceTrackTableModel::lengthColumn), Qt::DisplayRole).toString(), "0:05");
    model().selectTrack(id("Headlines"), false);
    // The rows shrink step by step under the tester: 6 to 2 by the category, to 1 by the search,
    // and to 0 when that last take is deleted from the library. The selected "Headlines" is hidden
    // on the way.
    model().setSelectedCategory(QString("News"));
    model().setSearchText("spaced");
    manager->deleteTrack(track("Spaced"));
    EXPECT_EQ(rows.rowCount(), 0);
}

TEST_F(VoiceTrackTabTest, TheLibraryPaneMakesTheTabWhenShownAndKeepsItsCategory)
{
    load(filedTakes(), {"News", "Sport"});
    // The fixture's own tab goes first, so that only the pane's tab can answer the notifications
    // and drive the shared previewer.
    view.reset();
    MusicLibraryManager library(QDir(home.path()).filePath("library"));
    SavedSegueStore segues(QUrl::fromLocalFile(QDir(home.path()).filePath("savedSegues.json")));
    LibraryPaneModel::Services services;
    services.library = &library;
    services.engine = &engine;
    services.savedSegueStore = &segues;
    services.preview = previewer.seam();
    services.voiceTracks = {manager.get(), &recorder, &microphone, &settings};
    LibraryView pane(services);
    pane.resize(1000, 620);
    pane.show();
    EXPECT_EQ(pane.voiceTracksTab(), nullptr);
    // The pane makes the tab on demand, which is why the pointer was null just before. The request
    // names the pane's own window as its sender.
    NotificationCenter::defaultCenter().post(NotificationName::voiceTracksLibraryRequested, pane.window());
    VoiceTrackLibraryView* tab = pane.voiceTracksTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(pane.currentPage(), tab);
    EXPECT_TRUE(tab->model().isSearchFocused()) << "the request focuses the tab's search";
    tab->model().setSelectedCategory(QString("Sport"));
    tab->model().selectTrack(id("Sports wrap"), false);
    tab->model().togglePreview();

    pane.pane().selectTab(LibraryTab::music);
    EXPECT_FALSE(previewer.playing) << "leaving the tab stops the sound";
    pane.pane().selectTab(LibraryTab::voiceTracks);
    // The pointer is fetched again because the earlier tab need not have outlived the switch. Only
    // the category comes back, as the pane keeps it, while selection and preview start empty.
    tab = pane.voiceTracksTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->model().selectedCategory(), QString("Sport"));
    EXPECT_FALSE(tab->model().selectedID().has_value()) << "a new visit starts without a selection";
    EXPECT_FALSE(tab->model().isPreviewMode());
    processEvents();
    saveScreenshot(pane, "voice-tracks-tab-in-library-pane");
}

} // namespace
} // namespace kestovane::test
