// The settings pages in the running application: the real KestovaneApp and its main window
// offscreen, with a temporary home and scripted alerts, and the local HTTP server as the product's
// web service. Ctrl+, opens Settings; the sidebar's rows lead to each page.

#include "AppFixture.h"
#include "EventLoopWait.h"
#include "LocalHttpServer.h"
#include "Screenshot.h"
#include "SettingsWindowDriving.h"

#include "app/views/MainWindow.h"
#include "app/views/SettingsWindow.h"
#include "platform/foundation/ServiceBaseAddress.h"
#include "settings/ChangelogEntry.h"
#include "settings/ProductWebRequests.h"
#include "settings/views/AboutPage.h"
#include "settings/views/ChangelogCard.h"
#include "settings/views/DocsArticleWebView.h"
#include "settings/views/DocsPage.h"
#include "settings/views/FeedbackPage.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace kestovane::test {
namespace {

// One guide is Markdown and one HTML, so both formats pass through the page. The second also has a
// navigation label that differs from its title, which shows which of the two becomes the heading.
const QByteArray kGuides = R"({"articles":[
  {"id":"start","slug":"start","title":"Getting started","summary":"Your first hour on air.","content":"## Build a log\n\nDrag songs in.","content_format":"markdown"},
  {"id":"mics","slug":"mics","title":"Microphones","summary":"Ducking and foldback.","content":"<h2>Two mics</h2><p>Double show.</p>","content_format":"html","nav_label":"Mics"}
]})";

// Two entries, a number far from that of the built-in notes, so the picker's count alone tells
// which list is shown.
const QByteArray kChangelog = R"({"entries":[
  {"version":"1.3.0","release_date":"June 2, 2026","bullets":["The settings pages talk to the service"]},
  {"version":"1.2.6","release_date":"May 30, 2026","bullets":["Faster log loading"]}
]})";

// The local server answers by path and records the path and body of each request. The test drives
// the pages with mouse and keys, then compares what the page shows with what the server was asked,
// which also reveals requests that should not have been sent.
class SettingsPagesEndToEndTest : public AppTest {
protected:
    // The constructor runs before the test body creates the application, so the address and the
    // answers are in place before a first request can go out.
    SettingsPagesEndToEndTest()
    {
        server.bodyByPath.insert("/api/docs", kGuides);
        server.bodyByPath.insert("/api/changelog", kChangelog);
        server.contentType = "application/json";
        UserDefaults::standard().setString(QString::fromLatin1(kWebServiceBaseURLKey), server.baseURL());
    }

    // Counts requests since the server started, not since the last check, so expected numbers add
    // up over the test.
    int requestsFor(const QByteArray& path) const { return int(server.paths.count(path)); }
    void screenshot(SettingsWindow& settings, const char* name)
    {
        // Lets pending layout and painting finish before the picture is taken.
        processEvents();
        saveScreenshot(settings, QStringLiteral("settings-e2e-%1").arg(QLatin1String(name)));
    }

    LocalHttpServer server;
};

TEST_F(SettingsPagesEndToEndTest, HelpFeedbackAndAboutTalkToTheService)
{
    auto app = makeApp();
    MainWindow window(*app);
    SettingsWindow* settings = openSettingsWithShortcut(window);
    ASSERT_NE(settings, nullptr) << "Ctrl+, opened no settings window";
    EXPECT_TRUE(server.paths.isEmpty()) << "opening the window fetches nothing";

    // Help: the two guides arrive; the second is chosen, and Refresh keeps it.
    auto* help = qobject_cast<DocsPage*>(openSettingsPage(*settings, SettingsSection::docs));
    ASSERT_NE(help, nullptr);
    ProductWebRequests& requests = settings->webRequests();
    // Both conditions are needed: the articles must be there and the loading state over, or the
    // Refresh below would meet a request still running.
    ASSERT_TRUE(processEventsUntil([&] { return requests.docsArticles().size() == 2 && !requests.docsLoading(); }));
    QListView* list = help->articleList();
    // visualRect gives coordinates of the viewport, so the click goes to the viewport and not to
    // the list itself. Row 1 is the second guide.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(help->articleModel().index(1)).center());
    EXPECT_EQ(requests.selectedDocsArticleID(), QStringLiteral("mics"));
    help->refreshButton()->click();
    // Refresh replaces the list, and the selection has to survive by article id; falling back to
    // the first guide would give "start".
    ASSERT_TRUE(processEventsUntil([&] { return !requests.docsLoading(); }));
    EXPECT_EQ(requests.selectedDocsArticleID(), QStringLiteral("mics"));
    // The guide's own content begins with an h2, so this h1 was added by the page from the title.
    EXPECT_TRUE(help->documentView()->lastHTML().contains(QStringLiteral("<h1>Microphones</h1>")));
    // One request from the first visit and one from Refresh; choosing a guide sends none.
    EXPECT_EQ(requestsFor("/api/docs"), 2);
    screenshot(*settings, "help");

    // Feedback: a message is sent; the service receives "Linux" and the build's version.
    auto* feedback = qobject_cast<FeedbackPage*>(openSettingsPage(*settings, SettingsSection::feedback));
    ASSERT_NE(feedback, nullptr);
    QTest::keyClicks(feedback->editor(), QStringLiteral("The second mic clips."));
    QTest::mouseClick(feedback->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !requests.isSubmittingFeedback(); }));
    // An ASSERT, because the next line looks up the request's position and would get -1 if there
    // were none.
    ASSERT_EQ(requestsFor("/api/feedback"), 1);
    // Paths and bodies are recorded in the same order, so the index of a path also finds its body.
    const QJsonObject sent = QJsonDocument::fromJson(server.bodies.at(server.paths.indexOf("/api/feedback"))).object();
    EXPECT_EQ(sent.value("platform"), QStringLiteral("Linux"));
    EXPECT_EQ(sent.value("app_version"), QStringLiteral(KESTOVANE_VERSION));
    EXPECT_EQ(sent.value("message"), QStringLiteral("The second mic clips."));
    // The editor is emptied once the message has gone out, so pressing the button again does not
    // send it twice.
    EXPECT_EQ(feedback->editor()->toPlainText(), QString());
    screenshot(*settings, "feedback");

    // About: the service's changelog replaces the built-in notes; a second visit sends nothing.
    auto* about = qobject_cast<AboutPage*>(openSettingsPage(*settings, SettingsSection::about));
    ASSERT_NE(about, nullptr);
    QComboBox* picker = about->changelogCard()->versionPicker();
    // Has to be read before the wait below, in which the service's two entries replace these.
    EXPECT_EQ(picker->count(), 14) << "the built-in notes until the answer arrives";
    EXPECT_EQ(about->versionLabel()->text(), appVersionText());
    ASSERT_TRUE(processEventsUntil([&] { return picker->count() == 2; }));
    // The first row carries the newest version, in the order the service sent.
    EXPECT_EQ(picker->itemData(0).toString(), QStringLiteral("1.3.0"));
    EXPECT_FALSE(about->checkForUpdatesButton()->isEnabled()) << "this build is updated by the system's packages";
    screenshot(*settings, "about");
    // Leaves the page and returns, then lets events run so that a second request would have time
    // to reach the server before the count is checked.
    openSettingsPage(*settings, SettingsSection::general);
    openSettingsPage(*settings, SettingsSection::about);
    processEvents();
    EXPECT_EQ(requestsFor("/api/changelog"), 1);

    // The window's other pages open from the sidebar in the same window, and none asks the service.
    const struct {
        SettingsSection section;
        const char* name;
    } others[] = {{SettingsSection::general, "overview"}, {SettingsSection::library, "libraries"},
        {SettingsSection::scanning, "scans"}, {SettingsSection::hotspots, "hotspots"}, {SettingsSection::rules, "rules"},
        {SettingsSection::appearance, "display"}, {SettingsSection::accessibility, "accessibility"}};
    // Taken after the pages that do ask the service, so the comparison at the end covers the pages
    // of this table alone.
    const qsizetype asked = server.paths.size();
    for (const auto& other : others) {
        EXPECT_NE(openSettingsPage(*settings, other.section), nullptr) << other.name;
        screenshot(*settings, other.name);
    }
    EXPECT_EQ(server.paths.size(), asked);

    settings->close();
}

} // namespace
} // namespace kestovane::test
