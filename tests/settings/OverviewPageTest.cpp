// The Overview page: each destructive button only asks, and only its first button acts.

#include "ScriptedAlertService.h"
#include "Screenshot.h"
#include "TestHome.h"

#include "platform/foundation/UserDefaults.h"
#include "settings/views/OverviewPage.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace kestovane::test {
namespace {

// Clicks the page's two destructive buttons against scripted alerts and compares what was asked,
// what was called and what changed on disk. The page gets two callbacks that merely count, so a
// confirmed wipe or reset does nothing real here. One test walks a table of expected alerts
// through refusal, dismissal and confirmation, in that order, with the counters shared between the
// rounds. The other lays the page out at a narrow width and measures its buttons and captions.
class OverviewPageTest : public KestovaneTest {
protected:
    OverviewPage page{[this] { ++resets; }, [this] { ++wipes; }};
    ScriptedAlerts alerts;
    int resets = 0;
    int wipes = 0;
};

// The text one button must show and the alert it must raise. The order of the answers matters,
// because the first one is taken as the confirming answer.
struct ConfirmationCase {
    const char* button;
    QPushButton* (OverviewPage::*find)() const;
    QString title;
    QString text;
    QStringList buttons;
    AlertStyle style;
};

const ConfirmationCase kConfirmations[] = {
    {"Reset and Relaunch", &OverviewPage::resetButton, "Reset Kestovane?",
        "This clears saved app settings, library caches, folder access, routing, rules, custom imaging categories, the "
        "playout log and history, saved shows, saved segues, recorded voice tracks and the stored stream passwords. "
        "Kestovane will relaunch and show onboarding again.",
        {"Reset and Relaunch", "Cancel"}, AlertStyle::warning},
    {"Wipe and Quit", &OverviewPage::wipeButton, "Wipe All Kestovane App Data?",
        "This deletes Kestovane's preferences, saved shows, voice tracks, caches, the application's data folder and the "
        "stored stream passwords, then quits Kestovane. Your original music, imaging, and chosen recording folders are "
        "not deleted.",
        {"Wipe Data and Quit", "Cancel"}, AlertStyle::critical},
};

TEST_F(OverviewPageTest, EachButtonAsksAndOnlyItsFirstAnswerCallsItsActionOnce)
{
    // The rule is on in a fresh installation, so a stored false would be lost if the preferences
    // were cleared.
    UserDefaults::standard().setBool(QStringLiteral("ruleAutoRemovePlayed"), false);
    UserDefaults::standard().flush();
    // Hidden entries are listed too, as dot files would otherwise be left out. The list holds
    // top-level names, not the contents of folders.
    const QStringList filesBefore = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (int index = 0; index < 2; ++index) {
        const ConfirmationCase& c = kConfirmations[index];
        // References, so that clearing the count at the end of a round reaches the fixture's own
        // counter.
        int& calls = index == 0 ? resets : wipes;
        int& other = index == 0 ? wipes : resets;
        QPushButton* button = (page.*c.find)();
        EXPECT_EQ(button->text(), QString::fromLatin1(c.button));

        // Cancel, then a dismissal without a button: nothing is called, nothing changes.
        alerts->scriptedButtons = {"Cancel"};
        button->click();
        // The script held one answer, which the first click used up, so this alert stays pending
        // until it is answered below.
        button->click();
        ASSERT_TRUE(alerts->answerPending(QString()));
        ASSERT_EQ(alerts->presented.size(), 2) << c.button;
        const AlertRequest& asked = alerts->presented.first().request;
        EXPECT_EQ(asked.title, c.title) << c.button;
        EXPECT_EQ(asked.text, c.text) << c.button;
        EXPECT_EQ(asked.buttons, c.buttons) << c.button;
        EXPECT_EQ(asked.style, c.style) << c.button;
        EXPECT_EQ(alerts->presented.first().window, page.window());
        EXPECT_EQ(calls, 0) << c.button;
        EXPECT_EQ(UserDefaults::standard().boolForKey(QStringLiteral("ruleAutoRemovePlayed")), false);
        EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), filesBefore);

        alerts->scriptedButtons = {c.buttons.first()};
        button->click();
        EXPECT_EQ(calls, 1) << c.button << ": the first button confirms";
        EXPECT_EQ(other, 0) << c.button;
        alerts->presented.clear();
        calls = 0;
    }
}

TEST_F(OverviewPageTest, ANarrowWindowWrapsTheCaptionsAndKeepsTheButtonsAtTheTrailingEdge)
{
    page.resize(380, 420);
    page.show();
    processEvents();
    saveScreenshot(page, QStringLiteral("settings-overview-narrow"));
    for (QPushButton* button : {page.resetButton(), page.wipeButton()}) {
        QWidget* card = button->parentWidget();
        // QRect::right() is left + width - 1, hence the extra 1: in a card 348 wide, a button at
        // 234 with width 100 has right() 333, and 348 - 333 - 1 gives 14.
        const int trailingGap = card->width() - button->geometry().right() - 1;
        EXPECT_EQ(trailingGap, 14) << button->text().toStdString() << " sits at the card's trailing padding";
    }
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Reset setup")) || label->text().startsWith(QStringLiteral("Delete local"))) {
            EXPECT_TRUE(label->wordWrap());
            // More than one and a half line heights means at least two lines: with a font height
            // of 16 the limit is 24, so one line fails and two pass.
            EXPECT_GT(label->height(), label->fontMetrics().height() * 3 / 2) << label->text().toStdString() << " wraps";
            EXPECT_GE(label->width(), label->sizeHint().width() / 4);
        }
    }
    page.resize(760, 420);
    processEvents();
    saveScreenshot(page, QStringLiteral("settings-overview"));
}

} // namespace
} // namespace kestovane::test
