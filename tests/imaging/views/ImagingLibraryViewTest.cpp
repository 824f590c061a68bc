/*
 * Runs the imaging tab as a real widget and checks both directions: what the store and the model
 * hold must appear in the table, sidebar, menus, preview strip and scan progress, and clicks, keys
 * and menu actions must reach the model. Most tests change the model or the store and read the
 * widgets straight after, as updates arrive by signal; events are processed where painting, layout
 * or focus matters. Some tests put the view under a local window and must detach it before they
 * end, since a Qt parent deletes its children and the fixture owns the view. One test builds the
 * whole library pane around the tab.
 */
#include "ImagingTabSupport.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "library/MusicLibraryManager.h"
#include "platform/views/CustomCategorySidebarRow.h"
#include "imaging/views/ImagingCartTableModel.h"
#include "imaging/views/ImagingCategoryEditorSheet.h"
#include "imaging/views/ImagingCategorySidebarView.h"
#include "imaging/views/ImagingImportProgressView.h"
#include "platform/views/ImagingPreviewStatusOverlay.h"
#include "platform/views/SlideInReveal.h"
#include "library/views/LibraryView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/views/NamedColor.h"
#include "playout/SavedSegueStore.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Separators become "-", so one comparison covers the entries, their order and their grouping.
QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// Finds the first action with exactly this text, or null if the menu has none.
QAction* actionNamed(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

class ImagingLibraryViewTest : public ImagingTabTest {
protected:
    // Gives each row as "name count", with " *" after the selected one, for example "Sweepers 4
    // *", so a single list comparison checks names, order, counts and selection.
    QStringList sidebarRows()
    {
        QStringList rows;
        for (const CustomCategorySidebarRow* row : view->sidebar()->rows()) {
            rows.append(QStringLiteral("%1 %2%3").arg(row->categoryName()).arg(row->count()).arg(row->isSelected() ? " *" : ""));
        }
        return rows;
    }
};

} // namespace

// The scan only swaps the page that is shown. The split with its category, search text and
// selection stays alive behind it and must come back unchanged.
TEST_F(ImagingLibraryViewTest, AScanReplacesTheTabAndTheSplitComesBackAsItWas)
{
    load();
    view->show();
    EXPECT_EQ(view->currentContent(), view->split());
    model().setSelectedCategory(QString("Sweepers"));
    view->searchField()->setText("sweep");
    model().selectItem(id("Hit Sweep"), false);

    // The counters are cleared before the scan is announced, so the progress page opens at zero. A
    // total of 0 must still read as 0%, with no division by zero showing through.
    store->setImportTotal(0);
    store->setImportCurrent(0);
    store->setImportProgress(0);
    store->setIsImporting(true);
    EXPECT_EQ(view->currentContent(), view->progressView());
    EXPECT_EQ(view->progressView()->percentLabelText(), "0%");
    EXPECT_EQ(view->progressView()->countsLabelText(), "0 / 0 files");
    EXPECT_EQ(view->progressView()->remainingLabelText(), "0 remaining");
    // 100 of 300 files leave 200 remaining, and a progress of 0.333 is shown as 33%.
    store->setImportTotal(300);
    store->setImportCurrent(100);
    store->setImportProgress(0.333);
    store->setImportCurrentTitle("Station ID Sweep.mp3");
    EXPECT_EQ(view->progressView()->percentLabelText(), "33%");
    EXPECT_EQ(view->progressView()->countsLabelText(), "100 / 300 files");
    EXPECT_EQ(view->progressView()->remainingLabelText(), "200 remaining");
    // Pending layout and paint events have to run before the picture is taken.
    processEvents();
    saveScreenshot(*view, "imaging-tab-scan-progress");

    store->setIsImporting(false);
    EXPECT_EQ(view->currentContent(), view->split());
    EXPECT_EQ(model().selectedCategory(), QString("Sweepers"));
    EXPECT_EQ(view->searchField()->text(), "sweep");
    EXPECT_EQ(model().selectedItemID(), id("Hit Sweep"));
}

TEST_F(ImagingLibraryViewTest, AnEmptyStoreShowsOnlyTheMessage)
{
    // An empty list means a store without carts; load() with no argument would bring in the
    // default ones.
    load({});
    view->show();
    EXPECT_EQ(view->currentContent(), view->emptyView());
    // The sidebar belongs to the split, so it is hidden along with it while the message page is
    // shown.
    EXPECT_FALSE(view->sidebar()->isVisible());
    const QList<QLabel*> labels = view->emptyView()->findChildren<QLabel*>();
    const bool hasTitle = std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "No Imaging Loaded"; });
    EXPECT_TRUE(hasTitle);
}

// Each cart counts once, under its assigned category or else its type: 0 + 1 + 1 + 2 + 4 makes the
// 8 of All Imaging. Evening is listed although it is empty, because the operator created it.
TEST_F(ImagingLibraryViewTest, TheSidebarCountsEveryCategoryWhateverTheSearch)
{
    load();
    store->addCustomCategory("Evening", "#2563EB", "moon.stars.fill");
    view->show();
    const QStringList expected = {"All Imaging 8 *", "Evening 0", "Morning 1", "Music Beds 1", "Station Promos 2", "Sweepers 4"};
    EXPECT_EQ(sidebarRows(), expected);
    // The search narrows the table to one cart, but the counts describe the store and must not
    // move.
    view->searchField()->setText("logo");
    EXPECT_EQ(sidebarRows(), expected);

    // Row 0 is All Imaging, so row 5 is Sweepers. Emitting the row's signal stands in for a mouse
    // click.
    view->sidebar()->rows().at(5)->clicked();
    EXPECT_EQ(model().selectedCategory(), QString("Sweepers"));
    EXPECT_EQ(sidebarRows().at(5), "Sweepers 4 *");

    // Only the operator's own categories can be edited or deleted.
    std::unique_ptr<QMenu> typeMenu(view->sidebar()->makeRowMenu("Sweepers", nullptr));
    EXPECT_TRUE(typeMenu->isEmpty());
    std::unique_ptr<QMenu> customMenu(view->sidebar()->makeRowMenu("Evening", nullptr));
    EXPECT_EQ(actionTexts(*customMenu), (QStringList{"Edit Category", "Delete Category"}));

    // A store without custom categories lists the types of its carts.
    paneCategory.reset();
    load({{"1.mp3", "A", "Sweepers"}, {"2.mp3", "B", "Uncategorized"}});
    // Types without carts get no row here, unlike the empty custom category above.
    EXPECT_EQ(sidebarRows(), (QStringList{"All Imaging 2 *", "Sweepers 1", "Uncategorized 1"}));
}

TEST_F(ImagingLibraryViewTest, TheTableShowsTheVisibleCartsAndTheirSelection)
{
    load();
    // The tester watches the model for the rest of the test and aborts at the first inconsistent
    // signal or index, so the later selection and filter changes are checked as well.
    QAbstractItemModelTester tester(view->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ImagingCartTableModel& table = *view->tableModel();
    ASSERT_EQ(table.rowCount(), 8);
    EXPECT_EQ(table.index(0, ImagingCartTableModel::titleColumn).data().toString(), "Cafe bed");
    EXPECT_EQ(table.index(0, ImagingCartTableModel::durationColumn).data().toString(), "--:--");
    // Row 4 is Morning spot, whose assigned category and type differ, so the two columns can be
    // told apart.
    EXPECT_EQ(table.index(4, ImagingCartTableModel::categoryColumn).data().toString(), "Morning");
    EXPECT_EQ(table.index(4, ImagingCartTableModel::typeColumn).data().toString(), "Station Promos");
    // The category colour exists only for a cart in a custom category; Cafe bed in row 0 has none
    // and returns an invalid colour.
    EXPECT_TRUE(table.index(4, 0).data(ImagingCartTableModel::CategoryColorRole).value<QColor>().isValid());
    EXPECT_FALSE(table.index(0, 0).data(ImagingCartTableModel::CategoryColorRole).value<QColor>().isValid());

    model().selectItem(id("Café promo"), false);
    // The Shift-click selects rows 1 and 2 and makes row 2 current. The current cart is filled
    // more strongly (0.3) than the other selected one (0.2); the tolerance allows for the rounding
    // of alpha in QColor.
    model().selectItem(id("Hit Sweep"), true);
    const QColor current = table.index(2, 0).data(ImagingCartTableModel::SelectionFillRole).value<QColor>();
    const QColor other = table.index(1, 0).data(ImagingCartTableModel::SelectionFillRole).value<QColor>();
    EXPECT_NEAR(current.alphaF(), 0.3, 0.01);
    EXPECT_NEAR(other.alphaF(), 0.2, 0.01);

    // Under a category filter both columns return empty text, while the rows themselves follow the
    // filter.
    model().setSelectedCategory(QString("Station Promos"));
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_TRUE(table.index(0, ImagingCartTableModel::typeColumn).data().toString().isEmpty());
    EXPECT_TRUE(table.index(0, ImagingCartTableModel::categoryColumn).data().toString().isEmpty());
}

// The selection bar appears from two selected carts on. A row menu acts on the whole selection
// when its row belongs to it, and its first entry says so.
TEST_F(ImagingLibraryViewTest, MenusAndTheSelectionBarActOnTheSelection)
{
    load();
    view->show();
    model().setSelectedCategory(QString("Sweepers"));
    model().selectItem(id("Hit Sweep"), false);
    EXPECT_FALSE(view->selectionBar()->isVisible());
    model().selectItem(id("Idents Sweeper"), true);
    EXPECT_TRUE(view->selectionBar()->isVisible());

    // The menus are made without a parent, so the test owns and deletes them.
    std::unique_ptr<QMenu> inside(view->makeRowMenu(cart("Hit Sweep"), nullptr));
    EXPECT_EQ(actionTexts(*inside), (QStringList{"Add Selected to Playout Log", "-", "Preview", "-", "Custom Category"}));
    std::unique_ptr<QMenu> outside(view->makeRowMenu(cart("Station ID Sweep"), nullptr));
    EXPECT_EQ(outside->actions().first()->text(), "Add to Playout Log");

    // Preview from the row menu plays the clicked cart once and leaves preview mode off, so later
    // selection changes stay silent.
    actionNamed(*inside, "Preview")->trigger();
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0].url, cart("Hit Sweep").url);
    EXPECT_FALSE(model().isPreviewMode());

    QMenu* submenu = actionNamed(*inside, "Custom Category")->menu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->actions().first()->text(), "None");
    // Both selected carts leave Sweepers. The row menu does not tidy the selection, so the bar
    // goes on counting IDs that the list no longer shows.
    actionNamed(*submenu, "Music Beds")->trigger();
    EXPECT_EQ(view->selectionCountLabel()->text(), "2 selected") << "hidden carts still count";

    // A plain click replaces the hidden selection. These two are the last carts in Sweepers.
    model().selectItem(id("Slide sweeper"), false);
    model().selectItem(id("Station ID Sweep"), true);
    QMenu barMenu;
    view->fillCategoryMenu(barMenu);
    // The bar's menu does tidy up: with Sweepers now empty, no visible cart can take over, so the
    // selection ends and the bar goes.
    actionNamed(barMenu, "Station Promos")->trigger();
    EXPECT_TRUE(model().selectedItemIDs().isEmpty()) << "nothing of Sweepers is left to select";
    EXPECT_FALSE(view->selectionBar()->isVisible());
}

// Whether a key acts depends on the model's keyboard state: the tab has the keys at first, loses
// them to the log and gets them back through activateKeyboardSelection(), but a focused search
// field still comes first.
TEST_F(ImagingLibraryViewTest, SpaceAndArrowsActOnTheTabOnlyWhileItHasTheKeys)
{
    load();
    QWidget window;
    view->setParent(&window);
    window.resize(980, 620);
    window.show();
    model().setSelectedCategory(QString("Sweepers"));
    // The event goes straight to the table whatever widget has the focus, so a key that does
    // nothing was turned down by the tab and not merely delivered elsewhere.
    const auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(view->table(), &event);
    };
    press(Qt::Key_Down);
    EXPECT_EQ(model().selectedItemID(), id("Hit Sweep"));
    press(Qt::Key_Space);
    EXPECT_TRUE(model().isPreviewMode());
    press(Qt::Key_Space);
    EXPECT_FALSE(model().isPreviewMode());

    // Losing the keys to the log also clears the selection. Down must not start a new one, and
    // Space must not start a preview.
    NotificationCenter::defaultCenter().post(NotificationName::playoutLogDidBecomeActive);
    press(Qt::Key_Down);
    press(Qt::Key_Space);
    EXPECT_FALSE(model().selectedItemID().has_value());
    EXPECT_FALSE(model().isPreviewMode());

    view->searchField()->setFocus();
    model().activateKeyboardSelection();
    // The focus is set on the model explicitly, so the check does not depend on the platform
    // giving the field real focus.
    model().setSearchFocused(true);
    press(Qt::Key_Down);
    EXPECT_FALSE(model().selectedItemID().has_value()) << "typing in the search field never moves the selection";
    // Without this the local window would delete the view as its child, and the fixture would then
    // delete it again.
    view->setParent(nullptr);
}

TEST_F(ImagingLibraryViewTest, TheTabWithACategoryASelectionAndThePreviewStrip)
{
    load();
    store->addCustomCategory("Evening", "#2563EB", "moon.stars.fill");
    // Idents Sweeper joins Morning spot in the custom category, which gives the "2 carts ready" in
    // the header and enough carts for a multiple selection.
    store->setCustomCategory(QString("Morning"), id("Idents Sweeper"));
    view->show();
    model().setSelectedCategory(QString("Morning"));
    EXPECT_EQ(view->headerTitleLabel()->text(), "Morning");
    EXPECT_EQ(view->headerCountLabel()->text(), "2 carts ready");
    model().selectItem(id("Idents Sweeper"), false);
    model().selectItem(id("Morning spot"), true);
    EXPECT_FALSE(view->previewStrip()->isVisible());
    model().togglePreview();
    EXPECT_TRUE(view->previewStrip()->isVisible()) << "sliding in";
    // The animation runs on the fixture's clock, so moving it just past the full duration
    // completes the slide without real waiting.
    clock.advance(SlideInReveal::kDurationSeconds + 0.05);
    const ImagingPreviewStatusOverlay::Content& strip = view->previewStrip()->content();
    // Of the two selected carts the strip shows the current one, the last clicked. The subtitle
    // joins its category and its duration.
    EXPECT_EQ(strip.title, "Morning spot");
    EXPECT_EQ(strip.subtitle, "Morning / 0:15");
    EXPECT_EQ(strip.primaryLabel, "Stop");
    EXPECT_TRUE(view->previewStrip()->badge()->isVisible());
    processEvents();
    saveScreenshot(*view, "imaging-tab-category-selection-preview");

    model().setSelectedCategory(std::nullopt);
    // Preview mode is still on, so the new selection replaces the strip's content. The subtitle
    // names the cart's own category although no filter is set, and a missing duration shows as
    // "--:--".
    model().selectItem(id("Cafe bed"), false);
    processEvents();
    saveScreenshot(*view, "imaging-tab-all-imaging");
    EXPECT_EQ(view->previewStrip()->content().subtitle, "Music Beds / --:--");

    view->hide();
    EXPECT_FALSE(model().isPreviewMode()) << "leaving the tab ends preview mode";
    EXPECT_EQ(stops, 1);
}

// The sheet trims what it saves and closes only when the model accepts it; a refused name leaves
// it open with a note, so that the input can be corrected.
TEST_F(ImagingLibraryViewTest, TheCategoryEditorSavesTrimmedChoicesAndKeepsARefusedNameOpen)
{
    load();
    QWidget window;
    view->setParent(&window);
    window.show();
    view->sidebar()->addButton()->click();
    ImagingCategoryEditorSheet* sheet = view->categoryEditor();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleText(), "New Imaging Category");
    EXPECT_EQ(sheet->selectedColor(), QColor("#F59E0B"));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // The title looks at the raw text and the Save button at the trimmed text. Three blanks
    // therefore switch the title to "Edit" but keep Save disabled.
    sheet->nameField()->setText("   ");
    EXPECT_EQ(sheet->titleText(), "Edit Imaging Category");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());

    // Choosing an icon writes its symbol name into the text field, and the highlight follows that
    // choice.
    sheet->iconButton(7)->click();
    EXPECT_EQ(sheet->symbolField()->text(), "bolt.fill");
    EXPECT_TRUE(sheet->iconButton(7)->property("highlighted").toBool());
    EXPECT_FALSE(sheet->iconButton(0)->property("highlighted").toBool());
    saveScreenshot(*sheet, "imaging-category-editor");
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    // Names compare without case, so "morning" collides with Morning. The ticked box must not
    // reach the existing category when the save is refused.
    sheet->nameField()->setText("morning");
    sheet->publishBox()->setChecked(true);
    sheet->saveButton()->click();
    EXPECT_TRUE(sheet->isVisible()) << "a taken name keeps the sheet open";
    EXPECT_TRUE(sheet->nameTakenNote()->isVisible());
    EXPECT_FALSE(store->categoryPublishesMetadata(QString("Morning")));

    sheet->nameField()->setText("Drive");
    sheet->symbolField()->setText("  sparkles ");
    // Only red, green and blue are stored: 10, 20, 30 become 0A, 14, 1E, and the alpha of 128 is
    // dropped.
    sheet->setSelectedColor(QColor(10, 20, 30, 128));
    sheet->saveButton()->click();
    const std::optional<ImagingCustomCategory> drive = model().customCategoryNamed("Drive");
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->iconSymbol, "sparkles");
    EXPECT_EQ(drive->colorHex, "#0A141E");
    EXPECT_TRUE(store->categoryPublishesMetadata(QString("Drive")));

    // A stored colour that cannot be read opens as orange; an empty symbol saves "tag.fill".
    ImagingCustomCategory broken = *drive;
    broken.colorHex = "blue";
    // Written straight to the store, past the editor. Qt knows "blue" as a colour name, but the
    // sheet does not accept it as a stored colour.
    store->updateCustomCategory(broken);
    model().beginEditCategory(*model().customCategoryNamed("Drive"));
    // The pointer is fetched again, because the earlier sheet ended with its save.
    sheet = view->categoryEditor();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->selectedColor(), namedColor(NamedColor::orange));
    // The publishing flag is kept in the store beside the category, so it survives the change of
    // colour and is loaded back into the sheet.
    EXPECT_TRUE(sheet->publishBox()->isChecked());
    sheet->symbolField()->clear();
    sheet->saveButton()->click();
    EXPECT_EQ(model().customCategoryNamed("Drive")->iconSymbol, "tag.fill");
    // The colour was not touched in the sheet, yet saving writes the one it displayed, so the
    // unreadable value is replaced by the hex form of orange.
    EXPECT_EQ(model().customCategoryNamed("Drive")->colorHex, namedColor(NamedColor::orange).name().toUpper());
    view->setParent(nullptr);
}

// Here the pane builds the tab itself and owns what must outlast a change of tab. The category
// filter lives in the pane; the search, the selection and preview mode belong to one visit.
TEST_F(ImagingLibraryViewTest, TheLibraryPaneHostsTheTabAndItsSearchRequests)
{
    load();
    MusicLibraryManager library(QDir(home.path()).filePath("library"));
    SavedSegueStore segues(QUrl::fromLocalFile(QDir(home.path()).filePath("savedSegues.json")));
    LibraryPaneModel::Services services;
    services.library = &library;
    services.engine = &engine;
    services.savedSegueStore = &segues;
    services.imaging = store.get();
    // The pane gets the same recording functions for sound as the fixture uses, so no player is
    // needed.
    services.preview.play = [this](const QUrl& url, double start, std::optional<double> end) {
        previews.append({url, start, end});
    };
    services.preview.stop = [this] { ++stops; };
    // Declared after the library and the segue store, so it is destroyed before them and its
    // pointers to them stay valid for its whole life.
    LibraryView pane(services);
    pane.resize(980, 620);
    pane.show();
    pane.pane().selectTab(LibraryTab::imaging);
    ImagingLibraryView* tab = pane.imagingTab();
    ASSERT_EQ(pane.currentPage(), tab);
    EXPECT_EQ(tab->model().visibleItems().size(), 8);
    tab->model().setSelectedCategory(QString("Sweepers"));
    EXPECT_EQ(pane.pane().selectedImagingCategory, QString("Sweepers"));

    tab->searchField()->setText("hit");
    // A search request empties the field as well as focusing it, so the old "hit" must be gone.
    pane.pane().focusSearch();
    EXPECT_TRUE(tab->searchField()->text().isEmpty());
    EXPECT_TRUE(tab->model().isSearchFocused());

    tab->model().selectItem(id("Hit Sweep"), false);
    tab->model().togglePreview();
    tab->searchField()->setText("hit");
    // Confirms that the text reached the model before the tab is left; otherwise the empty search
    // checked later would prove nothing.
    ASSERT_EQ(tab->model().searchText(), "hit");
    // Leaving through the pane must end preview mode just as hiding the view does.
    pane.pane().selectTab(LibraryTab::music);
    EXPECT_FALSE(tab->model().isPreviewMode());

    // Back on the tab: the category filter stays, the tab's own search and selection are gone.
    pane.pane().selectTab(LibraryTab::imaging);
    EXPECT_EQ(tab->model().selectedCategory(), QString("Sweepers"));
    EXPECT_TRUE(tab->model().searchText().isEmpty());
    EXPECT_TRUE(tab->searchField()->text().isEmpty());
    EXPECT_FALSE(tab->model().selectedItemID().has_value());
    EXPECT_TRUE(tab->model().selectedItemIDs().isEmpty());
}

// As in the music tab: a click on a cart gives the tab the keyboard, so Ctrl+Return adds the
// clicked carts even when the search field had it before.
TEST_F(ImagingLibraryViewTest, CtrlReturnAddsTheClickedCartsEvenAfterTheSearchFieldHadTheKeyboard)
{
    load();
    view->show();
    view->activateWindow();
    // Qt reports focus only in an active window, and activation comes later from the window
    // system, so the test has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    model().setSelectedCategory(QString("Sweepers"));
    view->searchField()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(view->searchField()->hasFocus());

    QTableView* table = view->table();
    const auto rowCentre = [&](int row) { return table->visualRect(table->model()->index(row, 0)).center(); };
    // Item views receive mouse events on their viewport, and visualRect() uses its coordinates, so
    // the click goes there and not to the table.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_FALSE(view->searchField()->hasFocus());
    // The key goes to the tab itself, not to the table. The click has already selected the cart in
    // row 0, and that cart alone must reach the log.
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ControlModifier);
    QApplication::processEvents();

    ASSERT_EQ(engine.items().size(), 1);
    EXPECT_EQ(engine.items()[0].title, model().visibleItems().first().title);
}

TEST_F(ImagingLibraryViewTest, ArrowKeysScrollTheSelectedCartIntoView)
{
    // CartFixture is given plain character pointers, so these arrays have to keep the text alive
    // until load() has run.
    std::vector<QByteArray> files;
    std::vector<QByteArray> titles;
    QList<CartFixture> carts;
    for (int i = 0; i < 80; ++i) {
        files.push_back(QStringLiteral("c%1.mp3").arg(i, 2, 10, QChar('0')).toUtf8());
        // Padding to two digits makes title order equal to number order; without it "Cart 10"
        // would sort before "Cart 2" and the row numbers below would not fit.
        titles.push_back(QStringLiteral("Cart %1").arg(i, 2, 10, QChar('0')).toUtf8());
    }
    for (int i = 0; i < 80; ++i) {
        carts.append(CartFixture{files[i].constData(), titles[i].constData(), "Sweepers"});
    }
    load(carts);
    view->show();
    QTableView* table = view->table();
    // Events run first so that pending scrolling and layout are finished. The row counts only when
    // its first cell lies wholly within the viewport.
    const auto onScreen = [&](int row) {
        QApplication::processEvents();
        return table->viewport()->rect().contains(table->visualRect(table->model()->index(row, 0)));
    };
    // Row 60 has to start out of sight, or the final check would hold without any scrolling.
    ASSERT_FALSE(onScreen(60));
    model().activateKeyboardSelection();
    // The first step selects row 0, as nothing is current yet; the other 60 lead to row 60.
    for (int i = 0; i < 61; ++i) {
        model().moveSelection(1);
    }
    ASSERT_EQ(model().selectedItemID(), model().visibleItems().at(60).id);
    EXPECT_TRUE(onScreen(60));
}
