#pragma once

#include "imaging/ImagingFolderCategorySuggestion.h"
#include "library/Song.h"
#include "maintenance/LibrarySilenceTrimState.h"

#include <QByteArray>
#include <QList>
#include "platform/foundation/LibraryFolderStore.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class AudioSettings;
class ImagingManager;
class MusicLibraryManager;
class ScanCancellation;
// The preference keys of one library's folders.
struct OnboardingFolderKeys;

// What the first-run wizard holds and decides: the shown step, the music and imaging folders, the
// imaging category question, the microphone and rule choices, and the summary texts. Folder
// changes are stored at once (bookmarks and display texts, under the keys the settings window
// uses) and handed to the libraries; the microphone and rule choices are written only when the
// operator opens the studio. The view renders it and forwards the operator's intent.
//
// Main thread only.
class OnboardingWizardModel final : public QObject {
    Q_OBJECT
public:
    struct Step {
        QString label;
        QString symbol;
        QString title;
        QString subtitle;
    };
    enum StepIndex { music = 0, trim = 1, imaging = 2, audio = 3, rules = 4, ready = 5 };

    static const QList<Step>& steps();

    // Reads the display texts and resolves the stored folders now. `onFinish` runs once the
    // choices are written by finishOnboarding.
    OnboardingWizardModel(MusicLibraryManager& libraryManager, ImagingManager& imagingManager,
        AudioSettings& audioSettings, std::function<void()> onFinish, QObject* parent = nullptr);
    ~OnboardingWizardModel() override;

    MusicLibraryManager& libraryManager() const { return m_libraryManager; }

    // --- Navigation ----------------------------------------------------------------------------
    int step() const { return m_step; }
    void goBack();
    void goForward();
    // "Back" of the navigation row: disabled only on the first step.
    bool canGoBack() const { return m_step > 0; }
    // The forward button of a step: on the music step once a folder is listed, on the imaging
    // step while no category check runs, elsewhere always.
    bool canContinueFrom(int step) const;
    bool canContinue() const { return canContinueFrom(m_step); }

    // --- Folders ---------------------------------------------------------------------------------
    const QString& musicPath() const { return m_musicPath; }
    const QString& imagingPath() const { return m_imagingPath; }
    const QList<QUrl>& musicFolderURLs() const { return m_musicFolderURLs; }
    const QList<QUrl>& imagingFolderURLs() const { return m_imagingFolderURLs; }

    // The bookmarks stored under a list key; empty when absent or not a JSON array of Base64 texts.
    static QList<QByteArray> loadBookmarkList(const QString& key);
    // "1 music folder", "2 music folders"; empty for none.
    static QString folderCountText(int count, const QString& noun);

    void addMusicFolder(const QUrl& url);
    void removeMusicFolder(const QUrl& url);
    void refreshMusicFolders();
    void addImagingFolder(const QUrl& url);
    void removeImagingFolder(const QUrl& url);
    void refreshImagingFolders();

    // --- Imaging categories ----------------------------------------------------------------------
    bool isScanningImagingFolders() const { return m_isScanningImagingFolders; }
    bool showImagingSuggestions() const { return m_showImagingSuggestions; }
    const QList<ImagingFolderCategorySuggestion>& imagingSuggestions() const { return m_imagingSuggestions; }
    const std::optional<QUrl>& pendingImagingURL() const { return m_pendingImagingURL; }
    void checkImagingCategories(const QUrl& url);
    void useImagingCategories();
    void skipImagingCategories();

    // --- Silence trim ----------------------------------------------------------------------------
    const LibrarySilenceTrimState& silenceTrimState() const { return m_silenceTrimState; }
    bool showSilenceTrimSheet() const { return m_showSilenceTrimSheet; }
    // "Scan Now": songs exist, no import runs and no scan runs.
    bool canStartSilenceTrimScan() const;
    // Scans every song the library holds now (calling off a scan still running) and shows the sheet.
    void startSilenceTrimScan();
    void updateSilenceTrimProgress(std::int64_t completed, const QString& title);
    // Writes the finished scan's trims into the library and records the outcome.
    void applySilenceTrimOutcome(const LibrarySilenceTrimScanOutcome& outcome, const QList<Song>& snapshot);
    // The sheet's "Cancel": calls the scan off (nothing is written) and closes the sheet.
    void cancelSilenceTrimScan();
    // The sheet's "Done": closes the sheet; the outcome stays in the record.
    void closeSilenceTrimSheet();
    // Where the scan's worker count comes from: the machine's recommendation unless replaced.
    void setRecommendedWorkerCount(std::function<int()> count) { m_recommendedWorkerCount = std::move(count); }

    // --- Choices and summary ---------------------------------------------------------------------
    bool enableMicrophone() const { return m_enableMicrophone; }
    void setEnableMicrophone(bool enable);
    bool useRecommendedRules() const { return m_useRecommendedRules; }
    void setUseRecommendedRules(bool use);
    QString rulesCaption() const;
    QString musicSummary() const;
    QString imagingSummary() const;
    QString microphoneSummary() const;
    QString rulesSummary() const;

    // Writes the microphone choice to the audio settings, then the rule keys.
    void applyOnboardingSettings();
    // "Open Kestovane": applyOnboardingSettings, then onFinish.
    void finishOnboarding();

signals:
    // Any of the state above changed.
    void changed();

private:
    // A category answer for `folder` counts while the folder is listed and the wizard has not moved past the imaging step.
    bool answerStillCounts(const QUrl& folder) const;
    // Stores a new folder's bookmark in the keys; false when no bookmark can be made of it.
    bool storeAddedFolder(const QUrl& url, const OnboardingFolderKeys& keys, const QList<QUrl>& listed);
    void storeRemainingFolders(const QUrl& removed, const OnboardingFolderKeys& keys, const QList<QUrl>& listed);
    // The folders as resolved after a change, their display text stored.
    void refreshFolders(const OnboardingFolderKeys& keys, const QList<QUrl>& resolved, QList<QUrl>& folders, QString& display);
    static LibraryFolderStore folderStore(const OnboardingFolderKeys& keys);
    // A full import of every listed imaging folder: a full scan replaces the whole cart list, so
    // importing only the newest folder would drop the others' carts.
    void importImagingFolders();

    MusicLibraryManager& m_libraryManager;
    ImagingManager& m_imagingManager;
    AudioSettings& m_audioSettings;
    std::function<void()> m_onFinish;

    int m_step = 0;
    QString m_musicPath;
    QString m_imagingPath;
    QList<QUrl> m_musicFolderURLs;
    QList<QUrl> m_imagingFolderURLs;
    QList<ImagingFolderCategorySuggestion> m_imagingSuggestions;
    std::optional<QUrl> m_pendingImagingURL;
    bool m_showImagingSuggestions = false;
    bool m_isScanningImagingFolders = false;
    bool m_useRecommendedRules = true;
    bool m_enableMicrophone = false;
    LibrarySilenceTrimState m_silenceTrimState;
    // The running scan's handle; cancelling it makes its outcome change nothing.
    std::shared_ptr<ScanCancellation> m_silenceTrimTask;
    bool m_showSilenceTrimSheet = false;
    std::function<int()> m_recommendedWorkerCount;
};

} // namespace kestovane
