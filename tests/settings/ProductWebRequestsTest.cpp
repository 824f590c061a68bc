// The settings window's requests to the product's web service against a local server: what is
// sent, how each answer becomes page state, and that every request ends, also one that is never
// answered.

#include "WebRequestsFixture.h"

#include "settings/FeedbackSender.h"
#include "settings/views/ChangelogCard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>

namespace kestovane::test {
namespace {

// Sets up the local server's next answer, sends a request through ProductWebRequests, runs the
// event loop until the request ends, then compares the page state with what the server recorded.
// The server has to be set up before the request goes out. Its recorded lists grow over a whole
// test, so loops remember the length before a request or look at the last entry. Tests whose cases
// must not see each other's state build their own ProductWebRequests, while the others go through
// the fixture's. Time-outs are reached by advancing the clock, not by waiting.
class ProductWebRequestsTest : public WebRequestsFixture {};

// Keeps the order of the list, so comparing the result also checks the order of the articles.
QStringList idsOf(const QList<DocsArticle>& articles)
{
    QStringList ids;
    for (const DocsArticle& article : articles) {
        ids.append(article.id);
    }
    return ids;
}

// Asks for the published changelog and waits for the request to end; what was printed meanwhile,
// or nothing when it did not end.
std::optional<std::string> fetchPublishedChangelog(ProductWebRequests& requests)
{
    int ended = 0;
    // The connection is kept because the lambda refers to a local counter while the requests
    // object lives on in the caller. Without the disconnect, a later fetch would write to a
    // counter that is gone.
    const QMetaObject::Connection counting
        = QObject::connect(&requests, &ProductWebRequests::changelogFetchEnded, [&ended] { ++ended; });
    testing::internal::CaptureStdout();
    requests.fetchPublishedChangelog();
    // The outcome is stored instead of asserted here, so the capture is ended on both paths.
    // GoogleTest allows one stdout capture at a time, and one left open would break the next.
    const bool done = processEventsUntil([&ended] { return ended == 1; });
    const std::string printed = testing::internal::GetCapturedStdout();
    QObject::disconnect(counting);
    // An empty string means the request ended and printed nothing, which differs from nullopt,
    // where it did not end.
    return done ? std::optional(printed) : std::nullopt;
}

QStringList versionsOf(const QList<ChangelogEntry>& entries)
{
    QStringList versions;
    for (const ChangelogEntry& entry : entries) {
        versions.append(entry.version);
    }
    return versions;
}

TEST_F(ProductWebRequestsTest, FeedbackOutcomes)
{
    const QString sent = QString::fromLatin1(ProductWebRequests::kFeedbackSentText);
    const QString failed = QString::fromLatin1(ProductWebRequests::kFeedbackFailedText);
    // Both 2xx answers count as delivered, 400 and 500 do not. The last case has status 200 but is
    // never answered, so it can end only by the time-out.
    const struct {
        int status;
        bool answer;
        bool delivered;
    } cases[] = {{201, true, true}, {204, true, true}, {400, true, false}, {500, true, false}, {200, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << (c.answer ? "" : " held"));
        server.status = c.status;
        server.answer = c.answer;
        // The server serves all the cases, so the arrival of this case's body shows as growth over
        // this count.
        const qsizetype before = server.bodies.size();
        ProductWebRequests requests(*frame, builtInNotes());
        requests.setFeedbackMessage(QStringLiteral("The cue skips"));
        requests.setFeedbackCategory(QStringLiteral("Bug"));
        requests.setFeedbackEmail(QStringLiteral("dj@station.example"));
        requests.submitFeedback();
        EXPECT_TRUE(requests.isSubmittingFeedback());
        EXPECT_FALSE(requests.canSubmitFeedback()) << "one submission at a time";
        if (c.answer) {
            ASSERT_TRUE(processEventsUntil([&] { return !requests.isSubmittingFeedback(); }));
        } else {
            // The clock moves only after the message has arrived, so what times out is a request
            // the server has received and holds.
            ASSERT_TRUE(processEventsUntil([&] { return server.bodies.size() > before; }));
            // Stops 0.1 s short of the limit, where the request must still run. The next step of
            // 0.2 s lands 0.1 s past it.
            clock.advance(FeedbackSender::kTimeoutSeconds - 0.1);
            EXPECT_TRUE(requests.isSubmittingFeedback());
            clock.advance(0.2);
            ASSERT_TRUE(processEventsUntil([&] { return !requests.isSubmittingFeedback(); }));
        }
        EXPECT_EQ(requests.feedbackStatusMessage(), c.delivered ? sent : failed);
        // Delivery empties the message but leaves category and email for the next one. A failure
        // keeps the message, so the user need not type it again.
        EXPECT_EQ(requests.feedbackMessage(), c.delivered ? QString() : QStringLiteral("The cue skips"));
        EXPECT_EQ(requests.feedbackCategory(), QStringLiteral("Bug"));
        EXPECT_EQ(requests.feedbackEmail(), QStringLiteral("dj@station.example"));
        // After a delivery the message is empty, and an empty message cannot be submitted. After a
        // failure the kept text makes submitting possible again.
        EXPECT_EQ(requests.canSubmitFeedback(), !c.delivered) << "a kept message can be sent again";
    }
}

TEST_F(ProductWebRequestsTest, TheFeedbackBodyCarriesTheRunningBuildAndTrimmedTexts)
{
    // A published entry newer than the build is put in place first, so app_version is shown to
    // come from the running build and not from the newest changelog entry.
    requests->applyPublishedChangelog({{"9.9.9", "Tomorrow", {"Everything"}}});
    const struct {
        const char* title; // picked in the picker; empty: untouched
        const char* category;
    } cases[] = {{"", "General"}, {"Feature", "Feature Request"}, {"Audio", "Audio/Recording"}};
    // The chosen category stays in the shared requests object from case to case, so the untouched
    // case has to come first to see the default. The other titles show that a label can differ
    // from the value sent: "Feature" is sent as "Feature Request".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        for (const FeedbackCategory& category : feedbackCategories()) {
            if (category.label == QLatin1String(c.title)) {
                requests->setFeedbackCategory(category.value);
            }
        }
        // Spaces, tabs and line breaks at the ends go, those inside stay: the double space and the
        // line break between "cue" and "skips" must reach the server unchanged.
        requests->setFeedbackMessage(QStringLiteral(" \n The  cue\nskips \t\n"));
        requests->setFeedbackEmail(QStringLiteral("  dj  at station \n"));
        requests->submitFeedback();
        ASSERT_TRUE(waitForFeedback());
        const QJsonObject body = QJsonDocument::fromJson(server.bodies.last()).object();
        // Comparing the whole map also fails on an additional field, so nothing further about the
        // user can join the body unnoticed.
        EXPECT_EQ(body.toVariantMap(), (QVariantMap{
                                           {"name", "Kestovane Desktop User"},
                                           {"email", "dj  at station"},
                                           {"message", "The  cue\nskips"},
                                           {"category", c.category},
                                           {"source", "desktop_settings"},
                                           {"app_version", KESTOVANE_VERSION},
                                           {"platform", "Linux"},
                                       }));
        EXPECT_TRUE(server.heads.last().startsWith("POST /api/feedback "));
    }
}

TEST_F(ProductWebRequestsTest, ABlankMessageSendsNothingAndANewSubmissionClearsTheOldLine)
{
    requests->setFeedbackMessage(QStringLiteral(" \n\t "));
    EXPECT_FALSE(requests->canSubmitFeedback());
    // Submits although canSubmitFeedback() is false, since submitFeedback() must refuse a blank
    // message by itself and not rely on a disabled button.
    requests->submitFeedback();
    EXPECT_FALSE(requests->isSubmittingFeedback());
    EXPECT_EQ(requests->feedbackStatusMessage(), std::nullopt);

    server.status = 500;
    requests->setFeedbackMessage(QStringLiteral("Crash"));
    requests->submitFeedback();
    ASSERT_TRUE(waitForFeedback());
    ASSERT_TRUE(requests->feedbackStatusMessage().has_value());
    server.status = 200;
    // No new text is needed, because the failed attempt kept "Crash" as the message.
    requests->submitFeedback();
    // Read before the event loop runs again, so the new answer cannot have arrived and the line
    // must have been cleared by the submission itself.
    EXPECT_EQ(requests->feedbackStatusMessage(), std::nullopt) << "the old outcome goes when the new request starts";
    ASSERT_TRUE(waitForFeedback());
    // The result is ignored on purpose, as the next line reports a wrong count. Two bodies are
    // expected: the failed and the repeated "Crash", with none from the blank message.
    processEventsUntil([&] { return server.bodies.size() == 2; });
    EXPECT_EQ(server.bodies.size(), 2);
}

TEST_F(ProductWebRequestsTest, TextTypedWhileSendingStaysAfterSuccess)
{
    requests->setFeedbackMessage(QStringLiteral("First note"));
    requests->submitFeedback();
    // Changed before the event loop runs, so the answer finds a message that differs from the one
    // sent. Success may clear only the text it delivered, or the second thought would be lost.
    requests->setFeedbackMessage(QStringLiteral("First note, and a second thought"));
    ASSERT_TRUE(waitForFeedback());
    EXPECT_EQ(requests->feedbackStatusMessage(), QString::fromLatin1(ProductWebRequests::kFeedbackSentText));
    EXPECT_EQ(requests->feedbackMessage(), QStringLiteral("First note, and a second thought"));
    // The body holds the text as it was at the time of submission.
    EXPECT_EQ(QJsonDocument::fromJson(server.bodies.last()).object().value("message"), QStringLiteral("First note"));
}

TEST_F(ProductWebRequestsTest, DocumentationAnswers)
{
    const QByteArray abc = "{\"articles\":[" + article("a") + "," + article("b") + "," + article("c") + "]}";
    const QString error = QString::fromLatin1(ProductWebRequests::kDocsFailedText);
    // A usable answer replaces the list, with articles ahead of documentation whatever their order
    // in the JSON: d, then c and b, becomes c, b, d. A selection that is still listed stays,
    // otherwise the first article is chosen, or none in an empty list. Documentation without
    // articles, one malformed article, a 404, a body one byte over the cap and a time-out are
    // failures, which keep both list and selection.
    const struct {
        const char* name;
        QByteArray body;
        int status = 200;
        qint64 bodyBytes = 0;
        bool answer = true;
        const char* selectedBefore = "b";
        QStringList ids;
        std::optional<QString> selected;
        bool failed = false;
    } cases[] = {
        {"empty list", "{\"articles\": []}", 200, 0, true, "b", {}, std::nullopt},
        {"documentation alone", "{\"documentation\":[" + article("d") + "]}", 200, 0, true, "b", {"a", "b", "c"}, "b", true},
        {"both arrays in order", "{\"documentation\":[" + article("d") + "],\"x\":1,\"articles\":[" + article("c") + "," + article("b") + "]}",
            200, 0, true, "b", {"c", "b", "d"}, "b"},
        {"selection gone", "{\"articles\":[" + article("x") + "," + article("y") + "]}", 200, 0, true, "b", {"x", "y"}, "x"},
        {"no content", "{\"articles\":[" + article("x") + ",{\"id\":\"y\",\"slug\":\"y\",\"title\":\"Y\",\"content_format\":\"html\"}]}",
            200, 0, true, "b", {"a", "b", "c"}, "b", true},
        {"wrong type", "{\"articles\":[" + article("x", ",\"summary\":5") + "]}", 200, 0, true, "b", {"a", "b", "c"}, "b", true},
        {"404", abc, 404, 0, true, "c", {"a", "b", "c"}, "c", true},
        {"over the cap", {}, 200, ProductWebRequests::kDocsBodyCap + 1, true, "c", {"a", "b", "c"}, "c", true},
        {"held past 30 s", abc, 200, 0, false, "c", {"a", "b", "c"}, "c", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.body = c.body;
        server.status = c.status;
        server.bodyBytes = c.bodyBytes;
        server.answer = c.answer;
        // The requests object is shared by the cases, so each starts again from a, b, c and its
        // own selection. Otherwise a failure would keep whatever the case before it left.
        requests->applyDocsArticles(DocsAPIResponse::decode(abc)->allArticles());
        requests->setSelectedDocsArticleID(QString::fromLatin1(c.selectedBefore));
        const qsizetype before = server.paths.size();
        frame->loadDocs();
        EXPECT_TRUE(requests->docsLoading());
        if (!c.answer) {
            // The request must have reached the server before the clock moves, so the time-out is
            // tested on a held answer.
            ASSERT_TRUE(waitForRequests(before + 1));
            clock.advance(ProductWebRequests::kTimeoutSeconds - 0.1);
            // Gives a time-out that fires too early the chance to take effect before the flag is
            // read.
            processEvents();
            EXPECT_TRUE(requests->docsLoading()) << "still waiting just before the time-out";
            clock.advance(0.2);
        }
        ASSERT_TRUE(waitForDocs());
        EXPECT_EQ(idsOf(requests->docsArticles()), c.ids);
        EXPECT_EQ(requests->selectedDocsArticleID(), c.selected);
        EXPECT_EQ(requests->docsErrorMessage(), c.failed ? std::optional(error) : std::nullopt);
        // The index is this case's own request, as earlier paths stay in the list. value() gives
        // an empty path instead of going out of range when nothing arrived.
        EXPECT_EQ(server.paths.value(before), "/api/docs");
    }
}

TEST_F(ProductWebRequestsTest, OverlappingDocumentationRequestsEachApplyTheirOwnOutcome)
{
    server.answer = false;
    frame->selectSection(SettingsSection::docs);
    // Waits until the first request has arrived while answers are still held. Turning answers on
    // sooner could let it be answered like the second.
    ASSERT_TRUE(waitForRequests(1));
    server.answer = true;
    server.body = "{\"articles\":[" + article("b") + "]}";
    frame->loadDocs(); // Refresh while the first runs
    ASSERT_TRUE(waitForDocs()) << "the first request to end clears the loading flag, though another runs";
    EXPECT_EQ(idsOf(requests->docsArticles()), QStringList{"b"});
    // Ends the first request, which is still held, by its time-out. The second is already
    // finished, so the error that appears belongs to the older request and arrives after the newer
    // success.
    clock.advance(ProductWebRequests::kTimeoutSeconds);
    ASSERT_TRUE(processEventsUntil([&] { return requests->docsErrorMessage().has_value(); }));
    EXPECT_EQ(idsOf(requests->docsArticles()), QStringList{"b"}) << "a failure keeps the list";
    // Two requests were started and two arrived, so the time-out did not lead to another attempt.
    EXPECT_EQ(server.paths.size(), 2);
}

TEST_F(ProductWebRequestsTest, NoCookieOneAnswerSetsRidesOnTheNextRequest)
{
    // The line break inside the content type starts a further header line, which makes the answer
    // set a cookie without the server needing a setting for it.
    server.contentType = "application/json\r\nSet-Cookie: session=abc; Path=/";
    server.body = "{\"articles\":[]}";
    frame->loadDocs();
    ASSERT_TRUE(waitForDocs());
    frame->loadDocs();
    ASSERT_TRUE(waitForDocs());
    ASSERT_EQ(server.heads.size(), 2);
    // Header names are case-insensitive in HTTP, so the head is lowered before the search.
    EXPECT_FALSE(server.heads.last().toLower().contains("cookie"));
}

TEST_F(ProductWebRequestsTest, FeedbackKeepsTheRulesOfEveryOutsideRequest)
{
    // A redirect to another origin is not followed (a POST would carry the message there), and
    // no cookie an answer sets rides on the next feedback.
    LocalHttpServer elsewhere;
    // By the HTTP standard, 307 and 308 keep the method and the body, so following one would send
    // the whole message on to the other server.
    const struct {
        const char* name;
        int status;
        QByteArray location;
        QByteArray contentType;
    } cases[] = {
        {"a 307 to another origin", 307, (elsewhere.baseURL() + "/api/feedback").toUtf8(), "application/json"},
        {"a 308 to another origin", 308, (elsewhere.baseURL() + "/steal").toUtf8(), "application/json"},
        {"an answer that sets a cookie", 201, QByteArray(), "application/json\r\nSet-Cookie: session=abc; Path=/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.status = c.status;
        server.redirectTo = c.location;
        server.contentType = c.contentType;
        ProductWebRequests requests(*frame, builtInNotes());
        // A cookie set by the first answer could show up on the second request at the earliest, so
        // both rounds go through the same object.
        for (int round = 0; round < 2; ++round) {
            // Set anew in each round, because a delivery clears the message and the second
            // submission would then send nothing.
            requests.setFeedbackMessage(QStringLiteral("The cue skips"));
            requests.submitFeedback();
            ASSERT_TRUE(processEventsUntil([&] { return !requests.isSubmittingFeedback(); }));
            // A redirect that is not followed counts as a failed delivery, so of these cases only
            // the 201 may show the sent text.
            EXPECT_EQ(requests.feedbackStatusMessage() == QString::fromLatin1(ProductWebRequests::kFeedbackSentText),
                c.status == 201);
        }
        EXPECT_TRUE(elsewhere.heads.isEmpty()) << "nothing reached the other origin";
        EXPECT_FALSE(server.heads.last().toLower().contains("cookie:"));
    }
}

TEST_F(ProductWebRequestsTest, ChangelogAnswers)
{
    // Versions and lines are trimmed, and an entry without a version or without a non-blank line
    // is dropped. If nothing remains, or the answer fails or has the wrong type, the built-in
    // notes and the selection stay. A release date wins even when empty, then the update date,
    // then "Published Release". A selected version that is gone gives way to the first one: 1.2.6
    // becomes 2.1.
    const struct {
        const char* name;
        QByteArray body;
        int status = 200;
        const char* selectedBefore = "1.2.6";
        QStringList versions;
        QStringList dates;
        QString selected;
    } cases[] = {
        {"dropped entries",
            R"({"entries":[{"version":"  ","bullets":["a"]},{"version":"2.0","bullets":[" ","\n"]},{"version":" 2.1 ","bullets":[" One "," ","Two"],"release_date":"June 1, 2026"}]})",
            200, "1.2.6", {"2.1"}, {"June 1, 2026"}, "2.1"},
        {"every entry dropped", R"({"entries":[{"version":"2.0"},{"version":"","bullets":["a"]}]})", 200, "1.2.5",
            {"1.2.6", "1.2.5", "0.1.0"}, {"Current Build", "May 28, 2026", "Initial Release"}, "1.2.5"},
        {"dates",
            R"({"entries":[{"version":"3","bullets":["a"],"release_date":"","updated_at":"2026-06-01"},{"version":"2","bullets":["a"],"updated_at":"2026-05-01"},{"version":"1.2.5","bullets":["a"]}]})",
            200, "1.2.5", {"3", "2", "1.2.5"}, {"", "2026-05-01", "Published Release"}, "1.2.5"},
        {"not found", R"({"entries":[{"version":"3","bullets":["a"]}]})", 404, "0.1.0", {"1.2.6", "1.2.5", "0.1.0"},
            {"Current Build", "May 28, 2026", "Initial Release"}, "0.1.0"},
        {"bullets of the wrong type", R"({"entries":[{"version":"3","bullets":"a"}]})", 200, "1.2.6", {"1.2.6", "1.2.5", "0.1.0"},
            {"Current Build", "May 28, 2026", "Initial Release"}, "1.2.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.body = c.body;
        server.status = c.status;
        // A new object brings back the built-in notes, which the cases with unusable answers
        // expect to find unchanged.
        ProductWebRequests requests(*frame, builtInNotes());
        int ended = 0;
        QObject::connect(&requests, &ProductWebRequests::changelogFetchEnded, [&] { ++ended; });
        requests.setSelectedChangelogVersion(QString::fromLatin1(c.selectedBefore));
        requests.fetchPublishedChangelog();
        ASSERT_TRUE(processEventsUntil([&] { return ended == 1; }));
        QStringList dates;
        for (const ChangelogEntry& entry : requests.changelogEntries()) {
            dates.append(entry.date);
        }
        EXPECT_EQ(versionsOf(requests.changelogEntries()), c.versions);
        EXPECT_EQ(dates, c.dates);
        EXPECT_EQ(requests.selectedChangelogVersion(), c.selected);
    }
    // Calls the conversion directly with both dates absent: the version and the lines are trimmed,
    // the empty line goes, and the date takes its fallback text.
    EXPECT_EQ(ProductWebRequests::makeChangelogEntry({" 2.1 ", std::nullopt, std::nullopt, QStringList{" One ", "", "Two"}}),
        (ChangelogEntry{"2.1", "Published Release", {"One", "Two"}}));
}

TEST_F(ProductWebRequestsTest, AChangelogOfThousandsOfVersionsIsCutAtFiveHundredAndSaysSo)
{
    // Stands on both sides of the limit: 500 entries are kept without a message, 501 lose one and
    // must say so.
    const struct {
        int entries;
        qsizetype shown;
        bool cut;
    } cases[] = {{500, 500, false}, {501, 500, true}, {3000, 500, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        QJsonArray entries;
        for (int i = 0; i < c.entries; ++i) {
            entries.append(QJsonObject{{"version", QString::number(i)}, {"bullets", QJsonArray{"a"}}});
        }
        server.body = QJsonDocument(QJsonObject{{"entries", entries}}).toJson(QJsonDocument::Compact);
        ProductWebRequests requests(*frame, builtInNotes());
        const std::optional<std::string> printed = fetchPublishedChangelog(requests);
        ASSERT_TRUE(printed.has_value());
        EXPECT_EQ(requests.changelogEntries().size(), c.shown);
        // Versions are numbered from 0, so with 500 kept the last is 499. A cut that dropped the
        // first entries instead would end in another number.
        EXPECT_EQ(requests.changelogEntries().last().version, QString::number(c.shown - 1)) << "the first ones, in order";
        EXPECT_EQ(printed->find("only the first 500") != std::string::npos, c.cut) << *printed;
    }
}

// Hostile changelog answers from the loopback service, each under the 1 MB body cap: at most 50
// lines of a version and 500 in all are kept, and the card makes rows for the chosen version only.
TEST_F(ProductWebRequestsTest, AChangelogOfManyLinesKeepsFiftyAVersionAndFiveHundredInAll)
{
    // The limit per version applies before the total. 100 versions of 50 lines fill the 500 after
    // 10 versions. With 8 lines each, 62 versions take 496, so the 63rd keeps the remaining 4 and
    // the rest are dropped.
    const struct {
        const char* name;
        int versions;
        int linesEach;
        qsizetype keptVersions;
        qsizetype lastVersionLines;
    } cases[] = {
        {"one version of 8,000 lines", 1, 8000, 1, 50},
        {"one version of 250,000 lines", 1, 250000, 1, 50},
        {"100 versions of 50 lines", 100, 50, 10, 50},
        {"1,000 versions of 8 lines", 1000, 8, 63, 4},
        {"a version of 50 lines", 1, 50, 1, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray lines = "\"a\"";
        // Each further line adds four bytes, the comma and the quoted letter. For 250,000 lines
        // that makes 999,999 bytes, so reserving spares the repeated growth.
        lines.reserve(c.linesEach * 4);
        for (int line = 1; line < c.linesEach; ++line) {
            lines += ",\"a\"";
        }
        QByteArray body = "{\"entries\":[";
        for (int version = 0; version < c.versions; ++version) {
            body += (version ? "," : "") + QByteArray("{\"version\":\"") + QByteArray::number(version) + "\",\"bullets\":[" + lines + "]}";
        }
        body += "]}";
        // A body over the cap would be turned away for its size, and the limits on lines would
        // never be reached.
        ASSERT_LE(body.size(), ProductWebRequests::kChangelogBodyCap);
        server.body = body;
        ProductWebRequests requests(*frame, builtInNotes());
        ASSERT_TRUE(fetchPublishedChangelog(requests).has_value());

        const QList<ChangelogEntry>& entries = requests.changelogEntries();
        ASSERT_EQ(entries.size(), c.keptVersions);
        qsizetype keptLines = 0;
        for (const ChangelogEntry& entry : entries) {
            EXPECT_LE(entry.changes.size(), ProductWebRequests::kMostChangesPerVersion);
            keptLines += entry.changes.size();
        }
        EXPECT_LE(keptLines, ProductWebRequests::kMostChanges);
        EXPECT_EQ(entries.last().changes.size(), c.lastVersionLines);

        // Rows are made as they come into view: ten at first, the rest as the page scrolls on.
        QScrollArea page;
        page.setWidgetResizable(true);
        // The scroll area takes ownership of the card and is destroyed before the requests object
        // declared above it, so the card does not outlive the requests it was given.
        auto* card = new ChangelogCard(requests);
        page.setWidget(card);
        page.resize(600, 200);
        // The last version is looked at as well, because the total may have cut it short, as with
        // the 4 lines of version 63.
        QList<ChangelogEntry> picked{entries.first()};
        if (entries.size() > 1) {
            picked.append(entries.last());
        }
        for (const ChangelogEntry& entry : picked) {
            requests.setSelectedChangelogVersion(entry.version);
            // Counted while the page is hidden, so scrolling cannot have added rows yet. A version
            // shorter than the first batch shows all its lines at once.
            EXPECT_EQ(card->shownChanges().size(), std::min(ChangelogCard::kRowsAtOnce, entry.changes.size()));
            page.show();
            // New rows make the page longer, so the maximum is read again on each pass. If a
            // scroll brings no further row, the assertion ends the test instead of looping for
            // ever.
            while (card->shownChanges().size() < entry.changes.size()) {
                const qsizetype before = card->shownChanges().size();
                page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
                ASSERT_TRUE(processEventsUntil([&] { return card->shownChanges().size() > before; }));
            }
            EXPECT_EQ(card->shownChanges(), entry.changes);
            // With 50 lines a version the limit is 4 * 50 + 20 = 220 widgets, which rows left over
            // from other versions would soon exceed.
            EXPECT_LE(card->findChildren<QWidget*>().size(), 4 * ProductWebRequests::kMostChangesPerVersion + 20)
                << "rows of one version only";
            // Hidden again so that the next version's first batch is counted before its rows can
            // come into view.
            page.hide();
        }
    }
}

// The Help page's guides: an answer of thousands keeps the first 500.
TEST_F(ProductWebRequestsTest, ADocumentationOfThousandsOfGuidesKeepsTheFirstFiveHundred)
{
    QByteArray body = "{\"articles\":[";
    for (int i = 0; i < 3000; ++i) {
        body += (i ? "," : "") + article(QByteArray::number(i));
    }
    server.body = body + "]}";
    testing::internal::CaptureStdout();
    frame->loadDocs();
    // Kept in a variable so that the output capture is closed before an assertion can leave the
    // test.
    const bool done = waitForDocs();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    ASSERT_EQ(requests->docsArticles().size(), ProductWebRequests::kMostDocsArticles);
    // The ids count from 0, so the 500th guide has the id 499.
    EXPECT_EQ(requests->docsArticles().last().id, "499");
    EXPECT_NE(printed.find("only the first 500"), std::string::npos) << printed;
}

TEST_F(ProductWebRequestsTest, TheChangelogIsAskedForOncePerWindowAlsoAfterAFailure)
{
    server.status = 500;
    frame->selectSection(SettingsSection::about);
    ASSERT_TRUE(waitForChangelog());
    // Leaving the section and coming back would start a second request if the page asked on each
    // visit or tried again after a failure.
    frame->selectSection(SettingsSection::general);
    frame->selectSection(SettingsSection::about);
    // Lets a second request, had one been started, reach the server before the paths are compared.
    processEvents();
    EXPECT_EQ(server.paths, QList<QByteArray>{"/api/changelog"});
    EXPECT_EQ(versionsOf(requests->changelogEntries()).first(), "1.2.6");
}

TEST_F(ProductWebRequestsTest, AnHttpBaseOffTheLoopbackIsReplacedByTheProductsOwn)
{
    // Plain http is accepted for localhost but not for another host, even one in a private
    // network, and a file address is refused too. An https base keeps its own path, and its final
    // slash is not doubled: /base/ becomes /base/api/docs.
    const struct {
        const char* stored;
        const char* docs;
    } cases[] = {
        {"http://service.example.org", "https://kestovane.app/api/docs"},
        {"http://192.168.1.20:8080/", "https://kestovane.app/api/docs"},
        {"file:///tmp/docs", "https://kestovane.app/api/docs"},
        {"https://staging.example.org/base/", "https://staging.example.org/base/api/docs"},
        {"http://localhost:8080", "http://localhost:8080/api/docs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written anew for each case without building another object, so serviceAddress() has to
        // read the stored value at the time of the call.
        defaults.setString(QString::fromLatin1(kWebServiceBaseURLKey), QString::fromLatin1(c.stored));
        EXPECT_EQ(ProductWebRequests::serviceAddress(QStringLiteral("/api/docs")), QUrl(QString::fromLatin1(c.docs)));
    }
}

} // namespace
} // namespace kestovane::test
