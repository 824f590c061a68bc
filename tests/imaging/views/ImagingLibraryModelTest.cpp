/*
 * Drives the model behind the imaging tab and checks how filters, selection, preview, log
 * additions and categories affect one another. The fixture loads a default set of eight carts
 * before each test body; the steps then build on each other, because the selection, its anchor,
 * the current cart and the chosen category carry over from call to call. Results are read from the
 * model and from what the fixture records around it: `previews` and `stops` for sound, `engine`
 * for the log, `alerts` for questions to the operator, `store` for categories.
 */
#include "ImagingTabSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/AddToLogRules.h"
#include "playout/PlayoutDragPayload.h"

#include <QJsonDocument>
#include <QMimeData>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class ImagingLibraryModelTest : public ImagingTabTest {
protected:
    // GoogleTest makes a new fixture object for each test, so each body starts with the default
    // carts loaded. A test that needs other carts calls load() again with its own list.
    ImagingLibraryModelTest() { load(); }
};

} // namespace

// A cart must pass both filters. "id" within Sweepers finds Idents, Slide and Station ID, since
// the search ignores case and looks inside words; Hit Sweep has no "id" and drops out.
TEST_F(ImagingLibraryModelTest, CategoryAndSearchNarrowTheCartsInTitleOrder)
{
    struct Case {
        std::optional<QString> category;
        QString search;
        QStringList titles;
    };
    // Accents count: "é" finds only "Café promo" and "cafe" only "Cafe bed". Category names
    // compare without case. An assigned category takes the place of the type: Morning spot has the
    // type Station Promos and an "o" in its title, yet only Morning lists it.
    const QList<Case> cases = {
        {QString("Sweepers"), "id", {"Idents Sweeper", "Slide sweeper", "Station ID Sweep"}},
        {std::nullopt, "é", {"Café promo"}},
        {std::nullopt, "LOGO", {"Station logo"}},
        {std::nullopt, "cafe", {"Cafe bed"}},
        {QString("Morning"), "", {"Morning spot"}},
        {QString("station promos"), "", {"Café promo", "Station logo"}},
        {QString("Station Promos"), "o", {"Café promo", "Station logo"}},
        {std::nullopt, " ", {"Cafe bed", "Café promo", "Hit Sweep", "Idents Sweeper", "Morning spot", "Slide sweeper",
                                "Station ID Sweep", "Station logo"}},
        {QString("Sweepers"), "zzz", {}},
    };
    // The cases share one model, so each sets both filters; otherwise the previous case would leak
    // into it.
    for (const Case& c : cases) {
        model().setSelectedCategory(c.category);
        model().setSearchText(c.search);
        EXPECT_EQ(visibleTitles(), c.titles) << c.category.value_or("all").toStdString() << " / " << c.search.toStdString();
        // The lookup must be the exact inverse of the visible list after every filter change, so
        // that the position found for an ID is the row it is shown in.
        for (int i = 0; i < model().visibleItemIDs().size(); ++i) {
            EXPECT_EQ(model().visibleItemIndexLookup().value(model().visibleItemIDs().at(i)), i);
        }
    }
    // The last case chose Sweepers with a search that matches nothing, so the category is stored
    // even when no cart is visible.
    EXPECT_EQ(paneCategory, QString("Sweepers")) << "the category is kept where the pane keeps it";

    model().setSelectedCategory(QString("Station Promos"));
    EXPECT_EQ(model().searchPrompt(), "Search station promos...");
    model().setSelectedCategory(std::nullopt);
    EXPECT_EQ(model().searchPrompt(), "Search all imaging...");
}

// With rows counted from 0, Hit Sweep at row 2 is the anchor. A Shift-click on row 4 selects 2 to
// 4, and a following one on row 0 selects 0 to 2. Each range replaces the one before, and the
// clicked cart becomes the current one while the anchor stays.
TEST_F(ImagingLibraryModelTest, ShiftClicksSelectRangesFromAFixedAnchor)
{
    // Title order: Cafe bed, Café promo, Hit Sweep, Idents Sweeper, Morning spot, ...
    model().selectItem(id("Hit Sweep"), false);
    model().selectItem(id("Morning spot"), true);
    EXPECT_EQ(model().selectedItemIDs(), ids({"Hit Sweep", "Idents Sweeper", "Morning spot"}));
    EXPECT_EQ(model().selectedItemID(), id("Morning spot"));
    model().selectItem(id("Cafe bed"), true);
    EXPECT_EQ(model().selectedItemIDs(), ids({"Café promo", "Cafe bed", "Hit Sweep"}));
    EXPECT_EQ(model().selectionAnchorItemID(), id("Hit Sweep"));

    // An anchor that was hidden without a reconcile (the row menu moved it away) makes the
    // Shift-click a plain click, which moves the anchor.
    model().setSelectedCategory(QString("Sweepers"));
    model().selectItem(id("Hit Sweep"), false);
    // The type of Hit Sweep stays as it was; the assigned category alone takes it out of the
    // Sweepers list while it is still the anchor.
    model().assignCategory(QString("Music Beds"), {cart("Hit Sweep")});
    model().selectItem(id("Slide sweeper"), true);
    EXPECT_EQ(model().selectedItemIDs(), ids({"Slide sweeper"}));
    EXPECT_EQ(model().selectionAnchorItemID(), id("Slide sweeper"));
}

// The arrows work on the visible list only. Without a current cart they enter it from the end they
// come from: Up at the last row, Down at the first.
TEST_F(ImagingLibraryModelTest, ArrowsMoveASingleSelectionWithoutWrapping)
{
    model().setSelectedCategory(QString("Sweepers")); // Hit, Idents, Slide, Station ID
    model().moveSelection(-1);
    EXPECT_EQ(model().selectedItemID(), id("Station ID Sweep")) << "Up with no current cart selects the last";
    model().clearSelection();
    model().moveSelection(1);
    EXPECT_EQ(model().selectedItemID(), id("Hit Sweep"));

    model().selectItem(id("Hit Sweep"), false);
    model().selectItem(id("Slide sweeper"), true);
    // Slide sweeper is current at row 2 of 0 to 3. The first step reaches row 3 and the next two
    // stay there. A step also reduces the range to one cart and takes the anchor along, so a later
    // Shift-click starts from the new place.
    model().moveSelection(1);
    model().moveSelection(1);
    model().moveSelection(1);
    EXPECT_EQ(model().selectedItemID(), id("Station ID Sweep"));
    EXPECT_EQ(model().selectedItemIDs(), ids({"Station ID Sweep"}));
    EXPECT_EQ(model().selectionAnchorItemID(), id("Station ID Sweep"));
}

// Changing a filter drops hidden carts from the selection. If the current cart is among them, the
// first selected cart still visible takes over.
TEST_F(ImagingLibraryModelTest, NarrowingTheListKeepsOnlyVisibleSelectedCarts)
{
    model().selectItem(id("Hit Sweep"), false);
    model().selectItem(id("Morning spot"), true); // Hit, Idents, Morning
    model().setSearchText("sweep");
    EXPECT_EQ(model().selectedItemIDs(), ids({"Hit Sweep", "Idents Sweeper"}));
    EXPECT_EQ(model().selectedItemID(), id("Hit Sweep")) << "the current cart moves to the first visible one";

    // Widening the search again does not bring Morning spot back: what a filter dropped is
    // forgotten, not merely hidden.
    model().setSearchText("");
    EXPECT_EQ(model().selectedItemIDs(), ids({"Hit Sweep", "Idents Sweeper"}));
    model().setSearchText("nothing at all");
    EXPECT_FALSE(model().selectedItemID().has_value());
    EXPECT_TRUE(model().selectedItemIDs().isEmpty());

    model().setSearchText("");
    model().setSelectedCategory(QString("Sweepers"));
    EXPECT_FALSE(model().selectedItemID().has_value()) << "no cart is picked when none was current";
}

// Preview mode is a state of its own beside the selection. While it is on, a new current cart
// starts to play; it outlasts the loss of the selection and ends on a toggle or when the view
// disappears.
TEST_F(ImagingLibraryModelTest, PreviewModeFollowsTheSelectionUntilToggledOffOrLeft)
{
    model().togglePreview();
    EXPECT_FALSE(model().isPreviewMode()) << "nothing to preview without a current cart";
    EXPECT_TRUE(previews.isEmpty());

    model().selectItem(id("Station logo"), false);
    model().togglePreview();
    ASSERT_TRUE(model().isPreviewMode());
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0].url, cart("Station logo").url);
    // A preview started here plays the whole cart: from 0 seconds and with no end given.
    EXPECT_EQ(previews[0].start, 0.0);
    EXPECT_FALSE(previews[0].end.has_value());

    // One step up from Station logo, the last title, leads to Station ID Sweep. The move alone
    // asks for the second preview, without another toggle.
    model().moveSelection(-1);
    ASSERT_EQ(previews.size(), 2);
    EXPECT_EQ(previews[1].url, model().currentItem()->url);

    // The log takes the keyboard: the selection goes, the sound and the mode stay.
    NotificationCenter::defaultCenter().post(NotificationName::playoutLogDidBecomeActive);
    EXPECT_FALSE(model().selectedItemID().has_value());
    EXPECT_FALSE(model().isKeyboardActive());
    EXPECT_TRUE(model().isPreviewMode());
    EXPECT_EQ(stops, 0);

    // Leaving the view must stop the sound exactly once, even though no cart has been selected
    // since the log took over.
    model().viewDidDisappear();
    EXPECT_FALSE(model().isPreviewMode());
    EXPECT_EQ(stops, 1);
}

// The shortcut is broadcast to all listeners, so the model compares the sender with its host
// window. A request from another window, or one without a sender, must leave it alone.
TEST_F(ImagingLibraryModelTest, PreviewSelectionAnswersOnlyForTheHostWindowWhileNotSearching)
{
    QWidget window;
    QWidget other;
    model().setHostWindow(&window);
    model().selectItem(id("Hit Sweep"), false);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(NotificationName::previewShortcutRequested, &other);
    center.post(NotificationName::previewShortcutRequested);
    EXPECT_FALSE(model().isPreviewMode());
    // A focused search field blocks the request even from the right window; once the focus is gone
    // the same request works.
    model().setSearchFocused(true);
    center.post(NotificationName::previewShortcutRequested, &window);
    EXPECT_FALSE(model().isPreviewMode());
    model().setSearchFocused(false);
    center.post(NotificationName::previewShortcutRequested, &window);
    EXPECT_TRUE(model().isPreviewMode());
}

// The overlap is the duration minus the segue point, kept between 0 and the duration. With 30 s, a
// point at 27 gives 3; a point at -1 would give 31 and is held at 30; one at 45 would give -15 and
// is held at 0.
TEST_F(ImagingLibraryModelTest, ASeguePointBecomesTheOverlapOfATransition)
{
    struct Case {
        std::optional<double> seguePoint;
        const char* duration;
        std::optional<double> overlap; // none: the default segue stays
    };
    // The last three cases lack a segue point or a duration that can be read as a time, so there
    // is nothing to subtract from and the default settings must stay untouched.
    const QList<Case> cases = {
        {27.0, "0:30", 3.0},
        {-1.0, "0:30", 30.0},
        {45.0, "0:30", 0.0},
        {27.0, nullptr, std::nullopt},
        {27.0, "soon", std::nullopt},
        {std::nullopt, "0:30", std::nullopt},
    };
    for (const Case& c : cases) {
        load({{"1.mp3", "Jingle", "Sweepers", c.duration, nullptr, c.seguePoint}});
        // The same cart is turned into two log items, which must get different IDs so that the log
        // can hold it twice.
        const PlayoutItem first = model().makeLogItem(cart("Jingle"));
        const PlayoutItem second = model().makeLogItem(cart("Jingle"));
        EXPECT_NE(first.id, second.id);
        EXPECT_EQ(first.itemType, PlayoutItem::PlayoutItemType::imaging);
        if (c.overlap) {
            EXPECT_EQ(first.segueToNext.mode, SegueSettings::Mode::transition);
            EXPECT_DOUBLE_EQ(first.segueToNext.overlapSeconds, *c.overlap) << c.seguePoint.value_or(0);
        } else {
            EXPECT_EQ(first.segueToNext, SegueSettings()) << (c.duration ? c.duration : "no duration");
        }
    }
}

// With consecutive imaging forbidden and the log empty, Hit Sweep goes in. Idents Sweeper and
// Slide sweeper would then follow another imaging item, which gives "2 of 3".
TEST_F(ImagingLibraryModelTest, ABatchAddsWhatTheRulesAllowAndOffersTheRest)
{
    UserDefaults::standard().setBool(RuleKey::noConsecutiveImaging, true);
    model().setSelectedCategory(QString("Sweepers"));
    model().selectItem(id("Hit Sweep"), false);
    model().selectItem(id("Slide sweeper"), true);
    model().addSelectedToPlayoutLog();
    EXPECT_EQ(logTitles(), QStringList{"Hit Sweep"});
    ASSERT_EQ(alerts->presented.size(), 1);
    const AlertRequest& request = alerts->presented[0].request;
    EXPECT_EQ(request.title, "Some imaging could not be added");
    // The expected reason comes from the rule check itself, run against the log as it stands after
    // the first addition, so the test does not depend on the wording.
    const std::optional<QString> message = validatePlayoutRules(model().makeLogItem(cart("Idents Sweeper")), engine.items(), {});
    ASSERT_TRUE(message);
    EXPECT_EQ(request.text, "2 of 3 carts were blocked. " + *message + "\nAdd the blocked carts anyway?");
    EXPECT_EQ(request.buttons, (QStringList{"Add Anyway", "Cancel"}));
    // The accepted carts go in after the one already added, in their original order and without
    // the rule stopping them again.
    alerts->answerPending("Add Anyway");
    EXPECT_EQ(logTitles(), (QStringList{"Hit Sweep", "Idents Sweeper", "Slide sweeper"}));

    // A single refused cart asks too; Cancel leaves the log as it was.
    alerts->scriptedButtons = {"Cancel"};
    model().addItemToPlayoutLog(cart("Station logo"));
    EXPECT_EQ(alerts->presented.last().request.title, "Cannot add imaging");
    // The same reason applies as in the batch, because the log still ends with an imaging item.
    EXPECT_EQ(alerts->presented.last().request.text, *message + "\nAdd anyway?");
    EXPECT_EQ(logTitles().size(), 3);
}

TEST_F(ImagingLibraryModelTest, RowActionsAndTheDragActOnTheRightCarts)
{
    model().selectItem(id("Hit Sweep"), false);
    model().selectItem(id("Idents Sweeper"), true);
    // A row inside the selection stands for the whole selection; a row outside it stands only for
    // itself and leaves the selection alone.
    EXPECT_EQ(titles(model().actionTargets(cart("Hit Sweep"))), (QStringList{"Hit Sweep", "Idents Sweeper"}));
    model().addItemsToPlayoutLog(model().actionTargets(cart("Station logo")));
    EXPECT_EQ(logTitles(), QStringList{"Station logo"}) << "a cart outside the selection is added alone";
    EXPECT_EQ(model().selectedItemIDs(), ids({"Hit Sweep", "Idents Sweeper"}));

    // The carts are passed in reverse, which shows that the order in the list decides, not the
    // order of the argument.
    model().addItemsToPlayoutLog({cart("Idents Sweeper"), cart("Hit Sweep")});
    EXPECT_EQ(logTitles(), (QStringList{"Station logo", "Hit Sweep", "Idents Sweeper"})) << "in display order";
    EXPECT_EQ(model().selectedItemIDs(), ids({"Hit Sweep", "Idents Sweeper"})) << "the selection is given back";

    // With nothing selected and no current cart there is nothing to add.
    model().clearSelection();
    model().addSelectedToPlayoutLog();
    EXPECT_EQ(logTitles().size(), 3);

    model().selectItem(id("Hit Sweep"), false);
    model().selectItem(id("Idents Sweeper"), true);
    // Unlike the row menu, a drag started outside the selection replaces the two selected carts
    // with the dragged one.
    const std::unique_ptr<QMimeData> data = model().makeDragMimeData(cart("Station logo"));
    EXPECT_EQ(model().selectedItemIDs(), ids({"Station logo"})) << "a drag carries and selects one cart";
    const QJsonObject payload = QJsonDocument::fromJson(dragPayloadData(*data)).object();
    EXPECT_EQ(payload.value("itemType").toString(), "imaging");
    EXPECT_EQ(payload.value("title").toString(), "Station logo");
}

// The two menus differ in what follows the move: the row menu leaves the selection as it is, while
// the selection bar's menu drops carts that the category filter now hides.
TEST_F(ImagingLibraryModelTest, CategoryMenusMoveCartsAndTheBarMenuReconciles)
{
    model().setSelectedCategory(QString("Sweepers"));
    model().selectItem(id("Hit Sweep"), false);
    model().selectItem(id("Idents Sweeper"), true);
    model().assignCategory(QString("Music Beds"), model().actionTargets(cart("Hit Sweep")));
    EXPECT_EQ(visibleTitles(), (QStringList{"Slide sweeper", "Station ID Sweep"}));
    EXPECT_EQ(model().selectedItemIDs().size(), 2) << "the row menu leaves the hidden carts selected";
    // selectedItems() returns visible carts only, so two selected IDs can yield an empty list.
    EXPECT_EQ(titles(model().selectedItems()), QStringList{});

    // Passing no category removes the assignment; both carts fall back to their type and show up
    // in Sweepers again, ready for the second half.
    model().assignCategory(std::nullopt, {cart("Hit Sweep"), cart("Idents Sweeper")});
    model().selectItem(id("Hit Sweep"), false);
    model().selectItem(id("Idents Sweeper"), true);
    model().assignCategoryToSelection(QString("Music Beds"));
    EXPECT_EQ(model().selectedItemIDs(), ids({"Slide sweeper"})) << "the bar's menu drops the hidden carts";
    EXPECT_EQ(model().selectedItemID(), id("Slide sweeper"));
    EXPECT_EQ(titles(store->itemsInCustomCategory("Music Beds")), (QStringList{"Cafe bed", "Hit Sweep", "Idents Sweeper"}));
}

// The ID tells a new category from a rename: a known ID updates its category, a new one adds one.
// In both cases a name that another category holds is refused.
TEST_F(ImagingLibraryModelTest, SavingACategoryRefusesTakenNamesAndFollowsARename)
{
    model().setSelectedCategory(QString("Morning"));
    ImagingCustomCategory copy = *model().customCategoryNamed("Morning");
    const bool publishedBefore = store->categoryPublishesMetadata(QString("MORNING"));

    ImagingCustomCategory fresh{QUuid::createUuid(), "MORNING", "#112233", "bolt.fill"};
    // The opposite of the present publishing flag is passed, so a refusal that still wrote the
    // flag would be noticed.
    EXPECT_EQ(model().saveEditedCategory(fresh, !publishedBefore), ImagingLibraryModel::SaveResult::nameTaken);
    EXPECT_EQ(store->customCategories().size(), 1);
    EXPECT_EQ(store->categoryPublishesMetadata(QString("MORNING")), publishedBefore) << "nothing changes";

    fresh.name = "Evening";
    EXPECT_EQ(model().saveEditedCategory(fresh, true), ImagingLibraryModel::SaveResult::saved);
    EXPECT_TRUE(store->categoryPublishesMetadata(QString("Evening")));
    // By now `fresh` is stored as Evening, so this is a rename. Case and the blank at the end are
    // ignored, and the name collides with Morning.
    fresh.name = "morning ";
    EXPECT_EQ(model().saveEditedCategory(fresh, true), ImagingLibraryModel::SaveResult::nameTaken) << "a rename too";

    // `copy` kept the ID of Morning, so saving it renames that category. The selected filter and
    // the cart assigned to it must both follow, or the list would turn up empty.
    copy.name = "Breakfast";
    EXPECT_EQ(model().saveEditedCategory(copy, false), ImagingLibraryModel::SaveResult::saved);
    EXPECT_EQ(model().selectedCategory(), QString("Breakfast"));
    EXPECT_EQ(visibleTitles(), QStringList{"Morning spot"});

    // Deleting a category that is not selected leaves the filter alone. Deleting the selected one
    // falls back to all imaging, and its cart remains: all eight are listed.
    model().deleteCategory("Evening");
    EXPECT_EQ(model().selectedCategory(), QString("Breakfast"));
    model().deleteCategory("Breakfast");
    EXPECT_FALSE(model().selectedCategory().has_value());
    EXPECT_EQ(visibleTitles().size(), 8);
}
