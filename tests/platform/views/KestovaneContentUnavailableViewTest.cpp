// The empty state shows what it was given and nothing else.

#include "platform/views/KestovaneContentUnavailableView.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kestovane;

TEST(KestovaneContentUnavailableViewTest, ShowsExactlyItsSymbolTitleAndDescription)
{
    KestovaneContentUnavailableView view("Nothing Found", "checkmark.circle", "This check is clean right now.");
    view.resize(400, 300);

    QStringList texts;
    int pictures = 0;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts.append(label->text());
        }
        pictures += label->pixmap().isNull() ? 0 : 1;
    }
    EXPECT_EQ(texts, QStringList({"Nothing Found", "This check is clean right now."}));
    EXPECT_EQ(pictures, 1) << "the symbol is drawn";
    EXPECT_TRUE(view.findChildren<QAbstractButton*>().isEmpty());
    EXPECT_EQ(view.systemImage(), "checkmark.circle");
}
