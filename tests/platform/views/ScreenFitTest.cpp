// Frames kept within a screen's available area: moved in when they stick out, shrunk when they are
// larger, never below the least size they may have.

#include "platform/views/ScreenFit.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

using namespace kestovane;

TEST(ScreenFitTest, AFrameIsMovedAndShrunkIntoTheAreaButNeverBelowItsLeast)
{
    const QRect area(0, 32, 1366, 736);
    const struct {
        const char* name;
        QRect frame;
        QSize least;
        QRect expected;
    } cases[] = {
        {"inside stays", QRect(100, 100, 400, 300), {}, QRect(100, 100, 400, 300)},
        {"past the right edge moves left", QRect(1200, 100, 310, 400), {}, QRect(1056, 100, 310, 400)},
        {"above the top moves down", QRect(100, 0, 400, 300), {}, QRect(100, 32, 400, 300)},
        {"left of the screen moves right", QRect(-50, 100, 400, 300), {}, QRect(0, 100, 400, 300)},
        {"taller than the area shrinks", QRect(0, 0, 1600, 1209), {}, QRect(0, 32, 1366, 736)},
        {"never below its least", QRect(0, 0, 1600, 1209), QSize(1400, 600), QRect(0, 32, 1400, 736)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScreenFit::fitted(c.frame, area, c.least), c.expected) << c.name;
    }
    EXPECT_EQ(ScreenFit::fitted(QRect(5000, 5000, 10, 10), QRect()), QRect(5000, 5000, 10, 10)) << "no screen: as it was";
}

// While the fitter lives, a sheet larger than the screen is shown within it.
TEST(ScreenFitTest, ASheetTallerThanTheScreenIsShownWithinIt)
{
    auto* fitter = new ScreenFit::ShownWindowFitter(*qApp);
    QDialog sheet;
    const QRect area = ScreenFit::availableArea(sheet);
    ASSERT_FALSE(area.isEmpty());
    sheet.setMinimumSize(200, 150);
    sheet.resize(area.width() + 400, area.height() + 300);
    sheet.move(area.right() - 100, area.top() - 50);
    sheet.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(sheet.frameGeometry()));
    EXPECT_GE(sheet.width(), 200);
    sheet.hide();
    delete fitter;
}
