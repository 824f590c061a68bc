// The soft shadow under a rounded card: darkest under the card, fading to nothing at the blur's
// reach, and kept under the card wherever the card goes.

#include "platform/views/CardShadowView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

using namespace kestovane;

namespace {

const CardShadowView::Look kLook{QColor(0, 0, 0, 128), 12, 24, QPoint(0, 10)};

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

TEST(CardShadowViewTest, TheShadowIsFullUnderTheCardAndFadesOutOverTheBlur)
{
    const QSize card(240, 120);
    const int blur = kLook.blurRadius;
    const QImage shadow = CardShadowView::rendered(card, kLook);
    ASSERT_EQ(shadow.size(), card + QSize(2 * blur, 2 * blur));

    const int middleX = blur + card.width() / 2;
    const int middleY = blur + card.height() / 2;
    EXPECT_NEAR(alphaAt(shadow, middleX, middleY), 128, 4) << "under the card the shadow has its full colour";
    // Along a line out of each side: fading monotonically, half-way about at the card's edge, gone at the reach.
    struct Side {
        const char* name;
        QPoint edge;
        QPoint outward;
    };
    const Side sides[] = {
        {"left", {blur, middleY}, {-1, 0}},
        {"right", {blur + card.width() - 1, middleY}, {1, 0}},
        {"top", {middleX, blur}, {0, -1}},
        {"bottom", {middleX, blur + card.height() - 1}, {0, 1}},
    };
    for (const Side& side : sides) {
        int previous = 255;
        for (int step = -blur; step < blur; ++step) {
            const QPoint at = side.edge + side.outward * step;
            const int alpha = alphaAt(shadow, at.x(), at.y());
            EXPECT_LE(alpha, previous + 1) << side.name << " at " << step;
            previous = alpha;
        }
        EXPECT_NEAR(alphaAt(shadow, side.edge.x(), side.edge.y()), 64, 24) << side.name << ": about half at the edge";
        const QPoint reach = side.edge + side.outward * blur;
        EXPECT_LE(alphaAt(shadow, reach.x(), reach.y()), 4) << side.name << ": nothing left at the reach";
    }
}

// A card's shadow is drawn from the corners and sides of a small one: it is the shadow of the whole
// card blurred at once, for a card just large enough and a wide one, at one and two pixels a point.
TEST(CardShadowViewTest, TheShadowDrawnFromCornersAndSidesIsTheWholeShadow)
{
    for (const double ratio : {1.0, 2.0}) {
        CardShadowView::Look look = kLook;
        look.blurRadius = int(kLook.blurRadius * ratio);
        look.cornerRadius = kLook.cornerRadius * ratio;
        const int smallest = 2 * (int(std::ceil(look.cornerRadius)) + look.blurRadius + 2);
        for (const QSize card : {QSize(smallest, smallest), QSize(smallest + 1, smallest + 3), QSize(700, 260) * ratio}) {
            const QImage sliced = CardShadowView::rendered(card, look);
            const QImage whole = CardShadowView::renderedWhole(card, look);
            ASSERT_EQ(sliced.size(), whole.size());
            int largest = 0;
            for (int y = 0; y < whole.height(); ++y) {
                for (int x = 0; x < whole.width(); ++x) {
                    largest = std::max(largest, std::abs(alphaAt(sliced, x, y) - alphaAt(whole, x, y)));
                }
            }
            EXPECT_LE(largest, 2) << card.width() << "x" << card.height() << " at " << ratio;
        }
    }
}

TEST(CardShadowViewTest, TheShadowStaysUnderItsCardWhereverTheCardGoes)
{
    QWidget window;
    window.resize(600, 400);
    auto* card = new QWidget(&window);
    card->setGeometry(100, 80, 200, 100);
    CardShadowView* shadow = CardShadowView::attach(card, kLook);
    const auto expected = [&] {
        return card->geometry().adjusted(-kLook.blurRadius, -kLook.blurRadius, kLook.blurRadius, kLook.blurRadius).translated(kLook.offset);
    };
    window.show();
    EXPECT_EQ(shadow->geometry(), expected());
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_LT(window.children().indexOf(shadow), window.children().indexOf(card)) << "drawn before the card, so under it";
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks go through to what is under it";

    card->setGeometry(40, 30, 320, 180);
    EXPECT_EQ(shadow->geometry(), expected()) << "moved and resized with the card";
    card->hide();
    EXPECT_FALSE(shadow->isVisible());
    card->show();
    EXPECT_TRUE(shadow->isVisible());

    QPointer<CardShadowView> watched = shadow;
    delete card;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull()) << "the shadow goes with its card";
}

} // namespace
