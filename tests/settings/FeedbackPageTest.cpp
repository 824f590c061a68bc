// The Feedback page against the local server, offscreen with the dark look: what the controls
// send, the button's states, and screenshots of the page idle, sending and after a failure.

#include "Screenshot.h"
#include "WebRequestsFixture.h"

#include "settings/views/FeedbackPage.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace kestovane::test {
namespace {

class FeedbackPageTest : public WebRequestsFixture {
protected:
    // The page has to be shown before any check on the status line, because isVisible is false for
    // a child of a hidden window and the hidden-line checks would then pass whatever the page did.
    FeedbackPageTest()
    {
        page.resize(720, 560);
        page.show();
    }
    // Built from the fixture's request object while the test is being constructed, so the base
    // constructor must already have made that object; SetUp would be too late.
    FeedbackPage page{*requests};
};

TEST_F(FeedbackPageTest, TheControlsSendWhatTheOperatorChose)
{
    EXPECT_EQ(page.categoryPicker()->count(), 5);
    EXPECT_EQ(page.categoryPicker()->currentText(), QStringLiteral("General"));
    EXPECT_FALSE(page.submitButton()->isEnabled());
    EXPECT_FALSE(page.statusLine()->isVisible());
    EXPECT_GE(page.editor()->height(), 150);
    saveScreenshot(page, QStringLiteral("feedback-page-idle"));

    // The spaces and the tags matter: the sent message loses the outer spaces but keeps the tags
    // as typed.
    QTest::keyClicks(page.editor(), QStringLiteral("  Segue cut off <b>early</b> "));
    EXPECT_TRUE(page.submitButton()->isEnabled());
    page.categoryPicker()->setCurrentIndex(page.categoryPicker()->findText(QStringLiteral("Audio")));
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it by hand.
    emit page.categoryPicker()->activated(page.categoryPicker()->currentIndex());
    QTest::keyClicks(page.emailField(), QStringLiteral("dj@station.example"));
    QTest::keyClick(page.emailField(), Qt::Key_Return);
    processEvents();
    EXPECT_TRUE(server.bodies.isEmpty()) << "Return in the e-mail field sends nothing";

    // With the answer withheld the page stays in its sending state long enough to be checked.
    server.answer = false;
    QTest::mouseClick(page.submitButton(), Qt::LeftButton);
    EXPECT_EQ(page.submitButton()->text(), QStringLiteral("Sending..."));
    EXPECT_FALSE(page.submitButton()->isEnabled());
    EXPECT_FALSE(page.editor()->isReadOnly()) << "the editor stays editable while sending";
    saveScreenshot(page, QStringLiteral("feedback-page-sending"));
    ASSERT_TRUE(waitForRequests(1));
    const QJsonObject body = QJsonDocument::fromJson(server.bodies.first()).object();
    EXPECT_EQ(body.value("message"), QStringLiteral("Segue cut off <b>early</b>"));
    // The picker's label and the value sent differ: "Audio" goes out as "Audio/Recording".
    EXPECT_EQ(body.value("category"), QStringLiteral("Audio/Recording"));
    EXPECT_EQ(body.value("email"), QStringLiteral("dj@station.example"));

    // Moving the test clock on brings the failure without a real wait. The text must survive it
    // untouched, outer spaces included, so that it can be sent again.
    clock.advance(61);
    ASSERT_TRUE(waitForFeedback());
    EXPECT_TRUE(page.statusLine()->isVisible());
    EXPECT_EQ(page.statusLine()->text(), QString::fromLatin1(ProductWebRequests::kFeedbackFailedText));
    EXPECT_EQ(page.statusLine()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page.editor()->toPlainText(), QStringLiteral("  Segue cut off <b>early</b> "));
    EXPECT_EQ(page.submitButton()->text(), QStringLiteral("Submit Feedback"));
    EXPECT_TRUE(page.submitButton()->isEnabled());
    saveScreenshot(page, QStringLiteral("feedback-page-failed"));

    server.answer = true;
    QTest::mouseClick(page.submitButton(), Qt::LeftButton);
    EXPECT_FALSE(page.statusLine()->isVisible()) << "the old outcome goes at once";
    ASSERT_TRUE(waitForFeedback());
    EXPECT_EQ(page.statusLine()->text(), QString::fromLatin1(ProductWebRequests::kFeedbackSentText));
    // Success empties only the message; category and address stay for the next report.
    EXPECT_EQ(page.editor()->toPlainText(), QString());
    EXPECT_EQ(page.categoryPicker()->currentText(), QStringLiteral("Audio"));
    EXPECT_EQ(page.emailField()->text(), QStringLiteral("dj@station.example"));
    EXPECT_FALSE(page.submitButton()->isEnabled()) << "the emptied editor leaves nothing to send";
}

} // namespace
} // namespace kestovane::test
