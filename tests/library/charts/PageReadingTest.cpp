// The page-reading operations and the guarded download under them: what a page gives, and what
// the guard refuses to fetch or read.

#include "EventLoopWait.h"
#include "LocalHttpServer.h"
#include "TestHome.h"
#include "library/charts/PageReading.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestovane::test {
namespace {

// Runs fetchPageHTML against a local HTTP server that records the path and head of each request,
// and checks the optional text handed to the completion: the body when an answer is accepted,
// nullopt when the request is refused, dropped, timed out or cancelled. A test sets the server's
// fields first and then fetches, since the answer is built from them. Two tests keep the server
// silent and call fetchPageHTML themselves, so that they can move the clock or cancel while the
// request is pending. The text helpers at the end are checked on plain strings, with no server or
// event loop.
class PageReadingTest : public KestovaneTest {
protected:
    // Fetches and waits for the completion; `ran` tells whether it ran at all.
    std::optional<QString> fetch(const QString& url, double timeoutSeconds = kPageTimeoutSeconds)
    {
        bool ran = false;
        std::optional<QString> page;
        fetchPageHTML(url, [&](const std::optional<QString>& text) {
            ran = true;
            page = text;
        }, {}, timeoutSeconds);
        // A refusal also gives nullopt, so only this check tells it from a completion that never
        // ran. It is the non-fatal kind because gtest's ASSERT macros cannot stand in a function
        // that returns a value.
        EXPECT_TRUE(processEventsUntil([&ran] { return ran; }, 15000));
        return page;
    }

    LocalHttpServer server;
};

TEST_F(PageReadingTest, AnyAnswerGivesItsBodyWithTheBrowserUserAgent)
{
    // The status does not decide the result: the body of a 404 is handed over like any other.
    server.status = 404;
    server.body = "<html>Not here</html>";
    EXPECT_EQ(fetch(server.baseURL() + "/charts/hot-100/"), QStringLiteral("<html>Not here</html>"));
    ASSERT_EQ(server.heads.size(), 1);
    EXPECT_TRUE(server.heads.first().contains("User-Agent: Mozilla/5.0\r\n")) << server.heads.first().constData();
    EXPECT_EQ(server.paths.first(), "/charts/hot-100/");
}

TEST_F(PageReadingTest, TheGuardRefusesOrDropsWhatItMustNotRead)
{
    LocalHttpServer other;
    // Each row must end in nullopt. In the row that is not UTF-8, byte E9 opens a three-byte
    // sequence and the text ends right there, so strict decoding fails.
    const struct {
        const char* name;
        QString url;
        qint64 bodyBytes;
        QByteArray body;
        QByteArray redirectTo;
    } cases[] = {
        {"http to another host", "http://example.com/page", 0, "x", {}},
        {"file:", "file:///etc/hostname", 0, "x", {}},
        {"data:", "data:text/html,hello", 0, "x", {}},
        {"no address at all", "::not a url::", 0, "x", {}},
        {"a 20 MB body, aborted at 8 MB", server.baseURL() + "/big", 20 * 1024 * 1024, {}, {}},
        {"a body that is not UTF-8", server.baseURL() + "/latin1", 0, "Caf\xe9", {}},
        {"a redirect to another port", server.baseURL() + "/moved", 0, "moved", other.baseURL().toLatin1() + "/page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.bodyBytes = c.bodyBytes;
        server.body = c.body;
        server.redirectTo = c.redirectTo;
        // Only the redirect row answers 302; with 200 elsewhere, a nullopt cannot be put down to
        // the status.
        server.status = c.redirectTo.isEmpty() ? 200 : 302;
        EXPECT_EQ(fetch(c.url), std::nullopt);
    }
    EXPECT_EQ(server.paths, (QList<QByteArray>{"/big", "/latin1", "/moved"})) << "refused addresses make no request";
    EXPECT_TRUE(other.paths.isEmpty()) << "the redirect to another origin is not followed";
}

TEST_F(PageReadingTest, ASameOriginRedirectIsFollowed)
{
    // One server answers both requests alike: the redirect points back at itself once, so the
    // second answer (also a redirect) ends the chain at the redirect limit. What counts is that
    // the first hop to the same origin was taken.
    server.status = 302;
    server.redirectTo = server.baseURL().toLatin1() + "/target";
    fetch(server.baseURL() + "/start");
    // Checked fatally because at(1) below needs a second entry.
    ASSERT_GE(server.paths.size(), 2);
    EXPECT_EQ(server.paths.at(1), "/target");
}

TEST_F(PageReadingTest, AnAnswerLaterThanTheTimeOutGivesNothing)
{
    server.answer = false;
    bool ran = false;
    // Starts with a value, so the nullopt expected below can only have come from the completion.
    std::optional<QString> page = QStringLiteral("unset");
    fetchPageHTML(server.baseURL() + "/slow", [&](const std::optional<QString>& text) {
        ran = true;
        page = text;
    }, {}, 1.0);
    // The clock may move only once the request has reached the server; otherwise the time-out
    // would be tested on a request not yet under way.
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 1; }, 15000));
    clock.advance(0.99);
    // Lets a completion that was queued too early run now, so that the check at 0.99 s would catch
    // it.
    processEvents();
    EXPECT_FALSE(ran);
    clock.advance(0.01);
    // No events are processed after the last step to 1.0 s, so the completion has to run inside
    // advance() itself.
    EXPECT_TRUE(ran);
    EXPECT_EQ(page, std::nullopt);
}

TEST_F(PageReadingTest, ACancelledJobAbortsItsRequestAndGetsNothing)
{
    server.answer = false;
    const CancellationPtr job = Cancellation::make();
    bool ran = false;
    std::optional<QString> page = QStringLiteral("unset");
    fetchPageHTML(server.baseURL() + "/page", [&](const std::optional<QString>& text) {
        ran = true;
        page = text;
    }, job);
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 1; }, 15000));
    // The completion must run before cancel() returns, as no events are processed before the
    // checks.
    job->cancel();
    EXPECT_TRUE(ran);
    EXPECT_EQ(page, std::nullopt);
    EXPECT_EQ(clock.pendingTimerCount(), 0) << "the time-out went with the request";
}

TEST(PageTextTest, CapturesEntitiesAndDisplayText)
{
    // The lazy group stops at the first closing tag, so the later script stays out, and the dot
    // has to match the line break inside "abc\ndef".
    const QString initialState = QStringLiteral("<script[^>]+id=\"initialState\"[^>]*>(.*?)</script>");
    const QString page = QStringLiteral(
        "<head><script type=\"text/plain\" id=\"initialState\">abc\ndef</script><script>later</script></head>");
    EXPECT_EQ(firstRegexCapture(page, initialState), QStringLiteral("abc\ndef"));
    EXPECT_EQ(firstRegexCapture(QStringLiteral("no script"), initialState), std::nullopt);
    EXPECT_EQ(firstRegexCapture(QStringLiteral("ab"), QStringLiteral("a(x)?b")), std::nullopt) << "group 1 took no part";
    EXPECT_EQ(firstRegexCapture(QStringLiteral("ab"), QStringLiteral("a(")), std::nullopt) << "a pattern that does not compile";

    // The first row needs &amp; decoded before &lt; and &gt;: "&amp;lt;" becomes "&lt;" and then
    // "<". An entity outside the known set, such as &eacute;, stays as written, and outer blanks,
    // a decoded no-break space included, are trimmed.
    const struct {
        QString in;
        QString out;
    } entities[] = {
        {QStringLiteral("&amp;lt;b&amp;gt;"), QStringLiteral("<b>")},
        {QStringLiteral("Caf&eacute;"), QStringLiteral("Caf&eacute;")},
        {QStringLiteral("  Rock &amp; Roll&#39;s &quot;Best&quot;&nbsp;"), QStringLiteral("Rock & Roll's \"Best\"")},
        {QStringLiteral("&#039;a&apos;"), QStringLiteral("'a'")},
    };
    for (const auto& c : entities) {
        EXPECT_EQ(decodeHTMLEntities(c.in), c.out) << c.in.toStdString();
    }
    EXPECT_EQ(cleanDisplayText(QStringLiteral(" \n Two\u00a0\u00a0Words \t")), QStringLiteral("Two Words"));
}

} // namespace
} // namespace kestovane::test
