// The documentation view: when it loads, where its links go, and what a document cannot do in it
// (run scripts, read files or the network).

#include "EventLoopWait.h"
#include "LocalHttpServer.h"
#include "Screenshot.h"
#include "TestHome.h"
#include "platform/views/ExternalAddressOpener.h"
#include "settings/views/DocsArticleWebView.h"

#include <QScrollBar>

#include <gtest/gtest.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// The tests feed documents to the view and watch three things: its load count, its scroll position
// and the addresses it hands out. Links are followed by emitting anchorClicked, and a handler
// installed by the fixture collects what would have opened outside. The last test puts a real
// picture file and a local server behind the document's images, so that a read or a fetch would
// leave a trace.
const QUrl kBase(QStringLiteral("https://kestovane.app/docs/"));

// Eighty paragraphs overflow a view 300 pixels high, so there is something to scroll and the "end"
// anchor starts out of sight. The extra markup goes after that anchor.
QString longDocument(const QString& extra = {})
{
    QString html = QStringLiteral("<html><body style=\"background:#1c1c1e;color:#e5e5e7\"><h1>Getting started</h1>");
    for (int i = 0; i < 80; ++i) {
        html += QStringLiteral("<p>Paragraph %1 of the guide.</p>").arg(i);
    }
    return html + QStringLiteral("<p><a name=\"end\">The end</a></p>") + extra + QStringLiteral("</body></html>");
}

class DocsArticleWebViewTest : public KestovaneTest {
protected:
    // The handler captures this fixture and is not part of it, so the destructor has to remove it
    // before the list it appends to is gone.
    DocsArticleWebViewTest() { setExternalAddressHandlerForTests([this](const QUrl& url) { opened.append(url); }); }
    ~DocsArticleWebViewTest() override { setExternalAddressHandlerForTests({}); }
    QList<QUrl> opened;
};

TEST_F(DocsArticleWebViewTest, TheDocumentIsSetOnlyWhenItsTextChanges)
{
    DocsArticleWebView view(longDocument(), kBase);
    view.resize(500, 300);
    view.show();
    EXPECT_EQ(view.loadCount(), 1);
    view.updateDocument(longDocument(), kBase);
    EXPECT_EQ(view.loadCount(), 1) << "the first update with the same values loads nothing";

    // Setting a document again would send the view back to the top, so a kept position shows that
    // nothing was reloaded.
    view.verticalScrollBar()->setValue(200);
    view.updateDocument(longDocument(), QUrl(QStringLiteral("https://elsewhere.example/")));
    EXPECT_EQ(view.loadCount(), 1) << "another base alone does not reload";
    EXPECT_EQ(view.verticalScrollBar()->value(), 200) << "the reader's place stays";
    // The update above passed another base with the same text. The link still resolves against the
    // first base, so text and base change together or not at all.
    emit view.anchorClicked(QUrl(QStringLiteral("setup.html")));
    EXPECT_EQ(opened.value(0), QUrl(QStringLiteral("https://kestovane.app/docs/setup.html"))) << "the document keeps its base";

    view.updateDocument(longDocument(QStringLiteral("<p>new</p>")), QUrl(QStringLiteral("https://elsewhere.example/")));
    EXPECT_EQ(view.loadCount(), 2);
    EXPECT_EQ(view.lastHTML(), longDocument(QStringLiteral("<p>new</p>")));

    DocsArticleWebView empty(QString(), std::nullopt);
    EXPECT_EQ(empty.loadCount(), 1) << "an empty document at creation still loads";
    empty.updateDocument(QString(), kBase);
    EXPECT_EQ(empty.loadCount(), 1);
}

TEST_F(DocsArticleWebViewTest, FollowedLinksOpenOutsideOnlyForWebAndMail)
{
    DocsArticleWebView view(longDocument(), kBase);
    view.resize(500, 300);
    view.show();
    // The base ends in a slash, so "guide/start.html" lands below /docs/, while "/changelog"
    // replaces the whole path. A mail address keeps its subject and body fields and loses the
    // others. Field names are compared after decoding and without regard to case: "%61ttach"
    // counts as attach and is dropped along with cc, which leaves no query at all.
    const struct {
        const char* link;
        const char* opens; // empty: nothing opens
    } cases[] = {
        {"guide/start.html", "https://kestovane.app/docs/guide/start.html"},
        {"/changelog", "https://kestovane.app/changelog"},
        {"https://other.example/page", "https://other.example/page"},
        {"mailto:help@kestovane.app", "mailto:help@kestovane.app"},
        {"mailto:help@kestovane.app?subject=Log%20help&body=Hi&attach=/home/op/.ssh/id_rsa",
            "mailto:help@kestovane.app?subject=Log%20help&body=Hi"},
        {"mailto:help@kestovane.app?ATTACHMENT=file:///etc/passwd&Subject=Hello", "mailto:help@kestovane.app?subject=Hello"},
        {"mailto:help@kestovane.app?%61ttach=~/x&cc=a@b.example", "mailto:help@kestovane.app"},
        {"file:///usr/bin/xterm", ""},
        {"javascript:alert(1)", ""},
        {"kestovane-helper://run?x=1", ""},
        {"smb://server/share", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        opened.clear();
        emit view.anchorClicked(QUrl(QString::fromLatin1(c.link)));
        EXPECT_EQ(opened, QString::fromLatin1(c.opens).isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(QString::fromLatin1(c.opens))});
        EXPECT_EQ(view.lastHTML(), longDocument()) << "the view stays on the document";
    }

    // Still at the top, so none of the links above moved the view; the scroll that follows comes
    // from "#end" alone.
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    emit view.anchorClicked(QUrl(QStringLiteral("#end")));
    EXPECT_GT(view.verticalScrollBar()->value(), 0) << "an in-page link scrolls";
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(isOpenableExternalAddress(QUrl(QStringLiteral("mailto:a@b.example")), ExternalAddressKinds::web))
        << "mail addresses open only from documents";
}

TEST_F(DocsArticleWebViewTest, ADocumentRunsNothingAndReadsNothing)
{
    LocalHttpServer server;
    QImage red(60, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString redFile = home.file(QStringLiteral("red.png"));
    // The picture has to exist on disk, or finding no red pixels later would prove nothing.
    ASSERT_TRUE(red.save(redFile));
    server.body = "not used";
    const QString html = QStringLiteral(
        "<html><body style=\"background:#1c1c1e;color:#e5e5e7\"><h2>Safe</h2>"
        "<script>document.body.innerHTML = 'SCRIPT RAN';</script>"
        "<p onclick=\"this.textContent='CLICK RAN'\">Click here</p>"
        "<img src=\"%1\" alt=\"local picture\"/><img src=\"%2/pixel.png\" alt=\"remote picture\"/></body></html>")
                             .arg(QUrl::fromLocalFile(redFile).toString(), server.baseURL());
    DocsArticleWebView view(html, kBase);
    view.resize(400, 300);
    view.show();
    // The condition never holds, so the wait runs to its limit and gives a late request time to
    // reach the server.
    processEventsUntil([] { return false; }, 200);
    const QString shown = view.toPlainText();
    EXPECT_FALSE(shown.contains(QStringLiteral("SCRIPT"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("innerHTML")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Click here")));
    const QImage picture = saveScreenshot(view, QStringLiteral("docs-view-dark-document"));
    int redPixels = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The comparison adds 0 or 1. Pure red passes; the page's dark background has too
            // little red, and its light text too much green and blue.
            redPixels += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    }
    EXPECT_EQ(redPixels, 0) << "the file: image was not read";
    EXPECT_TRUE(server.paths.isEmpty()) << "the http image was not fetched";
}

} // namespace
