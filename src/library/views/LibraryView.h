#pragma once

#include "library/views/LibraryPaneModel.h"
#include "library/views/SavedSeguesLibraryView.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QStackedWidget;
class QToolButton;

namespace kestovane {

class ImagingLibraryView;
class ImportProgressView;
class MusicTabView;
class LibraryToolsSheet;
class MusicBucketEditorSheet;
class SpotifyTrackInfoSheet;
class SpotifyPlaylistImportSheet;
class VoiceTrackLengthCache;
class VoiceTrackLibraryView;
class TrackLibraryEditorSheet;

// The library pane beside the log: a row of tab buttons over the active tab. The music tab gives
// way to the import progress while the library imports. Only the active tab's page is shown.
class LibraryView final : public QWidget {
    Q_OBJECT
public:
    explicit LibraryView(LibraryPaneModel::Services services,
        std::shared_ptr<BackgroundTaskRunner> runner = BackgroundTaskRunner::threadPool(), QWidget* parent = nullptr);
    ~LibraryView() override;

    LibraryPaneModel& pane() { return *m_pane; }
    MusicTabView* musicTab() const { return m_musicTab; }
    ImagingLibraryView* imagingTab() const { return m_imagingTab; }
    // The Saved Segues tab while it is the active tab; made afresh each time it is chosen.
    SavedSeguesLibraryView* savedSeguesTab() const { return m_savedSeguesTab; }
    // The Voice Tracks tab while it is the active tab; made afresh each time it is chosen.
    VoiceTrackLibraryView* voiceTracksTab() const;
    QToolButton* tabButton(LibraryTab tab) const { return m_tabButtons.value(int(tab)); }
    QWidget* currentPage() const;
    // Builds the music tab's rows, also while the view is not shown yet, and calls `done` once the
    // table holds the rows of the library as it is now and has painted them.
    void whenRowsShown(std::function<void()> done);
    // The open "Edit Track" sheet, while the pane edits a song.
    TrackLibraryEditorSheet* trackEditor() const;
    SpotifyTrackInfoSheet* trackInfoSheet() const;
    // The library tools sheet while it is open.
    LibraryToolsSheet* toolsSheet() const;
    // The folder editor while it is open.
    MusicBucketEditorSheet* bucketEditor() const;
    // The playlist import sheet while it is open.
    SpotifyPlaylistImportSheet* playlistImporter() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool rowsHoldTheLibrary() const;
    QWidget* makeTabHeader();
    void syncTabs();
    void syncPage();
    void syncSavedSeguesTab();
    void syncVoiceTracksTab();
    void syncTrackEditor();
    void syncToolsSheet();
    void syncTrackInfoSheet();
    void syncBucketEditor();
    void syncPlaylistImporter();

    LibraryPaneModel* m_pane = nullptr;
    QHash<int, QToolButton*> m_tabButtons;
    QStackedWidget* m_pages = nullptr;
    MusicTabView* m_musicTab = nullptr;
    ImportProgressView* m_importProgress = nullptr;
    ImagingLibraryView* m_imagingTab = nullptr;
    QPointer<VoiceTrackLibraryView> m_voiceTracksTab;
    QPointer<SavedSeguesLibraryView> m_savedSeguesTab;
    // Voice-track lengths outlive the tab, so that coming back measures no file again.
    VoiceTrackLengthCache* m_voiceTrackLengths = nullptr;
    QPointer<TrackLibraryEditorSheet> m_trackEditor;
    QPointer<SpotifyTrackInfoSheet> m_trackInfoSheet;
    QPointer<LibraryToolsSheet> m_toolsSheet;
    QPointer<MusicBucketEditorSheet> m_bucketEditor;
    QPointer<SpotifyPlaylistImportSheet> m_playlistImporter;
};

} // namespace kestovane
