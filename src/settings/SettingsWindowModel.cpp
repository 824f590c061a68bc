/*
 * Keeps the state behind the settings window and turns user actions and preference changes into
 * calls to the application's hooks. The constructor loads the last stored display texts, and
 * appear then recounts the folders and refreshes the rest. Views read the getters again on
 * changed, so most methods update their fields first and emit afterwards. Imaging folder changes
 * pass through an optional category sheet before finishImagingFolderChange scans or clears.
 */
#include "settings/SettingsWindowModel.h"

#include "audio/AudioSettings.h"
#include "imaging/ImagingFolders.h"
#include "library/MusicFolderBookmarks.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/SettingsPreferenceKeys.h"

namespace kestovane {

namespace {

// Must stay identical to the name in the declared preference table, or the observer below would
// watch a different key.
const QString kNowPlayingExportEnabled = QStringLiteral("nowPlayingExportEnabled");

// The placeholder stands in only when no text comes back; an empty string that does come back is
// shown as it is.
QString storedText(const UserDefaults& defaults, const QString& key, const QString& placeholder)
{
    return defaults.exactString(key).value_or(placeholder);
}

} // namespace

// The defaults are kept by reference and must outlive the model. The audio settings may be null,
// in which case the microphone switch is not followed.
SettingsWindowModel::SettingsWindowModel(UserDefaults& defaults, AudioSettings* audioSettings, SettingsWindowHooks hooks,
    QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_audioSettings(audioSettings)
    , m_hooks(std::move(hooks))
{
    using namespace SettingsPreferenceKeys;
    m_musicDisplayPath = storedText(defaults, kMusicPathDisplay, kNoFolderSelected);
    m_imagingDisplayPath = storedText(defaults, kImagingPathDisplay, kNoFolderSelected);
    refreshFileDisplayPaths();
    m_musicFolderURLs = resolveMusicFolderBookmarks(defaults);
    m_imagingFolderURLs = resolveImagingFolderBookmarks();
    // The hook runs on a change of the switch in either direction and is not told the new value.
    defaults.observe(kNowPlayingExportEnabled, this, [this] { run(m_hooks.writeNowPlayingFile); });
    if (audioSettings) {
        connect(audioSettings, &AudioSettings::inputEnabledChanged, this, &SettingsWindowModel::inputEnabledChanged);
    }
}

// Calling an empty std::function throws, so hooks without arguments go through here. Those with
// arguments are tested where they are called.
void SettingsWindowModel::run(const std::function<void()>& hook)
{
    if (hook) {
        hook();
    }
}

void SettingsWindowModel::setSearchText(const QString& text)
{
    // Compares the raw text, so adding a trailing blank still counts as a change although the
    // results stay the same.
    if (m_searchText == text) {
        return;
    }
    m_searchText = text;
    emit changed();
}

// Choosing the current page again still ends the search, but triggers no first-visit fetch and no
// sectionChanged. The new page is stored before any hook or signal runs, so receivers already see
// it.
void SettingsWindowModel::selectSection(SettingsSection section)
{
    const bool pageChanged = m_selectedSection != section;
    m_selectedSection = section;
    m_searchText.clear();
    if (pageChanged) {
        handleSectionChange(section);
        emit sectionChanged(section);
    }
    emit changed();
}

QString SettingsWindowModel::footerText() const
{
    if (isSearchActive()) {
        return SettingsSearchIndex::resultCountText(filteredSearchItems().size());
    }
    return settingsSectionInfo(m_selectedSection).subtitle;
}

QString SettingsWindowModel::folderCountText(qsizetype count)
{
    if (count <= 0) {
        return SettingsPreferenceKeys::kNoFolderSelected;
    }
    return QString::number(count) + (count == 1 ? QStringLiteral(" folder selected") : QStringLiteral(" folders selected"));
}

void SettingsWindowModel::refreshMusicFolders()
{
    m_musicFolderURLs = resolveMusicFolderBookmarks(m_defaults);
    m_musicDisplayPath = folderCountText(m_musicFolderURLs.size());
    // Storing the text lets the next model show the count before its folders are recounted.
    m_defaults.setString(SettingsPreferenceKeys::kMusicPathDisplay, m_musicDisplayPath);
    emit changed();
}

// Call this before finishImagingFolderChange when the folders have changed, because that method
// works from the list resolved here.
void SettingsWindowModel::refreshImagingFolders()
{
    m_imagingFolderURLs = resolveImagingFolderBookmarks();
    m_imagingDisplayPath = folderCountText(m_imagingFolderURLs.size());
    m_defaults.setString(SettingsPreferenceKeys::kImagingPathDisplay, m_imagingDisplayPath);
    emit changed();
}

// Emits nothing itself; appear calls it and sends changed at the end.
void SettingsWindowModel::refreshFileDisplayPaths()
{
    using namespace SettingsPreferenceKeys;
    m_nowPlayingDisplayPath = storedText(m_defaults, kNowPlayingFilePathDisplay, kNoFileSelected);
    m_recordingDisplayPath = storedText(m_defaults, kRecordingFolderPathDisplay, kNoFolderSelected);
}

void SettingsWindowModel::appear()
{
    refreshMusicFolders();
    refreshImagingFolders();
    refreshFileDisplayPaths();
    // The device fields are not touched: empty stays "System Default".
    if (m_audioSettings && m_audioSettings->inputEnabled()) {
        run(m_hooks.requestMicrophonePermission);
    } else {
        run(m_hooks.refreshMicrophonePermissionState);
    }
    run(m_hooks.loadBroadcastConfigs);
    run(m_hooks.refreshLameAvailability);
    emit changed();
}

void SettingsWindowModel::disappear()
{
    run(m_hooks.cancelMaintenanceScans);
}

void SettingsWindowModel::inputEnabledChanged()
{
    // The pointer needs no null check because this slot is reached only through the signal of that
    // same object.
    if (m_audioSettings->inputEnabled()) {
        run(m_hooks.requestMicrophonePermission);
    } else if (m_hooks.applyMicrophoneSettings) {
        m_hooks.applyMicrophoneSettings(false);
    }
}

void SettingsWindowModel::handleSectionChange(SettingsSection section)
{
    // The flags are set before the hooks run, so returning to a page during or after a fetch does
    // not start a second one. Help also skips its fetch while articles are present or loading, and
    // then leaves its flag unset.
    if (section == SettingsSection::about && !m_didFetchPublishedChangelog) {
        m_didFetchPublishedChangelog = true;
        run(m_hooks.fetchPublishedChangelog);
    } else if (section == SettingsSection::docs && !m_didFetchDocs && m_docsArticleCount == 0 && !m_docsLoading) {
        m_didFetchDocs = true;
        loadDocs();
    }
}

void SettingsWindowModel::setDocsLoading(bool loading)
{
    m_docsLoading = loading;
}

// Does not consult the first-visit flag, so a direct call fetches again.
void SettingsWindowModel::loadDocs()
{
    m_docsLoading = true;
    run(m_hooks.fetchDocs);
}

bool SettingsWindowModel::isSheetShown(Sheet sheet) const
{
    return m_shownSheets.contains(sheet);
}

void SettingsWindowModel::setSheetShown(Sheet sheet, bool shown)
{
    // This check also keeps a sheet from being listed twice. Several different sheets can be
    // listed at once.
    if (isSheetShown(sheet) == shown) {
        return;
    }
    if (shown) {
        m_shownSheets.append(sheet);
    } else {
        m_shownSheets.removeAll(sheet);
    }
    emit changed();
}

void SettingsWindowModel::offerImagingCategories(const QUrl& folder, const QList<ImagingFolderCategorySuggestion>& suggestions)
{
    // The folder and suggestions are stored before the sheet is shown, so a view reacting to
    // changed finds them in place.
    m_pendingImagingFolderURL = folder;
    m_pendingSuggestions = suggestions;
    setSheetShown(Sheet::imagingCategorySuggestions, true);
}

void SettingsWindowModel::useImagingFolderCategories()
{
    if (m_pendingImagingFolderURL && m_hooks.applyImagingFolderCategories) {
        m_hooks.applyImagingFolderCategories(m_pendingSuggestions, *m_pendingImagingFolderURL);
    }
    // Shares the clean-up with skipping. It has to come after the hook, since it discards the
    // suggestions and folder the hook receives, and it starts the scan once the categories are
    // applied.
    skipImagingFolderCategories();
}

void SettingsWindowModel::skipImagingFolderCategories()
{
    m_pendingSuggestions.clear();
    m_pendingImagingFolderURL.reset();
    setSheetShown(Sheet::imagingCategorySuggestions, false);
    finishImagingFolderChange();
}

void SettingsWindowModel::finishImagingFolderChange()
{
    // Uses every resolved imaging folder, not just the one the suggestions were for.
    if (!m_imagingFolderURLs.isEmpty()) {
        if (m_hooks.scanImagingFolders) {
            m_hooks.scanImagingFolders(m_imagingFolderURLs);
        }
    } else {
        run(m_hooks.clearImagingLibrary);
    }
}

} // namespace kestovane
