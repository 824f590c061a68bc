#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenuBar;

namespace kestovane {

class AppCommands;
class KestovaneApp;

// The application's menus: "Kestovane" (Settings..., Quit), then "Playback", "View", "Support"
// and "Library". Their shortcuts are the application's global keyboard commands: window
// shortcuts of the main window, so a text field with focus keeps plain keys such as Space for
// typing. Titles and the enabled state of "Set Segue Point and Start Next" follow the services'
// change signals, so they are current whenever a menu opens.
//
// The mute action of "Playback" is also the tray menu's entry (MenuBarExtra), so its shortcut is
// registered once.
class AppMenus final : public QObject {
    Q_OBJECT
public:
    AppMenus(KestovaneApp& app, std::function<void()> openSettings, std::function<void()> requestQuit,
        QObject* parent = nullptr);

    // Adds the five menus to the bar, in their order.
    void fill(QMenuBar& bar);

    QAction* settingsAction() const { return m_settings; }
    QAction* quitAction() const { return m_quit; }
    QAction* playOrSkipAction() const { return m_playOrSkip; }
    QAction* setSegueAction() const { return m_setSegue; }
    QAction* talkMuteAction() const { return m_talkMute; }
    QAction* programMuteAction() const { return m_programMute; }
    QAction* previewAction() const { return m_preview; }
    QAction* readUpcomingAction() const { return m_readUpcoming; }
    QAction* safetyCenterAction() const { return m_safetyCenter; }
    QAction* feedbackAction() const { return m_feedback; }
    QAction* searchAction() const { return m_search; }
    QAction* scanAction() const { return m_scan; }
    QAction* musicLibraryAction() const { return m_musicLibrary; }
    QAction* imagingLibraryAction() const { return m_imagingLibrary; }
    QAction* voiceTracksAction() const { return m_voiceTracks; }
    QAction* recordVoiceTrackAction() const { return m_recordVoiceTrack; }
    QAction* savedSeguesAction() const { return m_savedSegues; }

    // Brings every title and enabled state up to date with the services.
    void refresh();

private:
    QAction* makeAction(const QString& title, const QString& keys, std::function<void()> action);
    QAction* postingAction(const QString& title, const QString& keys, const QString& notification, bool forKeyWindow);

    KestovaneApp& m_app;
    QAction* m_settings;
    QAction* m_quit;
    QAction* m_playOrSkip;
    QAction* m_setSegue;
    QAction* m_talkMute;
    QAction* m_programMute;
    QAction* m_preview;
    QAction* m_readUpcoming;
    QAction* m_safetyCenter;
    QAction* m_feedback;
    QAction* m_search;
    QAction* m_scan;
    QAction* m_musicLibrary;
    QAction* m_imagingLibrary;
    QAction* m_voiceTracks;
    QAction* m_recordVoiceTrack;
    QAction* m_savedSegues;
};

} // namespace kestovane
