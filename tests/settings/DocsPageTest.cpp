// The Help page against the local server, offscreen with the dark look: its states from the first
// visit to a failure and back, the kept selection, links that leave only for the browser, the
// documents made once per guide, and screenshots.

#include "Screenshot.h"
#include "WebRequestsFixture.h"

#include "platform/views/ExternalAddressOpener.h"
#include "settings/DocsDocument.h"
#include "settings/views/DocsArticleWebView.h"
#include "settings/views/DocsPage.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>

namespace kestovane::test {
namespace {

// The page runs on the fixture's requests object and settings frame, with a local server supplying
// the guides. A test sets the server's answer, enters the Help section or presses Refresh, waits
// for the fetch to finish, and then reads the page through its accessors. Time-outs come from the
// fixture's clock, and outside addresses are collected in a list. Expected documents are made with
// the same decoder and renderer as the page's, so the tests here check which guide is shown and
// when, not its markup.
class DocsPageTest : public WebRequestsFixture {
protected:
    // The page must be shown, because isVisible() is false for children of a hidden window and
    // shownState() depends on it. The frame appears with no visit to Help yet.
    DocsPageTest()
    {
        setExternalAddressHandlerForTests([this](const QUrl& url) { opened.append(url); });
        page.resize(980, 640);
        page.show();
        frame->appear();
    }
    ~DocsPageTest() override { setExternalAddressHandlerForTests({}); }

    // This sets up the answer and sends nothing; a visit or a refresh has to follow. It also
    // switches answering back on after a test has turned it off.
    void answerWith(const QList<QByteArray>& articles)
    {
        server.answer = true;
        server.body = "{\"articles\":[" + articles.join(',') + "]}";
    }
    // Going through another section first makes this a real change of section even when Help is
    // already selected.
    void visitHelp()
    {
        frame->selectSection(SettingsSection::general);
        frame->selectSection(SettingsSection::docs);
    }
    // A failed assertion leaves this helper and not the calling test, which carries on with the
    // old state.
    void refresh()
    {
        page.refreshButton()->click();
        ASSERT_TRUE(waitForDocs());
    }
    // The click goes to the viewport because visualRect() uses its coordinates, and it takes the
    // same route as a user's click, through the list's own selection handling.
    void clickRow(int row)
    {
        QListView* list = page.articleList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(page.articleModel().index(row)).center());
    }
    // Collects the visible parts in a fixed order: spinner, error, empty list, then exactly one
    // entry for the content. "select a guide" stands for any content that is neither the document
    // nor the loading row.
    QStringList shownState() const
    {
        QStringList state;
        if (page.spinner()->isVisible()) {
            state << "spinner";
        }
        if (page.errorLine()->isVisible()) {
            state << "error";
        }
        if (page.listPlaceholder()->isVisible()) {
            state << "no documentation";
        }
        state << (page.currentContent() == page.documentView()    ? "document"
                     : page.currentContent() == page.loadingRow() ? "loading"
                                                                  : "select a guide");
        return state;
    }
    QString shownDocument() const { return page.documentView()->lastHTML(); }
    QString documentOf(const QByteArray& articleJSON) const
    {
        // The decoded answer is used without a check, so the article text must be valid JSON.
        return DocsDocument::renderDocsHTML(DocsAPIResponse::decode("{\"articles\":[" + articleJSON + "]}")->articles.first());
    }

    DocsPage page{*requests, *frame};
    QList<QUrl> opened;
};

TEST_F(DocsPageTest, FromTheFirstVisitThroughAFailureToRefreshedGuides)
{
    // In fatal mode the tester aborts as soon as the model's change signals and its contents
    // disagree, so every later step of this test also checks the model.
    QAbstractItemModelTester tester(&page.articleModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(shownState(), (QStringList{"no documentation", "select a guide"})) << "never fetched";
    EXPECT_TRUE(server.paths.isEmpty()) << "the window's appearance fetches nothing";

    // The request arrives but gets no answer, which holds the page in its first loading state long
    // enough to look at it.
    server.answer = false;
    visitHelp();
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(shownState(), (QStringList{"spinner", "loading"})) << "first load";
    visitHelp();
    processEvents();
    EXPECT_EQ(server.paths.size(), 1) << "a visit while the first request runs starts none";

    // Moving the clock to the time-out ends the request without a real wait.
    clock.advance(ProductWebRequests::kTimeoutSeconds);
    ASSERT_TRUE(waitForDocs());
    EXPECT_EQ(shownState(), (QStringList{"error", "no documentation", "select a guide"}));
    EXPECT_EQ(page.errorLine()->text(), QString::fromLatin1(ProductWebRequests::kDocsFailedText));
    saveScreenshot(page, QStringLiteral("help-page-error"));
    visitHelp();
    processEvents();
    EXPECT_EQ(server.paths.size(), 1) << "no retry on return";

    answerWith({article("a"), article("b"), article("c")});
    // The button is clicked directly because refresh() would wait for the answer, and the error
    // line has to be checked before that.
    page.refreshButton()->click();
    EXPECT_FALSE(page.errorLine()->isVisible()) << "Refresh clears the line when it starts";
    ASSERT_TRUE(waitForDocs());
    EXPECT_EQ(shownState(), QStringList{"document"});
    EXPECT_EQ(requests->selectedDocsArticleID(), QStringLiteral("a"));
    EXPECT_TRUE(page.articleModel().index(0).data(DocsArticleListModel::selectedRole).toBool()) << "the first row is highlighted";
    EXPECT_EQ(shownDocument(), documentOf(article("a")));

    clickRow(2);
    EXPECT_EQ(shownDocument(), documentOf(article("c")));
    // The guide "c" moves from the third row to the second, so keeping it selected shows that the
    // selection follows the id and not the row.
    answerWith({article("x"), article("c")});
    refresh();
    EXPECT_EQ(requests->selectedDocsArticleID(), QStringLiteral("c")) << "Refresh keeps the third when it is still there";
    answerWith({article("y"), article("z")});
    refresh();
    EXPECT_EQ(requests->selectedDocsArticleID(), QStringLiteral("y")) << "else the new first";
    EXPECT_EQ(shownDocument(), documentOf(article("y")));

    answerWith({});
    refresh();
    EXPECT_EQ(shownState(), (QStringList{"no documentation", "select a guide"})) << "empty";
    // One request from the first visit and four from Refresh; the repeated visits added none.
    EXPECT_EQ(server.paths.size(), 5);
}

TEST_F(DocsPageTest, RowsShowTheNavigationLabelAndTheDocumentTheTitle)
{
    // The three guides cover a filled label, an empty label that falls back to the title, and no
    // label at all. Their summaries are filled, blank and missing.
    answerWith({article("a", ",\"nav_label\":\"Start here\",\"summary\":\"The first hour\""),
        article("b", ",\"nav_label\":\"\",\"summary\":\"  \""), article("c")});
    visitHelp();
    ASSERT_TRUE(waitForDocs());
    const DocsArticleListModel& model = page.articleModel();
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("Start here"));
    EXPECT_TRUE(shownDocument().contains(QStringLiteral("<h1>Guide a</h1>")));
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("Guide b"));
    EXPECT_EQ(model.index(1).data(DocsArticleListModel::summaryRole), QVariant(QStringLiteral("  "))) << "a summary of spaces keeps its line";
    EXPECT_FALSE(model.index(2).data(DocsArticleListModel::summaryRole).isValid());
    QListView* list = page.articleList();
    // The second row is taller because its blank summary still takes up a line; the third has no
    // summary.
    EXPECT_GT(list->visualRect(model.index(1)).height(), list->visualRect(model.index(2)).height());
}

TEST_F(DocsPageTest, LinksLeaveOnlyForTheBrowserAndGuidesAreRenderedOnce)
{
    answerWith({article("a", ",\"content\":\"See [setup](guide/setup.html), [x](javascript:alert(1)) and [mail](mailto:help@kestovane.app).\""),
        article("b", ",\"content_format\":\"HTML\",\"content\":\"<h2>Mics</h2><p onclick=\\\"x()\\\">Plug in. <a href=\\\"file:///etc/passwd\\\">f</a></p><script>document.title='x'</script>\"")});
    visitHelp();
    ASSERT_TRUE(waitForDocs());
    saveScreenshot(page, QStringLiteral("help-page-markdown"));

    // Walks the text blocks and their fragments in document order and emits the signal for each
    // one with an address, so links are followed without knowing where they are on screen.
    const auto clickEveryLink = [this] {
        for (QTextBlock block = page.documentView()->document()->begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                if (const QString href = fragment.fragment().charFormat().anchorHref(); !href.isEmpty()) {
                    emit page.documentView()->anchorClicked(QUrl(href));
                }
            }
        }
    };
    clickEveryLink();
    // The relative link resolves against the server's address, and the script link between the two
    // is dropped.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(server.baseURL() + "/guide/setup.html"), QUrl("mailto:help@kestovane.app")}));
    EXPECT_EQ(page.currentContent(), page.documentView()) << "the view stays on the guide";

    clickRow(1);
    saveScreenshot(page, QStringLiteral("help-page-html"));
    opened.clear();
    clickEveryLink();
    EXPECT_TRUE(opened.isEmpty()) << "a file address opens nothing";

    // The second guide is on show and both have been rendered by now. Of the three clicks the
    // first two change the guide and the third repeats it, hence two loads and no new rendering.
    const int renders = page.documents().renderCount();
    const int loads = page.documentView()->loadCount();
    clickRow(0);
    clickRow(1);
    clickRow(1);
    EXPECT_EQ(page.documents().renderCount(), renders) << "switching back and forth converts nothing again";
    EXPECT_EQ(page.documentView()->loadCount(), loads + 2) << "each switch loads once, the same guide again not at all";
    refresh();
    EXPECT_EQ(page.documentView()->loadCount(), loads + 2) << "an unchanged answer reloads nothing";

    page.openDocumentationButton()->click();
    EXPECT_EQ(opened.last(), QUrl(server.baseURL() + "/docs"));
}

TEST_F(DocsPageTest, TheListKeepsItsWidthRange)
{
    answerWith({article("a", ",\"nav_label\":\"A navigation label long enough to need two lines and then some more words\"")});
    visitHelp();
    ASSERT_TRUE(waitForDocs());
    // At a narrow and a wide window the list is first asked to take 10 pixels and then the whole
    // width; the splitter must stop it at the two bounds.
    for (const int width : {860, 1400}) {
        page.resize(width, 600);
        page.splitter()->setSizes({10, width});
        processEvents();
        // The width is read from the list's parent, the pane that the range applies to.
        EXPECT_EQ(page.articleList()->parentWidget()->width(), DocsPage::kListMinimumWidth) << width;
        page.splitter()->setSizes({width, 10});
        processEvents();
        EXPECT_EQ(page.articleList()->parentWidget()->width(), DocsPage::kListMaximumWidth) << width;
    }
}

} // namespace
} // namespace kestovane::test
