#include "app/AppServiceFactory.h"
#include "app/KestovaneApp.h"
#include "app/QuitConfirmation.h"
#include "platform/views/DarkAppearance.h"
#include "platform/views/PlainTextLabels.h"
#include "platform/views/ScreenFit.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/UserDefaults.h"
#include "streaming/LameManager.h"
#include "streaming/StreamPasswordStore.h"
#include "app/views/MainWindow.h"
#include "app/views/StartProbe.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>

#include <cstdio>
#include <memory>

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
    kestovane::fixHeapThresholds();
    QApplication application(argc, argv);
    // The preferences' timed saves wait for the disk on a thread of their own, not on the window's.
    kestovane::UserDefaults::standard().setWritesInBackground(true);
    QApplication::setApplicationName(QStringLiteral("Kestovane"));
    QApplication::setApplicationVersion(QStringLiteral(KESTOVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kestovane"));
    kestovane::applyDarkAppearance(application);
    kestovane::PlainTextLabels::install(application);
    new kestovane::ScreenFit::ShownWindowFitter(application);
    kestovane::StartProbe::installIfAsked(application);

    auto services = std::make_unique<kestovane::AppServiceFactory>();
    services->setLibraryReadWaitsForWindow(true);
    kestovane::KestovaneApp app(std::move(services));
    // The MP3 encoder search starts now, in the background, so Go Live can answer from its result.
    kestovane::LameManager::shared();
    // Stream passwords live in the keyring: read once now, moved out of the preferences, and
    // forgotten by the wipe.
    kestovane::StreamPasswordStore passwords(kestovane::UserDefaults::standard());
    kestovane::StreamPasswordStore::setShared(&passwords);
    passwords.start();
    app.setForgetStoredSecrets([&passwords] { passwords.forgetAll(); });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &app,
        [&app](Qt::ApplicationState state) { app.handleScenePhaseChange(state); });
    kestovane::MainWindow window(app);
    // Logging out is a quit request too: while the session lets us ask, the log-out is cancelled
    // and the operator is asked as for any quit.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &app, [&app, &window](QSessionManager& manager) {
        const bool interaction = manager.allowsInteraction();
        if (app.quitConfirmation().cancelsSessionEnd(interaction, &window)) {
            manager.cancel();
        }
        if (interaction) {
            manager.release();
        }
    });
    window.show();
    return QApplication::exec();
}
