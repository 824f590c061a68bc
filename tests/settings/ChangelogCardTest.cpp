// The About page's changelog card lays out bounded texts: a long change line, version or date is
// cut with an ellipsis, and the whole text is one click away.

#include "Screenshot.h"
#include "WebRequestsFixture.h"

#include "platform/views/WrappingTextLabel.h"
#include "settings/views/ChangelogCard.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

namespace kestovane::test {
namespace {

// The tests publish releases through the fixture's requests object, put a card built on it into a
// resizable scroll area, and compare what the card shows with texts cut by hand. Both take their
// limits from the card's own constants, so they still fit if those change. Clicking a "Show All"
// button then fills the full text sheet, whose text edit is read back. Publishing comes before the
// card is built, and a later selection goes through the requests object again.
class ChangelogCardTest : public WebRequestsFixture {
protected:
    // Buttons are matched by their label, and the result follows the order of findChildren. The
    // first test relies on that order matching the order of the change lines.
    static QList<QPushButton*> showAllLinks(const ChangelogCard& card)
    {
        QList<QPushButton*> links;
        for (QPushButton* button : card.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Show All")) {
                links.append(button);
            }
        }
        return links;
    }
};

TEST_F(ChangelogCardTest, LongChangeLinesAreCutAndShownWholeOnAClick)
{
    const QString atTheBound(ChangelogCard::kLongestShownChange, u'w');
    // Two characters over the bound: the cut drops "yz" and puts one ellipsis in its place.
    const QString justOver = QString(ChangelogCard::kLongestShownChange, u'x') + QStringLiteral("yz");
    // Five characters repeated 200000 times make a line of 1,000,000 characters.
    const QString megabyte = QStringLiteral("word ").repeated(200000);
    requests->applyPublishedChangelog({{"2.0", "June 1, 2026", {atTheBound, justOver, megabyte}}});
    // As the About page holds it.
    QScrollArea page;
    page.setWidgetResizable(true);
    // setWidget() takes ownership, so the card is never deleted here and goes away with the page.
    auto* cardInPage = new ChangelogCard(*requests);
    page.setWidget(cardInPage);
    page.resize(600, 700);
    page.show();
    ChangelogCard& card = *cardInPage;

    const QStringList shown = card.shownChanges();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(0), atTheBound) << "a line at the bound is shown whole";
    EXPECT_EQ(shown.at(1), QString(ChangelogCard::kLongestShownChange, u'x') + QChar(0x2026));
    EXPECT_EQ(shown.at(2).size(), ChangelogCard::kLongestShownChange + 1);
    EXPECT_TRUE(shown.at(2).endsWith(QChar(0x2026)));
    const QList<QPushButton*> links = showAllLinks(card);
    ASSERT_EQ(links.size(), 2) << "one per cut line";
    // A resizable scroll area still honours its widget's minimum width, so a line that could not
    // shrink would make the card wider than the viewport.
    EXPECT_LE(card.width(), page.viewport()->width()) << "no line widens the page";
    saveScreenshot(page, QStringLiteral("changelog-card-cut-lines"));

    // The line at the bound has no link, so index 1 belongs to the third line and index 0 to the
    // second.
    links.at(1)->click();
    ASSERT_NE(card.fullTextSheet(), nullptr);
    auto* text = card.fullTextSheet()->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), megabyte) << "the whole line, as plain text";
    EXPECT_TRUE(text->isReadOnly());
    saveScreenshot(*card.fullTextSheet(), QStringLiteral("changelog-card-whole-line"));
    links.at(0)->click();
    // The text edit is looked up again because the earlier pointer may belong to a sheet that the
    // second click replaced.
    EXPECT_EQ(card.fullTextSheet()->findChild<QPlainTextEdit*>()->toPlainText(), justOver) << "one sheet at a time";
}

TEST_F(ChangelogCardTest, LongVersionsAndDatesAreCutInThePickerAndTheDetails)
{
    // The prefix makes this four characters longer than the bound, so the cut version keeps "2.0-"
    // and loses the last four letters.
    const QString version = QStringLiteral("2.0-") + QString(ChangelogCard::kLongestShownLabel, u'v');
    const QString date = QString(1000000, u'd');
    requests->applyPublishedChangelog({{version, date, {"A change"}}, {"1.9", "May 1, 2026", {"Older"}}});
    QScrollArea page;
    page.setWidgetResizable(true);
    auto* cardInPage = new ChangelogCard(*requests);
    page.setWidget(cardInPage);
    page.resize(600, 300);
    page.show();
    ChangelogCard& card = *cardInPage;

    const QString cutVersion = version.left(ChangelogCard::kLongestShownLabel) + QChar(0x2026);
    const QString cutDate = QString(ChangelogCard::kLongestShownLabel, u'd') + QChar(0x2026);
    EXPECT_EQ(card.versionPicker()->itemText(0), cutVersion + QStringLiteral(" • ") + cutDate);
    // With the whole version as item data, two versions that look alike once cut can still be told
    // apart.
    EXPECT_EQ(card.versionPicker()->itemData(0).toString(), version) << "the value stays the whole version";
    EXPECT_EQ(card.versionPicker()->itemText(1), QStringLiteral("1.9 • May 1, 2026"));
    ASSERT_NE(card.dateLine(), nullptr);
    EXPECT_EQ(card.dateLine()->text(), cutDate);
    EXPECT_EQ(card.shownChanges(), QStringList({"A change"}));
    EXPECT_LE(card.width(), page.viewport()->width()) << "neither the picker nor the date widens the page";
    saveScreenshot(page, QStringLiteral("changelog-card-cut-version"));

    const QList<QPushButton*> links = showAllLinks(card);
    // Version and date are both cut here but share one link, and its sheet shows them on two
    // lines.
    ASSERT_EQ(links.size(), 1);
    links.first()->click();
    ASSERT_NE(card.fullTextSheet(), nullptr);
    EXPECT_EQ(card.fullTextSheet()->findChild<QPlainTextEdit*>()->toPlainText(), version + u'\n' + date);

    requests->setSelectedChangelogVersion(QStringLiteral("1.9"));
    EXPECT_TRUE(showAllLinks(card).isEmpty()) << "nothing cut in a release of ordinary texts";
}

} // namespace
} // namespace kestovane::test
