#pragma once

#include "library/views/LibraryPaneModel.h"
#include "library/views/SavedSeguesLibraryView.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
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
// way to the import progress while the library imports. Only the active tab's page is shown; the
// pages other than the music tab are made when first shown.
class LibraryView final : public QWidget {
    Q_OBJECT
public:
    // `pagesLater` makes the model and the tab buttons only, and the pages at makePages(), so a
    // studio made in passes makes them on a pass of their own.
    enum class Making { whole, pagesLater };

    explicit LibraryView(LibraryPaneModel::Services services,
        std::shared_ptr<BackgroundTaskRunner> runner = BackgroundTaskRunner::threadPool(), QWidget* parent = nullptr,
        Making making = Making::whole);
    ~LibraryView() override;

    // Makes the pages of a view made with `pagesLater`; again does nothing.
    void makePages();
    bool hasPages() const { return m_musicTab != nullptr; }

    LibraryPaneModel& pane() { return *m_pane; }
    // Null until the pages are made.
    MusicTabView* musicTab() const { return m_musicTab; }
    // Null until the tab is first shown.
    ImagingLibraryView* imagingTab() const { return m_imagingTab; }
    // The Saved Segues tab while it is the active tab; made afresh each time it is chosen.
    SavedSeguesLibraryView* savedSeguesTab() const { return m_savedSeguesTab; }
    // The Voice Tracks tab while it is the active tab; made afresh each time it is chosen.
    VoiceTrackLibraryView* voiceTracksTab() const;
    QToolButton* tabButton(LibraryTab tab) const { return m_tabButtons.value(int(tab)); }
    // Tighter bars and shorter song rows for a short screen; the view shows the same. Pages made
    // later follow it.
    void setCompact(bool compact);
    QWidget* currentPage() const;
    // Builds the music tab's rows, also while the view is not shown yet, and calls `done` once the
    // table holds the rows of the library as it is now and has painted them. Asked before the
    // pages are made, it waits for them.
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
    QWidget* importProgressPage();
    ImagingLibraryView* imagingPage();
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
    QHBoxLayout* m_tabHeaderLayout = nullptr;
    bool m_compact = false;
    QStackedWidget* m_pages = nullptr;
    MusicTabView* m_musicTab = nullptr;
    ImportProgressView* m_importProgress = nullptr;
    ImagingLibraryView* m_imagingTab = nullptr;
    QPointer<VoiceTrackLibraryView> m_voiceTracksTab;
    QPointer<SavedSeguesLibraryView> m_savedSeguesTab;
    // Voice-track lengths outlive the tab, so that coming back measures no file again.
    VoiceTrackLengthCache* m_voiceTrackLengths = nullptr;
    std::vector<std::function<void()>> m_waitingForRows;
    QPointer<TrackLibraryEditorSheet> m_trackEditor;
    QPointer<SpotifyTrackInfoSheet> m_trackInfoSheet;
    QPointer<LibraryToolsSheet> m_toolsSheet;
    QPointer<MusicBucketEditorSheet> m_bucketEditor;
    QPointer<SpotifyPlaylistImportSheet> m_playlistImporter;
};

} // namespace kestovane
