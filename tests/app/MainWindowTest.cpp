/*
 * Checks that a newly built main window carries the product name.
 */
#include "TestHome.h"

#include "app/MainWindow.h"

TEST(MainWindowTest, IsTitledWithTheProductName)
{
    kestovane::MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestovane"));
}
