#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kestovane {

class AudioSettings;
class BroadcastService;

// The tray icon with which the operator mutes and unmutes the local program output without going
// to the main window; its captions remind that the broadcast is a separate path. It exists only
// when the desktop has a tray (the Playback menu covers the mute otherwise). Its mute entry is the
// Playback menu's own action, so both read and do the same and the shortcut is registered once.
class MenuBarExtra final : public QObject {
    Q_OBJECT
public:
    // `muteAction` toggles "mainOutputMuted"; the label and captions follow the setting. The
    // caption that the broadcast goes on shows only while a stream is live.
    MenuBarExtra(AudioSettings& settings, const BroadcastService& broadcast, QAction* muteAction, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // The label: "Program Output" / "Program Muted".
    QString labelTitle() const;
    // The label's symbol: "speaker.wave.2.fill" / "speaker.slash.fill".
    QString labelSymbol() const;
    // The tray menu: the mute entry, a divider and the two captions (disabled items).
    QMenu* menu() const { return m_menu; }
    // Null when the desktop has no tray.
    QSystemTrayIcon* trayIcon() const { return m_tray; }

private:
    void refresh();

    AudioSettings& m_settings;
    const BroadcastService& m_broadcast;
    QMenu* m_menu;
    QAction* m_outputCaption;
    QAction* m_broadcastCaption;
    QSystemTrayIcon* m_tray = nullptr;
};

} // namespace kestovane
