#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace kestovane {

class KestovaneApp;

// What the application's menus and the tray menu do: each command either calls a service directly
// or posts an app-wide notification that a window acts on. The commands keep no state; their
// titles follow the services (see AppMenus). Main thread only.
class AppCommands final : public QObject {
    Q_OBJECT
public:
    explicit AppCommands(KestovaneApp& app, QObject* parent = nullptr);

    // "Play" when the engine is idle, "Next" (a skip with the engine's fade) while it plays.
    void playOrSkip();
    // Marks the live segue point and writes it back to the library; beeps when nothing is on air.
    void setSegueAndStartNext();
    void toggleTalkMute();
    void toggleProgramOutputMute();
    // Inverts "onAirSafetyCenterHidden", the key the safety banner's own control uses too.
    void toggleSafetyCenterVisibility();

    // Posts with no object.
    static void postAppNotification(const QString& name);
    // Posts with the active window as the object, or none when no window is active.
    static void postAppNotificationForKeyWindow(const QString& name);

    // The system beep; tests count it.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    void beep() const { m_beep(); }

private:
    KestovaneApp& m_app;
    std::function<void()> m_beep;
};

} // namespace kestovane
