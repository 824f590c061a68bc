// Reset and wipe: the application removes its own data and quits.

#include "app/KestovaneApp.h"

#include "analysis/AudioAnalysisRequests.h"
#include "app/QuitConfirmation.h"
#include "audio/AudioPreviewer.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "recording/RecordingService.h"
#include "shows/ShowLibraryStore.h"
#include "streaming/BroadcastService.h"
#include "studio/HotspotManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kestovane {

namespace {

// Every preference that reset forgets, in the order it removes them.
const char* const kResetKeys[] = {"kestovaneOnboardingCompleted", "musicFolderBookmark", "musicFolderBookmarks",
    "musicPathDisplay", "imagingFolderBookmark", "imagingFolderBookmarks", "imagingPathDisplay", "nowPlayingFileBookmark",
    "nowPlayingFilePathDisplay", "nowPlayingExportEnabled", "recordingFolderBookmark", "recordingFolderPathDisplay",
    "previewDeviceUID", "previewVolumef", "mainDeviceUID", "mainVolumef", "mainOutputMuted", "inputEngineDeviceUID",
    "inputDeviceID", "inputEngineEnabled", "inputEngineMuted", "inputEngineMonitorEnabled", "inputEngineMonitorDeviceUID",
    "inputEngineBufferSize", "inputEngineGainDB", "broadcastConfigsJSON", "broadcastSelectedConfigID",
    "broadcastOnAirMonitorEnabled", "broadcastOnAirMonitorVolume", "schedulerClockBuilderEnabled", "schedulerPreferClockMode",
    "schedulerDefaultClockID", "accessibilityReadUpcomingTrackEnabled", "accessibilityAutoAnnounceTrackChange",
    "accessibilityShowCallouts", "accessibilityVoiceRateWPM", "accessibilityPreferLargeControls",
    "accessibilityReduceVisualMotion", "accessibilityHighContrastRows", "hotspotsEnabled", "hotspotPadScale", "hotspotSlots",
    "appearanceShowWaveform", "appearanceMusicLibraryRowWidth", "appearanceImagingLibraryRowWidth",
    "appearanceWaveformColorHex", "appearancePreviewBadgeColorHex", "appearanceCurrentTrackColorHex",
    "appearanceSegueAccentColorHex", "ruleAutoRemovePlayed", "rulePreventSameArtist", "ruleArtistMinutes",
    "rulePreventSameTitle", "ruleTitleMinutes", "ruleNoConsecutiveImaging", "ruleAvoidDuplicateQueued", "showClockTemplates",
    "lameExecutableBookmark"};

// The folders of the application's data folder that reset deletes, in order.
const char* const kResetFolders[] = {"Kestovane", "MusicLibraryCache", "ImagingCache", "AudioAnalysisCache", "Recordings"};

// Removes what the folder holds, hidden entries too, and keeps the folder. A link is removed, never
// followed; an entry that cannot be removed is skipped.
void removeContentsOfFolder(const QString& folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.filePath()).removeRecursively();
        } else {
            QFile::remove(entry.filePath());
        }
    }
}

} // namespace

QStringList KestovaneApp::resetPreferenceKeys()
{
    QStringList keys;
    for (const char* key : kResetKeys) {
        keys.append(QString::fromLatin1(key));
    }
    return keys;
}

void KestovaneApp::stopServicesForRemoval()
{
    m_recordingService->discardRecording();
    m_broadcastService->stopStreaming();
    previewer().stop();
    hotspotManager().stopAll();
    m_playoutEngine->stop();
}

void KestovaneApp::emptyLibrariesAndDropPendingSaves()
{
    // Clearing first ends the libraries' scans, whose results would otherwise schedule new saves.
    m_libraryManager->clearLibrary();
    m_imagingManager->clearLibrary();
    m_libraryManager->dropPendingSaves();
    m_imagingManager->dropPendingSaves();
    m_playoutEngine->dropPendingSaves();
    AudioAnalysisRequests::dropSharedPendingSaves();
    UserDefaults::standard().dropPendingSaves();
    // Saved shows are written on their own writer: let what it holds land before the folders go.
    ShowLibraryStore::waitForAllWrites();
}

void KestovaneApp::forgetStoredSecrets()
{
    if (m_forgetStoredSecrets) {
        m_forgetStoredSecrets();
    }
}

void KestovaneApp::resetApplication()
{
    stopServicesForRemoval();
    emptyLibrariesAndDropPendingSaves();
    UserDefaults& defaults = UserDefaults::standard();
    for (const QString& key : resetPreferenceKeys()) {
        defaults.removeObject(key);
    }
    QFile::remove(UserDefaults::standardFilePath());
    const QDir support(AppPaths::applicationSupport());
    for (const char* folder : kResetFolders) {
        QDir(support.filePath(QString::fromLatin1(folder))).removeRecursively();
    }
    // The profiles' passwords live in the keyring, not in the preferences just removed: without
    // this a source password would outlive its profile.
    forgetStoredSecrets();
    // A fresh copy of this very program, started directly: no shell, no command text.
    m_launcher(QCoreApplication::applicationFilePath(), {});
    m_quitConfirmation->setSkipQuitConfirmationOnce(true);
    m_quitConfirmation->requestQuit(m_primaryWindow);
}

void KestovaneApp::wipeApplication()
{
    stopServicesForRemoval();
    emptyLibrariesAndDropPendingSaves();
    QFile::remove(UserDefaults::standardFilePath());
    // Only what this application made: its own data, cache and temporary folders. The user's
    // documents, the shared temporary folder and other programs' data are never touched.
    removeContentsOfFolder(AppPaths::applicationSupport());
    removeContentsOfFolder(AppPaths::caches());
    removeContentsOfFolder(AppPaths::temporary());
    forgetStoredSecrets();
    m_quitConfirmation->setSkipQuitConfirmationOnce(true);
    m_quitConfirmation->requestQuit(m_primaryWindow);
}

} // namespace kestovane
