/*
 * Drives the onboarding steps: folder choices, the silence scan, imaging categories and starter
 * rules. Adding or removing a folder changes the stored bookmarks, then the in-memory list and its
 * count text, and then starts a library scan or a category check. The silence scan and the
 * category check answer through callbacks, which first test that the model still exists and that
 * the answer is still wanted. State changes are announced through changed(). The microphone and
 * rule choices stay in the model until finishOnboarding() writes them to the settings and calls
 * the finish callback.
 */
#include "onboarding/OnboardingWizardModel.h"

#include "audio/AudioSettings.h"
#include "imaging/ImagingFolders.h"
#include "imaging/ImagingManager.h"
#include "library/MusicFolderBookmarks.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/LibraryFolderStore.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/UserDefaults.h"
#include "maintenance/AnalysisWorkerCount.h"
#include "maintenance/LibrarySilenceTrimScan.h"
#include "maintenance/ScanCancellation.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace kestovane {

// What differs between the music and imaging folders, so that both share the same store and
// refresh code. The first two keys go to the folder store, and the third holds the count text.
struct OnboardingFolderKeys {
    QString list;
    QString single;
    QString display;
    QString noun; // of the display text
};

namespace {

const OnboardingFolderKeys& musicKeys()
{
    static const OnboardingFolderKeys keys{
        QStringLiteral("musicFolderBookmarks"), QStringLiteral("musicFolderBookmark"), QStringLiteral("musicPathDisplay"),
        QStringLiteral("music folder")};
    return keys;
}

const OnboardingFolderKeys& imagingKeys()
{
    static const OnboardingFolderKeys keys{QString::fromLatin1(kImagingFolderBookmarksKey),
        QString::fromLatin1(kImagingFolderBookmarkKey), QStringLiteral("imagingPathDisplay"), QStringLiteral("imaging folder")};
    return keys;
}

QString storedText(const QString& key)
{
    // A missing key reads as empty text, which the summaries show as "Not selected" or "Skipped".
    return UserDefaults::standard().stringForKey(key).value_or(QString());
}

} // namespace

// The current step is an index into this list. The music and imaging constants used in
// canContinueFrom() and answerStillCounts() must keep matching the positions here.
const QList<OnboardingWizardModel::Step>& OnboardingWizardModel::steps()
{
    static const QList<Step> steps{
        {QStringLiteral("Music"), QStringLiteral("music.note.list"), QStringLiteral("Choose your music library"),
            QStringLiteral("Point Kestovane at the folders where your songs live. You can add more than one.")},
        {QStringLiteral("Trim"), QStringLiteral("waveform.path.ecg"), QStringLiteral("Tighten song starts"),
            QStringLiteral("Scan starts and ends for digital silence. Files are not changed.")},
        {QStringLiteral("Imaging"), QStringLiteral("waveform"), QStringLiteral("Add station imaging"),
            QStringLiteral("Add station elements like sweepers, promos, beds, IDs, and ads. Folder names can become imaging categories.")},
        {QStringLiteral("Audio"), QStringLiteral("hifispeaker.2"), QStringLiteral("Set up audio"),
            QStringLiteral("Start with your default output, or turn on mic controls if you plan to speak over the show.")},
        {QStringLiteral("Rules"), QStringLiteral("checklist"), QStringLiteral("Choose starter rules"),
            QStringLiteral("Set repeat rules. You can change them later.")},
        {QStringLiteral("Ready"), QStringLiteral("sparkles"), QStringLiteral("You're ready to build a show"),
            QStringLiteral("Folders are saved. Imports will continue if needed.")},
    };
    return steps;
}

// The count texts come from the stored strings, while the folder lists are resolved from the
// bookmarks. A text is recomputed from its list only when a folder is added or removed. No scan
// starts here.
OnboardingWizardModel::OnboardingWizardModel(MusicLibraryManager& libraryManager, ImagingManager& imagingManager,
    AudioSettings& audioSettings, std::function<void()> onFinish, QObject* parent)
    : QObject(parent)
    , m_libraryManager(libraryManager)
    , m_imagingManager(imagingManager)
    , m_audioSettings(audioSettings)
    , m_onFinish(std::move(onFinish))
    , m_musicPath(storedText(musicKeys().display))
    , m_imagingPath(storedText(imagingKeys().display))
    , m_musicFolderURLs(resolveMusicFolderBookmarks())
    , m_imagingFolderURLs(resolveImagingFolderBookmarks())
    , m_recommendedWorkerCount([] { return recommendedAnalysisWorkerCount(); })
{
}

OnboardingWizardModel::~OnboardingWizardModel()
{
    // The scan shares this token, so it learns that its result is no longer wanted.
    if (m_silenceTrimTask) {
        m_silenceTrimTask->cancel();
    }
}

// --- Silence trim ----------------------------------------------------------------------------------

bool OnboardingWizardModel::canStartSilenceTrimScan() const
{
    // A scan needs songs, and it must not overlap an import or another scan.
    return !m_libraryManager.songs().isEmpty() && !m_libraryManager.isImporting() && !m_silenceTrimState.isRunning;
}

void OnboardingWizardModel::startSilenceTrimScan()
{
    // An earlier run's callbacks hold their own token, so cancelling it keeps their late progress
    // and outcome out of the new run's state.
    if (m_silenceTrimTask) {
        m_silenceTrimTask->cancel();
    }
    const QList<Song> snapshot = m_libraryManager.songs();
    // The state is reset and announced before the scan starts, so progress reports find a started
    // state with the right total.
    m_silenceTrimState = LibrarySilenceTrimState::started(snapshot.size(), m_recommendedWorkerCount());
    m_showSilenceTrimSheet = true;
    // Each run gets a fresh token, since the previous one stays cancelled.
    auto task = std::make_shared<ScanCancellation>();
    m_silenceTrimTask = task;
    emit changed();

    QPointer<OnboardingWizardModel> self(this);
    runLibrarySilenceTrimScan(
        snapshot, m_recommendedWorkerCount(),
        [self, task](std::int64_t completed, const QString& title) {
            if (self && !task->isCancelled()) {
                self->updateSilenceTrimProgress(completed, title);
            }
        },
        [self, task, snapshot](LibrarySilenceTrimScanOutcome outcome) {
            // A cancelled run's outcome is dropped whole: none of its trims reach the library.
            if (self && !task->isCancelled()) {
                self->applySilenceTrimOutcome(outcome, snapshot);
            }
        },
        task);
}

void OnboardingWizardModel::updateSilenceTrimProgress(std::int64_t completed, const QString& title)
{
    m_silenceTrimState.reportProgress(completed, title);
    emit changed();
}

// Stores the trims, then counts those whose song is still in the library. If 100 songs were
// scanned, 40 got results and 3 of those 40 have since been removed, applied is 37 and the total
// stays 100.
void OnboardingWizardModel::applySilenceTrimOutcome(const LibrarySilenceTrimScanOutcome& outcome, const QList<Song>& snapshot)
{
    m_libraryManager.applySilenceTrims(outcome.results);
    // Songs removed from the library during the scan get no trims, so they are not counted.
    std::int64_t applied = 0;
    for (const Song& song : m_libraryManager.songs()) {
        applied += outcome.results.contains(song.id) ? 1 : 0;
    }
    m_silenceTrimState.total = snapshot.size();
    m_silenceTrimState.finish(applied, outcome);
    emit changed();
}

// Stops the scan and hides its sheet. Callbacks that arrive later see the cancelled token and
// change nothing.
void OnboardingWizardModel::cancelSilenceTrimScan()
{
    if (m_silenceTrimTask) {
        m_silenceTrimTask->cancel();
    }
    m_silenceTrimState.cancel();
    m_showSilenceTrimSheet = false;
    emit changed();
}

// Only hides the sheet; a scan that is still running goes on and applies its trims.
void OnboardingWizardModel::closeSilenceTrimSheet()
{
    m_showSilenceTrimSheet = false;
    emit changed();
}

// --- Navigation ------------------------------------------------------------------------------------

void OnboardingWizardModel::goBack()
{
    m_step = std::max(m_step - 1, 0);
    emit changed();
}

// Stops at the last step, index 5 of the six. It does not consult canContinueFrom(), so that check
// is left to the caller.
void OnboardingWizardModel::goForward()
{
    m_step = std::min(m_step + 1, int(steps().size()) - 1);
    emit changed();
}

// Music needs at least one folder. Imaging may be left without one, but not while a category check
// is pending.
bool OnboardingWizardModel::canContinueFrom(int step) const
{
    switch (step) {
    case music:
        return !m_musicFolderURLs.isEmpty();
    case imaging:
        return !m_isScanningImagingFolders;
    default:
        return true;
    }
}

// --- Folders -----------------------------------------------------------------------------------------

QList<QByteArray> OnboardingWizardModel::loadBookmarkList(const QString& key)
{
    const std::optional<QByteArray> data = UserDefaults::standard().dataForKey(key);
    const std::optional<QJsonArray> array = data ? parseJsonArray(*data) : std::nullopt;
    if (!array) {
        return {};
    }
    QList<QByteArray> bookmarks;
    for (const QJsonValue& element : *array) {
        const std::optional<QByteArray> bookmark = element.isString() ? bytesFromBase64(element.toString()) : std::nullopt;
        // One element that is not a string or does not decode makes the whole list count as empty,
        // rather than returning part of it.
        if (!bookmark) {
            return {};
        }
        bookmarks.append(*bookmark);
    }
    return bookmarks;
}

// Gives "1 music folder" or "3 music folders". Zero gives empty text, which lets the summaries
// fall back to their own wording.
QString OnboardingWizardModel::folderCountText(int count, const QString& noun)
{
    if (count == 0) {
        return {};
    }
    return QStringLiteral("%1 %2%3").arg(count).arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

bool OnboardingWizardModel::storeAddedFolder(const QUrl& url, const OnboardingFolderKeys& keys, const QList<QUrl>&)
{
    return folderStore(keys).add(url);
}

void OnboardingWizardModel::storeRemainingFolders(const QUrl& removed, const OnboardingFolderKeys& keys, const QList<QUrl>&)
{
    folderStore(keys).remove(removed);
}

LibraryFolderStore OnboardingWizardModel::folderStore(const OnboardingFolderKeys& keys)
{
    // "music folder" -> "music": the label of the failure line.
    return LibraryFolderStore(keys.list, keys.single, keys.noun.section(QLatin1Char(' '), 0, 0));
}

// The refresh must come before the scan, because the scan is given the list that the refresh has
// just replaced. If the store does not add the folder, nothing is refreshed or scanned.
void OnboardingWizardModel::addMusicFolder(const QUrl& url)
{
    if (!storeAddedFolder(url, musicKeys(), m_musicFolderURLs)) {
        return;
    }
    refreshMusicFolders();
    m_libraryManager.scanMusicFolders(m_musicFolderURLs);
}

void OnboardingWizardModel::removeMusicFolder(const QUrl& url)
{
    storeRemainingFolders(url, musicKeys(), m_musicFolderURLs);
    refreshMusicFolders();
    // With the last folder gone there is nothing to scan, so the library is cleared instead.
    if (m_musicFolderURLs.isEmpty()) {
        m_libraryManager.clearLibrary();
    } else {
        m_libraryManager.scanMusicFolders(m_musicFolderURLs);
    }
}

void OnboardingWizardModel::refreshMusicFolders()
{
    refreshFolders(musicKeys(), resolveMusicFolderBookmarks(), m_musicFolderURLs, m_musicPath);
}

// Updates the caller's list and text through the references, saves the text for the next launch
// and announces the change. The resolved list must be read after the store was changed, or the old
// folders would come back.
void OnboardingWizardModel::refreshFolders(const OnboardingFolderKeys& keys, const QList<QUrl>& resolved, QList<QUrl>& folders, QString& display)
{
    folders = resolved;
    display = folderCountText(int(folders.size()), keys.noun);
    UserDefaults::standard().setString(keys.display, display);
    emit changed();
}

// Unlike a music folder, a new imaging folder is not scanned at once. The import waits for the
// category check, and then for the operator's answer if there are suggestions.
void OnboardingWizardModel::addImagingFolder(const QUrl& url)
{
    if (!storeAddedFolder(url, imagingKeys(), m_imagingFolderURLs)) {
        return;
    }
    refreshImagingFolders();
    checkImagingCategories(url);
}

void OnboardingWizardModel::removeImagingFolder(const QUrl& url)
{
    storeRemainingFolders(url, imagingKeys(), m_imagingFolderURLs);
    refreshImagingFolders();
    if (m_imagingFolderURLs.isEmpty()) {
        m_imagingManager.clearLibrary();
    } else {
        m_imagingManager.scanImagingFolders(m_imagingFolderURLs);
    }
}

void OnboardingWizardModel::refreshImagingFolders()
{
    refreshFolders(imagingKeys(), resolveImagingFolderBookmarks(), m_imagingFolderURLs, m_imagingPath);
}

void OnboardingWizardModel::importImagingFolders()
{
    m_imagingManager.scanImagingFolders(m_imagingFolderURLs);
}

// --- Imaging categories -----------------------------------------------------------------------------

void OnboardingWizardModel::checkImagingCategories(const QUrl& url)
{
    // Holds the imaging step in canContinueFrom() until the answer arrives.
    m_isScanningImagingFolders = true;
    emit changed();
    // The answer comes on the main thread; once the wizard has gone it is dropped.
    QPointer<OnboardingWizardModel> wizard(this);
    m_imagingManager.folderCategorySuggestions(url, [wizard, url](QList<ImagingFolderCategorySuggestion> suggestions) {
        if (!wizard) {
            return;
        }
        // Cleared before the branches below, so that no outcome leaves the imaging step blocked.
        wizard->m_isScanningImagingFolders = false;
        if (!wizard->answerStillCounts(url)) {
            // The operator has moved on past the imaging step, or removed the folder: no sheet,
            // no rules and no step change; the folders listed now are imported.
            if (!wizard->m_imagingFolderURLs.isEmpty()) {
                wizard->importImagingFolders();
            }
            emit wizard->changed();
            return;
        }
        // Nothing to ask about: import and move on. goForward() announces the cleared flag as
        // well.
        if (suggestions.isEmpty()) {
            wizard->importImagingFolders();
            wizard->goForward();
            return;
        }
        // Kept until useImagingCategories() or skipImagingCategories() takes the operator's
        // answer; the import waits for it too.
        wizard->m_pendingImagingURL = url;
        wizard->m_imagingSuggestions = std::move(suggestions);
        wizard->m_showImagingSuggestions = true;
        emit wizard->changed();
    });
}

// The answer counts up to and including the imaging step, so going back to an earlier step does
// not void it, but moving on to the audio step does. The folder must also still be listed,
// compared by path alone.
bool OnboardingWizardModel::answerStillCounts(const QUrl& folder) const
{
    const auto samePath = [&folder](const QUrl& listed) { return listed.path() == folder.path(); };
    return m_step <= imaging && std::any_of(m_imagingFolderURLs.begin(), m_imagingFolderURLs.end(), samePath);
}

void OnboardingWizardModel::useImagingCategories()
{
    // Without a pending folder this does nothing, so a repeated call cannot advance the wizard
    // twice.
    if (!m_pendingImagingURL) {
        return;
    }
    // Must run before the resets below, which clear both of its arguments, and it comes ahead of
    // the import.
    m_imagingManager.applyFolderCategorySuggestions(m_imagingSuggestions, *m_pendingImagingURL);
    m_pendingImagingURL.reset();
    m_imagingSuggestions.clear();
    m_showImagingSuggestions = false;
    importImagingFolders();
    goForward();
}

void OnboardingWizardModel::skipImagingCategories()
{
    // Remembered before the reset, because the import is due only if a folder was waiting for an
    // answer. With none waiting, this just moves to the next step.
    const bool wasPending = m_pendingImagingURL.has_value();
    m_pendingImagingURL.reset();
    m_imagingSuggestions.clear();
    m_showImagingSuggestions = false;
    if (wasPending) {
        importImagingFolders();
    }
    goForward();
}

// --- Choices and summary ----------------------------------------------------------------------------

void OnboardingWizardModel::setEnableMicrophone(bool enable)
{
    // Announces real changes only, so a view that sets the same value again from changed() does
    // not loop. The choice is not stored until applyOnboardingSettings().
    if (enable != m_enableMicrophone) {
        m_enableMicrophone = enable;
        emit changed();
    }
}

void OnboardingWizardModel::setUseRecommendedRules(bool use)
{
    if (use != m_useRecommendedRules) {
        m_useRecommendedRules = use;
        emit changed();
    }
}

QString OnboardingWizardModel::rulesCaption() const
{
    return m_useRecommendedRules ? QStringLiteral("Prevents recent artist repeats and duplicate queued tracks.")
                                 : QStringLiteral("Starts with rules relaxed so you can control the log manually.");
}

QString OnboardingWizardModel::musicSummary() const
{
    return m_musicPath.isEmpty() ? QStringLiteral("Not selected") : m_musicPath;
}

// No imaging folder is a valid choice, so it reads "Skipped" where the music summary says "Not
// selected".
QString OnboardingWizardModel::imagingSummary() const
{
    return m_imagingPath.isEmpty() ? QStringLiteral("Skipped") : m_imagingPath;
}

QString OnboardingWizardModel::microphoneSummary() const
{
    return m_enableMicrophone ? QStringLiteral("Enabled") : QStringLiteral("Off for now");
}

QString OnboardingWizardModel::rulesSummary() const
{
    return m_useRecommendedRules ? QStringLiteral("Recommended") : QStringLiteral("Relaxed");
}

// Writes both sides of each choice, so values left from an earlier run are overwritten.
// Recommended rules turn on the artist and duplicate checks with 15 artist minutes; relaxed rules
// turn both off and store 0.
void OnboardingWizardModel::applyOnboardingSettings()
{
    m_audioSettings.setInputEnabled(m_enableMicrophone);
    const bool recommended = m_useRecommendedRules;
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(QStringLiteral("rulePreventSameArtist"), recommended);
    defaults.setInteger(QStringLiteral("ruleArtistMinutes"), recommended ? 15 : 0);
    defaults.setBool(QStringLiteral("ruleAvoidDuplicateQueued"), recommended);
    // These last three are the same for either choice.
    defaults.setBool(QStringLiteral("ruleAutoRemovePlayed"), true);
    defaults.setBool(QStringLiteral("rulePreventSameTitle"), false);
    defaults.setBool(QStringLiteral("ruleNoConsecutiveImaging"), false);
}

void OnboardingWizardModel::finishOnboarding()
{
    // Settings are written first, so the finish callback already finds them in place. The callback
    // may be empty.
    applyOnboardingSettings();
    if (m_onFinish) {
        m_onFinish();
    }
}

} // namespace kestovane
