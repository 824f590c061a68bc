/*
 * Sends feedback from the sheet to a local HTTP server and checks what arrives and what the sheet
 * shows afterwards. The fixture stores the server's address in the user defaults; a submitted
 * message then goes from the sheet through the shared sender to that address, and the outcome
 * comes back to the sheet, which clears or keeps its text. Two clocks are involved: network
 * traffic takes real time and is polled for, while the request's time limit runs on the manual
 * clock. The tests at the end use no server and check the payload rules and the choice of address
 * on their own.
 */
#include "LocalHttpServer.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "TestHome.h"

#include "settings/FeedbackPayload.h"
#include "settings/FeedbackSender.h"
#include "onboarding/views/SimpleFeedbackSheet.h"
#include "platform/foundation/UserDefaults.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QThread>

#include <memory>

namespace kestovane::test {
namespace {

class FeedbackSheetTest : public KestovaneTest {
protected:
    // Members are built before this body runs, so the server already has an address to store. It
    // must be stored before a sheet submits.
    FeedbackSheetTest() { UserDefaults::standard().setString(QString::fromLatin1(kWebServiceBaseURLKey), server.baseURL()); }

    // Polls for up to ten real seconds, because sockets don't follow the manual clock. Events are
    // processed in each round so that the request and its answer can make progress. The condition
    // runs many times and once more at the end, so it must have no side effects.
    bool waitUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < 10000) {
            processEvents();
            QThread::msleep(1);
        }
        return condition();
    }

    LocalHttpServer server;
    FeedbackSender sender;
};

TEST_F(FeedbackSheetTest, SendsTheSevenKeysAndClearsTheMessageWhenDelivered)
{
    SimpleFeedbackSheet sheet(sender);
    // White space around the message is removed, while the blank line inside it and the markup
    // have to reach the server unchanged.
    sheet.setMessage(QStringLiteral("\n\n  The cue <b>skips</b>.\n\nTwice.  \n"));
    sheet.setCategory(QStringLiteral("Audio/Recording"));
    sheet.submit();
    // No events have been processed since submit(), so the answer can't have been handled yet and
    // the sending state can be read without a race.
    EXPECT_TRUE(sheet.isSending());
    EXPECT_EQ(sheet.submitButton()->text(), QStringLiteral("Sending..."));
    EXPECT_FALSE(sheet.submitButton()->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return !sheet.isSending(); }));
    ASSERT_EQ(server.bodies.size(), 1);
    EXPECT_TRUE(server.heads.first().startsWith("POST /api/feedback "));
    EXPECT_TRUE(server.heads.first().toLower().contains("content-type: application/json"));
    const QJsonObject body = QJsonDocument::fromJson(server.bodies.first()).object();
    // The whole map is compared, so an additional key fails the test just as a missing one does.
    EXPECT_EQ(body.toVariantMap(), (QVariantMap{
                                       {"name", "Kestovane Desktop User"},
                                       {"email", ""},
                                       {"message", "The cue <b>skips</b>.\n\nTwice."},
                                       {"category", "Audio/Recording"},
                                       {"source", "desktop_app"},
                                       {"app_version", KESTOVANE_VERSION},
                                       {"platform", "Linux"},
                                   }));
    // Indented JSON puts a space after the colon of each key. None of the values sent here
    // contains that sequence, so finding it would mean the indented form.
    EXPECT_FALSE(server.bodies.first().contains("\": ")) << "compact JSON";
    EXPECT_EQ(sheet.message(), QString());
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Sent. Thanks."));
    EXPECT_EQ(sheet.submitButton()->text(), QStringLiteral("Submit Feedback"));
}

TEST_F(FeedbackSheetTest, AFailedRequestKeepsTheMessage)
{
    for (const int status : {404, 500}) {
        SCOPED_TRACE(status);
        server.status = status;
        SimpleFeedbackSheet sheet(sender);
        sheet.setMessage(QStringLiteral("Crash on skip"));
        sheet.submit();
        ASSERT_TRUE(waitUntil([&] { return !sheet.isSending(); }));
        EXPECT_EQ(sheet.message(), QStringLiteral("Crash on skip"));
        EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Could not send right now. Please try again."));
        EXPECT_TRUE(sheet.submitButton()->isEnabled()) << "the same message can be sent again";
    }
    // The server collects bodies over both rounds, one from each sheet. Equal messages have to
    // produce identical bytes.
    EXPECT_EQ(server.bodies.at(0), server.bodies.at(1));
}

TEST_F(FeedbackSheetTest, ATimeOutFailsTheSameWay)
{
    server.answer = false;
    // The limit is set before submit() so that it applies to this request. The server takes the
    // request but never answers, which leaves the time limit as the only way for it to end.
    sender.setTimeoutSeconds(5);
    SimpleFeedbackSheet sheet(sender);
    sheet.setMessage(QStringLiteral("Hello"));
    sheet.submit();
    // The request has to have arrived before the manual clock moves. Then 4.9 s stays within the
    // limit of 5 s, and another 0.2 s makes 5.1 s and passes it.
    ASSERT_TRUE(waitUntil([&] { return server.bodies.size() == 1; }));
    clock.advance(4.9);
    EXPECT_TRUE(sheet.isSending());
    clock.advance(0.2);
    EXPECT_FALSE(sheet.isSending());
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Could not send right now. Please try again."));
    EXPECT_EQ(sheet.message(), QStringLiteral("Hello"));
}

TEST_F(FeedbackSheetTest, WhiteSpaceSendsNothingAndALateAnswerTouchesNoClosedSheet)
{
    {
        SimpleFeedbackSheet sheet(sender);
        sheet.setMessage(QStringLiteral(" \n\t \n"));
        EXPECT_FALSE(sheet.submitButton()->isEnabled());
        // Called directly, past the disabled button, to show that submit() itself refuses an empty
        // message and leaves no status text.
        sheet.submit();
        EXPECT_FALSE(sheet.isSending());
        EXPECT_EQ(sheet.statusMessage(), QString());
    }
    server.answer = false;
    auto sheet = std::make_unique<SimpleFeedbackSheet>(sender);
    sheet->setMessage(QStringLiteral("Goodbye"));
    sheet->submit();
    ASSERT_TRUE(waitUntil([&] { return server.bodies.size() == 1; }));
    // The sheet is destroyed while its request is still open. Moving the clock beyond the default
    // time limit then makes the sender finish the request, and its result must not reach the
    // deleted sheet. There is no value left to compare: a stray access would show as a crash.
    sheet.reset();
    clock.advance(FeedbackSender::kTimeoutSeconds + 1);
    processEvents();
    SUCCEED() << "the request ended after its sheet was gone without touching it";
}

TEST_F(FeedbackSheetTest, TheSheetAfterAFailedSend)
{
    server.status = 500;
    SimpleFeedbackSheet sheet(sender);
    sheet.setCategory(QStringLiteral("Bug"));
    sheet.setMessage(QStringLiteral("The cue player stops when I skip twice."));
    sheet.show();
    sheet.submit();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isSending(); }));
    // The failure text has to be laid out before the picture and the geometry check, and the sheet
    // must keep its size with that text showing.
    processEvents();
    saveScreenshot(sheet, QStringLiteral("feedback-sheet-failed"));
    EXPECT_EQ(layoutGeometryFaults(sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    EXPECT_EQ(sheet.size(), QSize(520, 430));
}

TEST(FeedbackPayloadTest, CategoriesAndDefaults)
{
    const QList<FeedbackCategory> categories = feedbackCategories();
    QStringList values;
    for (const FeedbackCategory& category : categories) {
        values.append(category.value);
    }
    EXPECT_EQ(values, (QStringList{"General", "Bug", "Feature Request", "Audio/Recording", "Broadcasting"}));
    // The label shown may be shorter than the value sent: this entry shows "Feature" but sends
    // "Feature Request". The index relies on the order checked just above.
    EXPECT_EQ(categories.at(2).label, QStringLiteral("Feature"));
    EXPECT_EQ(FeedbackPayload{}.category, QStringLiteral("General"));
    // A message of nothing but white space gives no payload at all instead of one with an empty
    // message.
    EXPECT_FALSE(FeedbackPayload::make(QStringLiteral("\n \n"), QStringLiteral("Bug")).has_value());
}

TEST(FeedbackAddressTest, OnlyHttpsOrLoopbackAddressesAreTaken)
{
    // This test has no fixture, so it sets up its own test home before it writes to the standard
    // defaults.
    TestHome home;
    const QString key = QString::fromLatin1(kWebServiceBaseURLKey);
    struct Case {
        const char* stored;
        const char* used;
    };
    // Plain http is accepted for the loopback address only; the same host that passes with https
    // falls back to the built-in address with http. Other schemes and text that is no address fall
    // back as well.
    const Case cases[] = {
        {"https://feedback.example.org", "https://feedback.example.org"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://feedback.example.org", "https://kestovane.app"},
        {"file:///etc/passwd", "https://kestovane.app"},
        {"not a url", "https://kestovane.app"},
    };
    for (const Case& c : cases) {
        UserDefaults::standard().setString(key, QString::fromLatin1(c.stored));
        EXPECT_EQ(productWebServiceBaseURL(), QUrl(QString::fromLatin1(c.used))) << c.stored;
    }
}

} // namespace
} // namespace kestovane::test
