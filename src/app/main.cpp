#include "app/MainWindow.h"

#include <QApplication>

#include <cstdio>

namespace {
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}
} // namespace

int main(int argc, char* argv[])
{
    if (!hasDisplay()) {
        std::puts("Kestovane needs a display: start it from a desktop session, or run it under xvfb-run.");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestovane"));
    QApplication::setApplicationVersion(QStringLiteral(KESTOVANE_VERSION));
    kestovane::MainWindow window;
    window.show();
    return QApplication::exec();
}
