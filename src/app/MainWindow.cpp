/*
 * Sets the main window's title and its initial size of 1280 by 800.
 */
#include "app/MainWindow.h"

namespace kestovane {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kestovane"));
    resize(1280, 800);
}

} // namespace kestovane
