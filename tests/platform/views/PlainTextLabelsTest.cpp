/*
 * Checks that a label left to guess its format shows markup as literal characters, by drawing it
 * beside a label set to plain text and comparing the pixels, while a label explicitly set to rich
 * text keeps that format.
 */
#include "Screenshot.h"
#include "TestHome.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestovane::test {
namespace {

class PlainTextLabelsTest : public KestovaneTest {};

// The test main installs the filter as the application does.
TEST_F(PlainTextLabelsTest, ALabelOfOutsideTextDrawsItAsWritten)
{
    const QString tag = QStringLiteral("<b>Bold</b> Song & <a href=\"https://example.com\">Link</a>");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* guessing = new QLabel(tag, &window);
    auto* plain = new QLabel(&window);
    plain->setTextFormat(Qt::PlainText);
    plain->setText(tag);
    auto* chosenRich = new QLabel(&window);
    chosenRich->setTextFormat(Qt::RichText);
    chosenRich->setText(QStringLiteral("<b>Chosen</b>"));
    for (QLabel* label : {guessing, plain, chosenRich}) {
        layout->addWidget(label);
    }
    window.show();
    processEvents();
    saveScreenshot(window, QStringLiteral("plain-text-labels"));

    EXPECT_EQ(guessing->textFormat(), Qt::PlainText);
    // Both labels hold the same string in the same column, so equal pixels mean the tags came out
    // as characters.
    EXPECT_EQ(guessing->grab().toImage(), plain->grab().toImage()) << "drawn exactly as the plain label";
    EXPECT_EQ(chosenRich->textFormat(), Qt::RichText) << "rich text chosen on purpose stays";
}

} // namespace
} // namespace kestovane::test
