/*
 * Builds the services in the constructor, connects them in wireServices(), and derives the
 * window's screen from a few flags and stored settings. The screen itself is never stored: each
 * step changes its flag first and then emits rootScreenChanged(), upon which a listener asks
 * rootScreen() again. The usual path is acceptEarlyDevelopmentNotice(), finishOnboarding() where
 * needed, startStartupSequenceIfNeeded() and completeStartupSequence(). Window changes and
 * application activation come in separately and do not affect the screen.
 */
#include "app/KestovaneApp.h"

#include "analysis/AudioAnalysisRequests.h"
#include "app/AppCommands.h"
#include "app/AppInstallationManager.h"
#include "app/AppServiceFactory.h"
#include "app/AppUpdateMonitor.h"
#include "app/QuitConfirmation.h"
#include "app/StartupSequence.h"
#include "app/VoiceTrackLibraryTakes.h"
#include "audio/AudioPreviewer.h"
#include "audio/AudioSettings.h"
#include "imaging/ImagingManager.h"
#include "library/MusicFolderBookmarks.h"
#include "library/MusicLibraryManager.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "playout/SavedSegueStore.h"
#include "recording/RecordingService.h"
#include "recording/MicrophoneVoiceTakes.h"
#include "recording/VoiceTrackManager.h"
#include "recording/VoiceTrackRecorder.h"
#include "streaming/BroadcastService.h"
#include "studio/HotspotManager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QWidget>

namespace kestovane {
namespace {

const QString kOnboardingCompletedKey = QStringLiteral("kestovaneOnboardingCompleted");

} // namespace

// The order matters where a later object takes an earlier one: the take recorder needs the
// microphone service, the take library the voice-track manager, and the start-up sequence both
// libraries. The header declares these users after what they use, so they are also destroyed
// first. Keep both orders when adding a service.
KestovaneApp::KestovaneApp(std::unique_ptr<AppServiceFactory> factory, QObject* parent)
    : QObject(parent)
    , m_factory(factory ? std::move(factory) : std::make_unique<AppServiceFactory>())
{
    m_libraryManager = m_factory->makeMusicLibraryManager();
    if (m_factory->libraryReadWaitsForWindow()) {
        // Should no window ask, the read starts on its own a moment later.
        Clock::shared().after(kLibraryReadLatestSeconds, [this] { readLibraryNow(); }, this);
    }
    m_imagingManager = m_factory->makeImagingManager();
    m_microphoneService = m_factory->makeMicrophoneService();
    m_recordingService = m_factory->makeRecordingService();
    m_broadcastService = m_factory->makeBroadcastService();
    m_voiceTrackManager = m_factory->makeVoiceTrackManager();
    m_voiceTrackRecorder = m_factory->makeVoiceTrackRecorder();
    m_voiceTakeRecorder = std::make_unique<MicrophoneVoiceTakes>(m_microphoneService.get());
    m_voiceTakeLibrary = std::make_unique<VoiceTrackLibraryTakes>(*m_voiceTrackManager);
    m_audioSettings = m_factory->makeAudioSettings();
    m_playoutEngine = m_factory->makePlayoutEngine();
    m_installationManager = std::make_unique<AppInstallationManager>();
    m_startupSequence = std::make_unique<StartupSequence>(*m_libraryManager, *m_imagingManager);
    registerDefaults();
    m_updateMonitor = m_factory->makeUpdateMonitor();
    m_updater = std::make_unique<AppUpdater>();
    m_updateMonitor->setUpdater(m_updater.get());
    m_savedSegueStore = std::make_unique<SavedSegueStore>();
    // The commands receive an application that is still being built. The quit confirmation and the
    // launcher are set only below, so the AppCommands constructor must not reach for them.
    m_commands = std::make_unique<AppCommands>(*this);
    m_quitConfirmation = std::make_unique<QuitConfirmation>();
    // Detached, so the started program can outlive this process. setLauncher() replaces it.
    m_launcher = [](const QString& program, const QStringList& arguments) { return QProcess::startDetached(program, arguments); };

    // A write to the key from anywhere, not just finishOnboarding(), makes the window choose its
    // screen again.
    UserDefaults::standard().observe(kOnboardingCompletedKey, this, [this] { emit rootScreenChanged(); });
    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [] { AudioAnalysisRequests::flushSharedPendingSave(); });
    }
}

KestovaneApp::~KestovaneApp()
{
    // The output renders the engine's graph: it goes before the engine does.
    m_programOutput.reset();
}

void KestovaneApp::registerDefaults()
{
    // Registered after the engine's own rule defaults, so these values are the ones in force
    // ("ruleAutoRemovePlayed" true, where the engine registers false).
    UserDefaults::standard().registerDefaults({
        {QStringLiteral("ruleAutoRemovePlayed"), true},
        {QStringLiteral("rulePreventSameArtist"), true},
        {QStringLiteral("ruleArtistMinutes"), 15},
        {QStringLiteral("rulePreventSameTitle"), false},
        {QStringLiteral("ruleTitleMinutes"), 15},
        {QStringLiteral("ruleNoConsecutiveImaging"), false},
        {QStringLiteral("ruleAvoidDuplicateQueued"), true},
        {QStringLiteral("appearancePlayoutLogSide"), QStringLiteral("left")},
        {QStringLiteral("libraryAutoWatchEnabled"), false},
    });
}

// The member is set before the signal goes out, so a slot that calls previewer() gets this same
// object instead of making a second one. The signal is sent once, at the first call, which may be
// the one in wireServices().
AudioPreviewer& KestovaneApp::previewer()
{
    if (!m_previewer) {
        m_previewer = m_factory->makePreviewer();
        emit previewerCreated();
    }
    return *m_previewer;
}

HotspotManager& KestovaneApp::hotspotManager()
{
    if (!m_hotspotManager) {
        m_hotspotManager = m_factory->makeHotspotManager();
    }
    return *m_hotspotManager;
}

bool KestovaneApp::didRunStartupLibraryCheck() const
{
    return m_startupSequence->didRunStartupLibraryCheck();
}

bool KestovaneApp::onboardingCompleted() const
{
    return UserDefaults::standard().boolForKey(kOnboardingCompletedKey);
}

bool KestovaneApp::isSafetyCenterHidden() const
{
    return UserDefaults::standard().boolForKey(kSafetyCenterHiddenKey);
}

// The tests run in order of precedence. Onboarding needs all three conditions: a user without the
// stored key but with one saved music folder goes on to the loading view. Once the key is set, the
// && stops there and the folders are not resolved at all.
KestovaneApp::Screen KestovaneApp::rootScreen() const
{
    if (!m_hasAcceptedNotice) {
        return Screen::notice;
    }
    if (!onboardingCompleted() && resolveMusicFolderBookmarks().isEmpty() && resolveImagingFolderBookmarks().isEmpty()) {
        return Screen::onboarding;
    }
    return m_hasCompletedStartupSequence ? Screen::main : Screen::loading;
}

void KestovaneApp::wireServices()
{
    // Calling previewer() here also makes the previewer if no window has asked for it yet.
    previewer().attachSettings(m_audioSettings.get());
    m_playoutEngine->observeOutputSettings(m_audioSettings.get());
    m_microphoneService->configure(m_playoutEngine.get(), m_audioSettings.get());
    m_broadcastService->configure(m_playoutEngine.get(), m_microphoneService.get(), m_audioSettings.get());
    m_recordingService->setBroadcastService(m_broadcastService.get());
    m_recordingService->recoverUnfinishedRecordings();
    m_voiceTrackRecorder->setMicrophoneService(m_microphoneService.get());
    m_voiceTrackRecorder->setManager(m_voiceTrackManager.get());
    m_voiceTrackRecorder->recoverUnfinishedTakes();

    // A second main window wires the same services again; the program output stays the one made
    // at the first wiring.
    if (!m_programOutput) {
        // The output is stored before the router is set, because routeProgramDevice() looks it up
        // at each call. It starts last, so a device routed while the router is being set is
        // already in place.
        m_programOutput = m_factory->makeProgramOutput(m_playoutEngine->audioGraph());
        m_playoutEngine->setProgramDeviceRouter([this](const QString& deviceUID) { routeProgramDevice(deviceUID); });
        m_programOutput->start();
    }
}

// Does nothing when the output is missing or is not a DeviceAudioOutput, such as an offline one
// from a replaced maker, since the cast then gives null.
void KestovaneApp::routeProgramDevice(const QString& deviceUID)
{
    if (auto* device = dynamic_cast<DeviceAudioOutput*>(m_programOutput.get())) {
        device->setDevice(deviceUID);
    }
}

void KestovaneApp::acceptEarlyDevelopmentNotice()
{
    m_hasAcceptedNotice = true;
    emit rootScreenChanged();
}

void KestovaneApp::finishOnboarding()
{
    // The flags go first: storing the key re-renders the window at once, and the loading view
    // shown then must start the one start-up run, not one that the reset would orphan.
    m_hasCompletedStartupSequence = false;
    m_isRunningStartupSequence = false;
    m_startupSequence->setDidRunStartupLibraryCheck(false);
    UserDefaults::standard().setBool(kOnboardingCompletedKey, true);
    emit rootScreenChanged();
}

// Can be reached several times in one launch: from the constructor's timer, from the start-up run
// and from a window. It keeps no flag of its own and relies on the library manager to accept a
// repeated call.
void KestovaneApp::readLibraryNow()
{
    m_libraryManager->readMetadataCacheNow();
}

void KestovaneApp::startStartupSequenceIfNeeded()
{
    if (m_hasCompletedStartupSequence || m_isRunningStartupSequence) {
        return;
    }
    readLibraryNow();
    // Set before run(), whose callbacks may complete within the call. Set afterwards, it would
    // stay true once the run was over.
    m_isRunningStartupSequence = true;
    // The main content comes once the log is in as well.
    m_startupSequence->run([this] { m_playoutEngine->whenStoredFilesLoaded(this, [this] { completeStartupSequence(); }); });
}

// Both flags change before the signal, since rootScreen() reads the completed flag when a listener
// asks for the new screen.
void KestovaneApp::completeStartupSequence()
{
    m_hasCompletedStartupSequence = true;
    m_isRunningStartupSequence = false;
    emit rootScreenChanged();
}

void KestovaneApp::handleScenePhaseChange(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive) {
        return;
    }
    // The user is asked for the microphone only while audio input is switched on; otherwise just
    // the known state is refreshed. This repeats each time the application becomes active.
    if (m_audioSettings->inputEnabled()) {
        m_microphoneService->requestPermission();
    } else {
        m_microphoneService->refreshPermissionState();
    }
    // The window pointer is null before a window is set and after it has been destroyed, so the
    // callee has to cope with null.
    m_installationManager->offerMoveToApplicationsIfNeeded(m_primaryWindow);
}

void KestovaneApp::handlePrimaryWindowChange(QWidget* window)
{
    // The dark look is the application's palette, set before the first window; nothing to do
    // per window here.
    m_primaryWindow = window;
    m_startupSequence->setAlertWindow(window);
    requestFullScreenOnce(window);
    m_installationManager->offerMoveToApplicationsIfNeeded(window);
}

void KestovaneApp::requestFullScreenOnce(QWidget* window)
{
    // A null window leaves the flag unset, so the once-per-launch request is still there for the
    // first real window.
    if (m_hasRequestedFullscreen || !window) {
        return;
    }
    const Qt::WindowStates state = window->windowState();
    // Used up even when the window is already maximised. Otherwise a later call, after the user
    // had restored the window, would maximise it against their wish.
    m_hasRequestedFullscreen = true;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        return;
    }
    // The window may be destroyed during the 0.2 s delay; this pointer then turns null and the
    // callback does nothing.
    QPointer<QWidget> target = window;
    Clock::shared().after(kFullScreenDelay, [target] {
        if (target) {
            target->showMaximized();
        }
    }, window);
}

} // namespace kestovane
