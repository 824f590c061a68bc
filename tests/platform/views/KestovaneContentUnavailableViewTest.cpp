// The empty state shows what it was given and nothing else.

#include "platform/views/KestovaneContentUnavailableView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kestovane;

TEST(KestovaneContentUnavailableViewTest, ShowsExactlyItsSymbolTitleAndDescription)
{
    KestovaneContentUnavailableView view("Nothing Found", "checkmark.circle", "This check is clean right now.");
    view.resize(400, 300);

    QStringList texts;
    int pictures = 0;
    // The texts are collected in child order and compared as a list, so an extra label, a missing
    // one or a swapped title and description all fail.
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        // A label that holds only a picture has empty text, so the symbol is counted below and
        // stays out of the list.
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

// Given less height than the whole state takes (a short table), the symbol gives way and the
// headline and explanation still read whole, one above the other.
TEST(KestovaneContentUnavailableViewTest, InAShortPlaceTheWordsStillReadWhole)
{
    KestovaneContentUnavailableView view("No Voice Tracks Yet", "mic.badge.plus", "Record your first take from the top-right recorder.");
    // One view is shrunk step by step, so the symbol must also give way after having been shown at
    // 300.
    for (const int height : {300, 110, 70}) {
        view.resize(420, height);
        view.show();
        // The layout must have run before the geometry is read, or the sizes would be those of the
        // previous height.
        QCoreApplication::processEvents();
        const QLabel* title = view.findChild<QLabel*>(QStringLiteral("title"));
        const QLabel* description = view.findChild<QLabel*>(QStringLiteral("description"));
        EXPECT_GE(title->height(), title->sizeHint().height()) << height;
        // The description may wrap, so the height it needs depends on the width it was given.
        EXPECT_GE(description->height(), description->heightForWidth(description->width())) << height;
        // QRect::bottom() is the last row inside the rectangle: a title at 10 with height 20 ends
        // at 29, so a description starting at 30 passes.
        EXPECT_LE(title->geometry().bottom(), description->geometry().top()) << height << ": the lines do not overlap";
        EXPECT_TRUE(view.rect().contains(description->geometry())) << height;
        // Of the three heights only 300 reaches 150, so the symbol shows there and is hidden at
        // 110 and 70.
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("symbol"))->isVisible(), height >= 150) << height;
    }
}
