#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/AppServiceFactory.h"

#include <functional>
#include <memory>

class QWidget;

namespace kestovane {

class AppCommands;
class AppInstallationManager;
class AppServiceFactory;
class AppUpdateMonitor;
class AppUpdater;
class AudioOutput;
class AudioPreviewer;
class AudioSettings;
class BroadcastService;
class HotspotManager;
class ImagingManager;
class MicrophoneService;
class MusicLibraryManager;
class PlayoutEngine;
class QuitConfirmation;
class RecordingService;
class SavedSegueStore;
class StartupSequence;
class VoiceTrackManager;
class VoiceTrackRecorder;
class VoiceTakeLibrary;
class VoiceTakeRecorder;

// The application: it makes every long-lived service once, in a fixed order, owns them for the
// life of the process, wires them to each other when the main window first shows, and decides
// which screen the main window shows (the launch notice, onboarding, the loading view, the main
// content). Windows get the services from it as constructor arguments.
//
// Services refer to each other only weakly, and only once wired. The previewer and the hotspot
// manager are made at their first read: by the main window or by the settings window, whichever
// needs them first.
//
// Main thread only.
class KestovaneApp : public QObject {
    Q_OBJECT
public:
    enum class Screen { notice, onboarding, loading, main };

    static constexpr double kFullScreenDelay = 0.2;

    // A null factory makes the real services.
    explicit KestovaneApp(std::unique_ptr<AppServiceFactory> factory = nullptr, QObject* parent = nullptr);
    ~KestovaneApp() override;

    // --- Services ----------------------------------------------------------------------------
    MusicLibraryManager& libraryManager() const { return *m_libraryManager; }
    ImagingManager& imagingManager() const { return *m_imagingManager; }
    AudioPreviewer& previewer();
    MicrophoneService& microphoneService() const { return *m_microphoneService; }
    RecordingService& recordingService() const { return *m_recordingService; }
    BroadcastService& broadcastService() const { return *m_broadcastService; }
    VoiceTrackManager& voiceTrackManager() const { return *m_voiceTrackManager; }
    VoiceTrackRecorder& voiceTrackRecorder() const { return *m_voiceTrackRecorder; }
    // The microphone and the voice-track library as the segue editor records and files takes.
    VoiceTakeRecorder& voiceTakeRecorder() const { return *m_voiceTakeRecorder; }
    VoiceTakeLibrary& voiceTakeLibrary() const { return *m_voiceTakeLibrary; }
    AudioSettings& audioSettings() const { return *m_audioSettings; }
    PlayoutEngine& playoutEngine() const { return *m_playoutEngine; }
    HotspotManager& hotspotManager();
    AppUpdateMonitor& updateMonitor() const { return *m_updateMonitor; }
    AppUpdater& updater() const { return *m_updater; }
    AppInstallationManager& installationManager() const { return *m_installationManager; }
    // The one saved-segue store, shared by the log panel and the library pane.
    SavedSegueStore& savedSegueStore() const { return *m_savedSegueStore; }
    // What plays the engine's graph; made and started by wireServices().
    AudioOutput* programOutput() const { return m_programOutput.get(); }
    StartupSequence& startupSequence() const { return *m_startupSequence; }
    // What the menus and the tray menu do.
    AppCommands& commands() const { return *m_commands; }
    // Every quit request passes through it; it holds skipQuitConfirmationOnce.
    QuitConfirmation& quitConfirmation() const { return *m_quitConfirmation; }

    // --- Per-launch state (never stored) -----------------------------------------------------
    bool didRunStartupLibraryCheck() const;
    bool hasCompletedStartupSequence() const { return m_hasCompletedStartupSequence; }
    bool isRunningStartupSequence() const { return m_isRunningStartupSequence; }
    bool hasAcceptedEarlyDevelopmentNoticeThisLaunch() const { return m_hasAcceptedNotice; }
    bool hasRequestedFullscreenThisLaunch() const { return m_hasRequestedFullscreen; }
    QWidget* primaryWindow() const { return m_primaryWindow; }
    // "kestovaneOnboardingCompleted" and "onAirSafetyCenterHidden".
    static inline const QString kSafetyCenterHiddenKey = QStringLiteral("onAirSafetyCenterHidden");
    bool onboardingCompleted() const;
    bool isSafetyCenterHidden() const;

    // --- The main window's root --------------------------------------------------------------
    // The screen to show now; the onboarding condition resolves the saved folders each time.
    Screen rootScreen() const;
    // First show of the main window: the previewer and the engine follow the audio settings,
    // the program output starts, the services get their weak references to each other.
    void wireServices();
    void acceptEarlyDevelopmentNotice();
    void finishOnboarding();
    // Starts a start-up run unless one runs or has completed.
    void startStartupSequenceIfNeeded();
    // Starts the song cache's read if it waits for the window (its decoding keeps every core busy,
    // so the window's first frame comes first). The read starts by itself after this long.
    void readLibraryNow();
    static constexpr double kLibraryReadLatestSeconds = 1.0;
    void completeStartupSequence();
    // The application became active (never called for the initial state).
    void handleScenePhaseChange(Qt::ApplicationState state);
    void handlePrimaryWindowChange(QWidget* window);
    // --- Reset and wipe (settings window) ---------------------------------------------------
    // Starts a program detached, from an argument list; true when it started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    // Removes the keyring's stored passwords of the application (reset and wipe).
    void setForgetStoredSecrets(std::function<void()> forget) { m_forgetStoredSecrets = std::move(forget); }
    // The preferences reset forgets.
    static QStringList resetPreferenceKeys();
    // Back to the first run: stops the services, drops every pending save, forgets the
    // preferences, the settings file and the stored stream passwords, deletes the application's
    // data folders, starts a fresh copy of itself and quits without the quit question.
    void resetApplication();
    // Stops the services, empties both libraries and deletes everything the application keeps
    // (preferences, data, caches, temporary files), then quits without the quit question.
    void wipeApplication();

    // Maximises the window once per launch, kFullScreenDelay seconds from now on the Clock, unless
    // it is maximised or full screen already. A full-screen window is left alone.
    void requestFullScreenOnce(QWidget* window);

signals:
    // Something rootScreen() depends on changed.
    void rootScreenChanged();
    void previewerCreated();

private:
    void registerDefaults();
    void stopServicesForRemoval();
    void emptyLibrariesAndDropPendingSaves();
    void forgetStoredSecrets();
    void routeProgramDevice(const QString& deviceUID);

    std::unique_ptr<AppServiceFactory> m_factory;
    std::unique_ptr<MusicLibraryManager> m_libraryManager;
    std::unique_ptr<ImagingManager> m_imagingManager;
    std::unique_ptr<AudioPreviewer> m_previewer;
    std::unique_ptr<MicrophoneService> m_microphoneService;
    std::unique_ptr<RecordingService> m_recordingService;
    std::unique_ptr<BroadcastService> m_broadcastService;
    std::unique_ptr<VoiceTrackManager> m_voiceTrackManager;
    std::unique_ptr<VoiceTrackRecorder> m_voiceTrackRecorder;
    std::unique_ptr<VoiceTakeRecorder> m_voiceTakeRecorder;
    std::unique_ptr<VoiceTakeLibrary> m_voiceTakeLibrary;
    std::unique_ptr<AudioSettings> m_audioSettings;
    std::unique_ptr<PlayoutEngine> m_playoutEngine;
    std::unique_ptr<HotspotManager> m_hotspotManager;
    std::unique_ptr<AppInstallationManager> m_installationManager;
    std::unique_ptr<AppUpdateMonitor> m_updateMonitor;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<SavedSegueStore> m_savedSegueStore;
    std::unique_ptr<AudioOutput> m_programOutput;
    std::unique_ptr<StartupSequence> m_startupSequence;
    std::unique_ptr<AppCommands> m_commands;
    std::unique_ptr<QuitConfirmation> m_quitConfirmation;

    bool m_hasCompletedStartupSequence = false;
    bool m_isRunningStartupSequence = false;
    bool m_hasAcceptedNotice = false;
    bool m_hasRequestedFullscreen = false;
    QPointer<QWidget> m_primaryWindow;
    Launcher m_launcher;
    std::function<void()> m_forgetStoredSecrets;
};

} // namespace kestovane
