#pragma once

#include "imaging/ImagingFolderCategorySuggestion.h"
#include "settings/SettingsSearchIndex.h"
#include "settings/SettingsSection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestovane {

class AudioSettings;
class UserDefaults;

// What the settings window asks of the rest of the application. Each hook may be empty (the page
// that needs it has not come yet, or a test leaves it out).
struct SettingsWindowHooks {
    std::function<void()> requestMicrophonePermission;
    std::function<void()> refreshMicrophonePermissionState;
    std::function<void(bool force)> applyMicrophoneSettings;
    // The Broadcast page's stored profiles, loaded on every appear.
    std::function<void()> loadBroadcastConfigs;
    std::function<void()> refreshLameAvailability;
    std::function<void()> writeNowPlayingFile;
    std::function<void()> cancelMaintenanceScans;
    std::function<void(const QList<QUrl>& folders)> scanImagingFolders;
    std::function<void()> clearImagingLibrary;
    std::function<void(const QList<ImagingFolderCategorySuggestion>& suggestions, const QUrl& folder)>
        applyImagingFolderCategories;
    // First visits of About and Help.
    std::function<void()> fetchPublishedChangelog;
    std::function<void()> fetchDocs;
    // The Overview page's two operations, the application's reset and wipe; each ends the process.
    std::function<void()> onResetApp;
    std::function<void()> onWipeAllAppDataAndQuit;
};

// The settings window's decisions: the selected page and the search, the folder and file display
// texts, the first-visit rules of About and Help, the sheet flags, and the reactions to appear,
// disappear and two preference changes. Views show it and forward the operator's intent.
//
// Appear leaves the audio device fields alone: an empty device means "System Default", resolved
// where the device is used, so merely opening the window never pins the sound to one device.
//
// Main thread only.
class SettingsWindowModel : public QObject {
    Q_OBJECT
public:
    SettingsWindowModel(UserDefaults& defaults, AudioSettings* audioSettings, SettingsWindowHooks hooks,
        QObject* parent = nullptr);

    // --- Navigation ---
    SettingsSection selectedSection() const { return m_selectedSection; }
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool isSearchActive() const { return SettingsSearchIndex::isSearchActive(m_searchText); }
    QList<SettingsSearchItem> filteredSearchItems() const { return SettingsSearchIndex::filteredItems(m_searchText); }
    // A sidebar row: that page, and the search ends.
    void selectSection(SettingsSection section);
    void openSearchResult(const SettingsSearchItem& item) { selectSection(item.section); }
    // The sidebar's footer: the page's subtitle, or the result count while searching.
    QString footerText() const;

    // --- Folders and files ---
    const QString& musicDisplayPath() const { return m_musicDisplayPath; }
    const QString& imagingDisplayPath() const { return m_imagingDisplayPath; }
    const QString& nowPlayingDisplayPath() const { return m_nowPlayingDisplayPath; }
    const QString& recordingDisplayPath() const { return m_recordingDisplayPath; }
    const QList<QUrl>& musicFolderURLs() const { return m_musicFolderURLs; }
    const QList<QUrl>& imagingFolderURLs() const { return m_imagingFolderURLs; }
    void refreshMusicFolders();
    void refreshImagingFolders();
    // Re-reads the now-playing and recording display texts.
    void refreshFileDisplayPaths();
    // "1 folder selected", "3 folders selected", or "No folder selected".
    static QString folderCountText(qsizetype count);

    // --- Window lifecycle ---
    void appear();
    void disappear();

    // --- First visits ---
    bool didFetchPublishedChangelog() const { return m_didFetchPublishedChangelog; }
    bool didFetchDocs() const { return m_didFetchDocs; }
    bool docsLoading() const { return m_docsLoading; }
    // The Help page reports its load; `articleCount` articles arrived.
    void setDocsLoading(bool loading);
    void setDocsArticleCount(int articleCount) { m_docsArticleCount = articleCount; }
    void loadDocs();

    // --- Sheets ---
    enum class Sheet { lameInstaller, imagingCategorySuggestions, silenceTrim, seguePointSetup, autoSegueScan, micEditor };
    bool isSheetShown(Sheet sheet) const;
    void setSheetShown(Sheet sheet, bool shown);
    const std::optional<QUrl>& pendingImagingFolderURL() const { return m_pendingImagingFolderURL; }
    const QList<ImagingFolderCategorySuggestion>& pendingImagingCategorySuggestions() const { return m_pendingSuggestions; }
    void offerImagingCategories(const QUrl& folder, const QList<ImagingFolderCategorySuggestion>& suggestions);
    void useImagingFolderCategories();
    void skipImagingFolderCategories();
    // After the imaging folders changed: scan them, or clear the library when none is left.
    void finishImagingFolderChange();
    const SettingsWindowHooks& hooks() const { return m_hooks; }

signals:
    void changed();
    void sectionChanged(SettingsSection section);

private:
    void handleSectionChange(SettingsSection section);
    void inputEnabledChanged();
    static void run(const std::function<void()>& hook);

    UserDefaults& m_defaults;
    QPointer<AudioSettings> m_audioSettings;
    SettingsWindowHooks m_hooks;
    SettingsSection m_selectedSection = SettingsSection::general;
    QString m_searchText;
    QString m_musicDisplayPath;
    QString m_imagingDisplayPath;
    QString m_nowPlayingDisplayPath;
    QString m_recordingDisplayPath;
    QList<QUrl> m_musicFolderURLs;
    QList<QUrl> m_imagingFolderURLs;
    bool m_didFetchPublishedChangelog = false;
    bool m_didFetchDocs = false;
    bool m_docsLoading = false;
    int m_docsArticleCount = 0;
    QList<Sheet> m_shownSheets;
    std::optional<QUrl> m_pendingImagingFolderURL;
    QList<ImagingFolderCategorySuggestion> m_pendingSuggestions;
};

} // namespace kestovane
