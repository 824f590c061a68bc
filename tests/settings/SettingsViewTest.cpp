// The settings window's views: the shared rows, the sidebar, the search results and the detail
// switch, offscreen with the dark look. Screenshots go to the test output.

#include "Screenshot.h"
#include "SettingsFixture.h"

#include "platform/views/ElidedLabel.h"
#include "settings/views/SettingsClickableRow.h"
#include "settings/views/SettingsRows.h"
#include "settings/views/SettingsSearchResultsPage.h"
#include "settings/views/SettingsSidebar.h"
#include "settings/views/SettingsView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

namespace kestovane::test {
namespace {

class SettingsViewTest : public SettingsFixture {
protected:
    // Makes a view as if its window had just opened. appear() is called by hand after show(), and
    // the waiting events are handled before the view is returned, so tests can read widgets at
    // once. The view's hooks point to the fixture, so the view has to go first, as it does when a
    // test keeps it in a local variable.
    std::unique_ptr<SettingsView> makeView(int width = 980, int height = 720)
    {
        auto view = std::make_unique<SettingsView>(defaults, &audioSettings, countingHooks(), SettingsView::PageFactory{});
        view->resize(width, height);
        view->show();
        view->model().appear();
        processEvents();
        return view;
    }
    // Replaces the search text by real key presses, so the text takes the same path as an
    // operator's typing, spaces included. The field is cleared first, otherwise a second call
    // would add to the first query.
    void type(SettingsView& view, const QString& text)
    {
        QLineEdit* field = view.sidebar().searchField();
        field->clear();
        QTest::keyClicks(field, text);
        processEvents();
    }
};

TEST_F(SettingsViewTest, TheStepperKeepsItsRangeShowsNegativesAsZeroAndFollowsItsSwitch)
{
    // A negative number is put into the store before the row is built, as the control itself stops
    // at 0. The row has to show it as "0 min".
    defaults.setInteger("ruleArtistMinutes", -5);
    std::unique_ptr<QWidget> row(SettingsRows::minutesStepperRow(defaults, "ruleArtistMinutes", "rulePreventSameArtist"));
    auto* stepper = row->findChild<QSpinBox*>();
    EXPECT_EQ(stepper->text(), "0 min");
    EXPECT_EQ(SettingsRows::minutesText(-5), "0 min");
    // The switch has not been stored yet, so the stepper goes by its fallback value, which is on.
    EXPECT_TRUE(stepper->isEnabled());
    // 300 is over the limit of 240, so 240 is what reaches the store. Stepping up from there
    // changes nothing, and stepping down from 0 stays at 0.
    stepper->setValue(300);
    EXPECT_EQ(defaults.exactInteger("ruleArtistMinutes"), 240);
    stepper->stepUp();
    EXPECT_EQ(stepper->value(), 240);
    stepper->setValue(0);
    stepper->stepDown();
    EXPECT_EQ(defaults.exactInteger("ruleArtistMinutes"), 0);
    // The switch is turned off in the preferences and not through a widget, so the row has to
    // watch the key to disable its stepper.
    defaults.setBool("rulePreventSameArtist", false);
    EXPECT_FALSE(stepper->isEnabled());
}

TEST_F(SettingsViewTest, RowTextsAsTheOperatorReadsThem)
{
    struct Case {
        QString shown;
        QString expected;
    };
    // The percent text rounds to the nearest whole number: 0.456 is 45.6 percent and shows as 46%.
    // The folder label names the last path part alone.
    const Case cases[] = {
        {SettingsRows::removeFolderLabel(QUrl::fromLocalFile("/Volumes/Audio/Jingles")), "Remove Jingles"},
        {SettingsRows::percentText(0.456), "46%"},
        {SettingsRows::countText(12, 340), "12 / 340"},
        {SettingsRows::changelogVersionText("1.4", "2026-03-01"), "1.4 • 2026-03-01"},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(row.shown, row.expected);
    }
    // The path has 63 characters, far more than a row 260 pixels wide has room for. The label must
    // still return the whole path from text(), and the button is named after the last folder.
    const QString longPath = "/Volumes/Audio/" + QString(40, 'x') + "/Jingles";
    std::unique_ptr<QWidget> row(SettingsRows::folderRow(QUrl::fromLocalFile(longPath), {}));
    row->resize(260, 30);
    row->show();
    auto* remove = row->findChild<QPushButton*>();
    EXPECT_EQ(remove->accessibleName(), "Remove Jingles");
    auto* path = row->findChild<ElidedLabel*>();
    EXPECT_EQ(path->text(), longPath);
}

TEST_F(SettingsViewTest, TheSidebarListsFourGroupsAndItsFooterFollowsTheSearch)
{
    auto view = makeView();
    SettingsSidebar& sidebar = view->sidebar();
    EXPECT_EQ(sidebar.groupTitles(), QStringList({"Essential", "Content", "On Air", "App"}));
    EXPECT_EQ(sidebar.footer()->text(), "Setup, status, and reset tools.");
    EXPECT_FALSE(sidebar.clearButton()->isVisible());
    saveScreenshot(*view, "settings_overview");

    type(*view, "mic");
    EXPECT_EQ(sidebar.footer()->text(), "4 results");
    EXPECT_TRUE(sidebar.clearButton()->isVisible());
    // Dividers stand between rows, so four results have three.
    EXPECT_EQ(view->searchResults().resultRowCount(), 4);
    EXPECT_EQ(view->searchResults().dividerCount(), 3);
    // During a search the detail area holds the results page. Comparing pointers shows that it is
    // the same page that searchResults() returns, not a second one.
    EXPECT_EQ(view->currentDetail()->findChild<SettingsSearchResultsPage*>(), &view->searchResults());
    saveScreenshot(*view, "settings_search_mic");

    // Three spaces do not count as a search, so the footer goes back to the text of the selected
    // page.
    type(*view, "   ");
    EXPECT_EQ(sidebar.footer()->text(), "Setup, status, and reset tools.");

    // A search is started again so that the click on a page row has one to end. The field must
    // empty, the footer must describe the new page, and the detail must be that page's scroll
    // area.
    type(*view, "mic");
    sidebar.rowFor(SettingsSection::scanning)->click();
    processEvents();
    EXPECT_TRUE(sidebar.searchField()->text().isEmpty());
    EXPECT_EQ(sidebar.footer()->text(), "Silence and segue analysis.");
    EXPECT_EQ(view->currentDetail(), view->scrollAreaFor(SettingsSection::scanning));
}

TEST_F(SettingsViewTest, ResultsShowTheNoMatchCardAsTypedOrOneRowWithoutDivider)
{
    auto view = makeView();
    // The query holds markup and two trailing spaces. The card must show it as typed: the angle
    // brackets are escaped, so a rich-text label prints the tags instead of making the letter
    // bold, and the spaces are not trimmed.
    type(*view, "Zz <b>z</b>  ");
    EXPECT_EQ(view->sidebar().footer()->text(), "0 results");
    EXPECT_EQ(view->searchResults().resultRowCount(), 0);
    const QString shown = view->searchResults().noMatchText();
    EXPECT_TRUE(shown.contains("Zz &lt;b&gt;z&lt;/b&gt;  ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("<code")) << "the typed text is set as code";
    saveScreenshot(*view, "settings_search_no_match");

    type(*view, "aircheck");
    EXPECT_EQ(view->searchResults().resultRowCount(), 1);
    EXPECT_EQ(view->searchResults().dividerCount(), 0);
    EXPECT_EQ(view->sidebar().footer()->text(), "1 result");
}

TEST_F(SettingsViewTest, AResultOnTheShownPageEndsTheSearchAndShowsThePage)
{
    auto view = makeView();
    // The result leads to the page that is already selected, so no change of section takes place
    // that could end the search. Opening the result has to do it.
    type(*view, "wipe");
    auto* result = view->searchResults().findChild<SettingsClickableRow*>();
    ASSERT_NE(result, nullptr);
    result->click();
    processEvents();
    EXPECT_EQ(view->model().selectedSection(), SettingsSection::general);
    EXPECT_TRUE(view->sidebar().searchField()->text().isEmpty());
    EXPECT_EQ(view->currentDetail(), view->scrollAreaFor(SettingsSection::general));
}

TEST_F(SettingsViewTest, PagesAreMadeAtTheirFirstVisitAndOnlyThePageListScrolls)
{
    auto view = makeView(860, 620);
    // The height is cut to 380 so that the page list no longer fits. The list has to scroll while
    // the footer stays in view.
    view->resize(860, 380);
    processEvents();
    SettingsSidebar& sidebar = view->sidebar();
    EXPECT_EQ(sidebar.width(), SettingsSidebar::kWidth);
    EXPECT_EQ(sidebar.pageList()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GT(sidebar.pageList()->verticalScrollBar()->maximum(), 0) << "the list is taller than its room";
    EXPECT_TRUE(sidebar.footer()->isVisible());
    // Maps the footer's lower edge into the sidebar's coordinates. It must not lie below the
    // sidebar's own height, or the footer would be cut off.
    EXPECT_LE(sidebar.footer()->mapTo(&sidebar, QPoint(0, sidebar.footer()->height())).y(), sidebar.height());

    EXPECT_EQ(view->pageFor(SettingsSection::about), nullptr);
    // Counted with the window open and no page visited by click yet. After the loop has visited
    // the pages and the window has closed, the number must be the same, so a page that starts a
    // timer on the test clock has to stop it by disappear().
    const int pending = clock.pendingTimerCount();
    for (SettingsSection section : allSettingsSections()) {
        sidebar.rowFor(section)->click();
        processEvents();
        ASSERT_NE(view->pageFor(section), nullptr) << settingsSectionTitle(section).toStdString();
    }
    EXPECT_EQ(view->scrollAreaFor(SettingsSection::docs), nullptr) << "Help stands without a scroll area";
    EXPECT_NE(view->scrollAreaFor(SettingsSection::about), nullptr);
    view->hide();
    view->model().disappear();
    EXPECT_EQ(clock.pendingTimerCount(), pending) << "an open window costs no timers";

    view->show();
    view->resize(860, 620);
    sidebar.rowFor(SettingsSection::general)->click();
    processEvents();
    saveScreenshot(*view, "settings_window_860");
}

} // namespace
} // namespace kestovane::test
