// The message-box alerts as the operator reads them: outside text drawn as written, never as
// markup or accelerators, and a box wide enough for its title.

#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "TestHome.h"

#include "platform/views/AlertService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace kestovane::test {
namespace {

// Each test gets its own service and an empty list of answers, since the framework builds a new
// fixture for every test. A test calls present(), inspects the box it returns, and then finds in
// answers what the service reported.
class AlertServiceTest : public KestovaneTest {
protected:
    // Presents the request on the message-box service and gives the box that opened.
    QMessageBox* present(const AlertRequest& request)
    {
        // The callback only records the chosen index, so present() can return an open box while
        // answers is still empty.
        service.present(request, nullptr, [this](int chosen) { answers.append(chosen); });
        processEvents();
        // The box is looked up among the application's windows and the first visible one is taken.
        // An earlier box must therefore be closed before the next request, or it could be returned
        // in place of the new one.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }
    static QLabel* labelShowing(QMessageBox& box, const QString& text)
    {
        // Matches the label's stored string exactly, so text that was escaped or altered on its
        // way into the box gives null.
        for (QLabel* label : box.findChildren<QLabel*>()) {
            if (label->text() == text) {
                return label;
            }
        }
        return nullptr;
    }

    MessageBoxAlertService service;
    QList<int> answers;
};

TEST_F(AlertServiceTest, OutsideTextReadsAsWrittenInTheTextAndTheButtons)
{
    const QString title = QStringLiteral("Track Missing");
    const QString text = QStringLiteral("\"<b>Bold</b> Song\" by Rock & Roll <a href=\"https://example.com\">here</a> "
                                        "can no longer be found.");
    QMessageBox* box = present({title, text, {QStringLiteral("Remove & Skip"), QStringLiteral("Keep")}, AlertStyle::warning});
    ASSERT_NE(box, nullptr);
    saveScreenshot(*box, QStringLiteral("alert-outside-text"));
    EXPECT_EQ(layoutGeometryFaults(*box).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    for (const QString& shown : {title, text}) {
        QLabel* label = labelShowing(*box, shown);
        ASSERT_NE(label, nullptr) << shown.toStdString();
        // QLabel::text() returns the source string in every format, so finding the label proves
        // nothing about how it is drawn. Plain text is what keeps the tags and the link visible as
        // characters.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << shown.toStdString();
        EXPECT_FALSE(label->openExternalLinks());
    }
    const QList<QAbstractButton*> buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 2);
    QStringList buttonTexts;
    for (QAbstractButton* button : buttons) {
        // Qt takes a single ampersand before a character as a shortcut marker, while a doubled one
        // yields no mnemonic and is drawn as one ampersand.
        EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << button->text().toStdString();
        buttonTexts.append(button->text());
    }
    EXPECT_TRUE(buttonTexts.contains(QStringLiteral("Remove && Skip"))) << "drawn as \"Remove & Skip\"";

    // The default button is the first in the request, so clicking it must report index 0, and
    // exactly once.
    box->defaultButton()->click();
    processEvents();
    EXPECT_EQ(answers, QList<int>{0});
}

TEST_F(AlertServiceTest, TheBoxIsWideEnoughForItsTitle)
{
    for (const QString& title : {QStringLiteral("Quit Kestovane?"), QStringLiteral("Library Updated"),
             QStringLiteral("OK")}) {
        QMessageBox* box = present({title, QStringLiteral("Done."), {QStringLiteral("OK")}});
        ASSERT_NE(box, nullptr);
        QFont bold = box->font();
        bold.setBold(true);
        const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
        EXPECT_GE(box->width(), titleWidth + AlertService::kTitleBarAllowance) << title.toStdString();
        saveScreenshot(*box, QStringLiteral("alert-title-") + QString(title).remove(QLatin1Char('?')).replace(' ', '-'));
        EXPECT_EQ(layoutGeometryFaults(*box).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
        // Closed before the next title, because present() would otherwise still find this box
        // visible.
        box->done(0);
        processEvents();
    }
}

} // namespace
} // namespace kestovane::test
