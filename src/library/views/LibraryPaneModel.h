#pragma once

#include "audio/AudioPreviewSeam.h"
#include "library/GenreCategory.h"
#include "library/MusicLibraryManager.h"
#include "library/LibrarySongIndex.h"
#include "library/LibrarySortOption.h"
#include "library/Song.h"
#include "library/charts/ChartMatchIndex.h"
#include "library/charts/MusicChartStore.h"
#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/NotificationCenter.h"
#include "playout/PlayoutEngine.h"
#include "playout/SavedSegueStore.h"
#include "platform/foundation/Clock.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace kestovane {

class AudioPreviewer;
class AudioSettings;
class ImagingManager;
class MicrophoneService;
class VoiceTrackManager;
class VoiceTrackRecorder;



enum class LibraryTab { music, imaging, voiceTracks, savedSegues };
enum class MusicLibraryMode { library, charts };

// The library pane's state and what it decides, apart from its widgets: the folded search index
// of every song, the filtered and sorted list the music table shows, and the selection kept
// against that list. The index build and the list refresh run on a worker with a snapshot taken
// when they were asked for; publication is on the main thread, and an answer that a newer request
// has overtaken is dropped, so the table never shows an older answer after a newer one.
// Main thread only.
class LibraryPaneModel : public QObject {
    Q_OBJECT
public:
    static constexpr double kSearchDebounce = 0.09;

    static constexpr double kToolsToEditorDelay = 0.12;

    using PreviewSeam = AudioPreviewSeam;

    struct Services {
        MusicLibraryManager* library = nullptr;
        PlayoutEngine* engine = nullptr;
        SavedSegueStore* savedSegueStore = nullptr;
        PreviewSeam preview;
        ImagingManager* imaging = nullptr;
        // The chart and playlist store; the pane makes its own (in the Kestovane folder) when none.
        MusicChartStore* chartStore = nullptr;
        // The Voice Tracks tab's library, its recorder and what the recorder bar asks of the microphone.
        struct VoiceTracks {
            VoiceTrackManager* manager = nullptr;
            VoiceTrackRecorder* recorder = nullptr;
            MicrophoneService* microphone = nullptr;
            AudioSettings* audioSettings = nullptr;
        } voiceTracks;
    };

    // One row of the chart or playlist shown: the track and the library song it matched, if any.
    struct MusicSourceRow {
        MusicChartTrack track;
        std::optional<Song> song;
    };

    explicit LibraryPaneModel(Services services,
        std::shared_ptr<BackgroundTaskRunner> runner = BackgroundTaskRunner::threadPool(), QObject* parent = nullptr);
    ~LibraryPaneModel() override;

    MusicLibraryManager* library() const { return m_library; }
    Clock& clock() const { return m_clock; }
    ImagingManager* imaging() const { return m_imaging; }
    const PreviewSeam& preview() const { return m_preview; }
    PlayoutEngine* engine() const { return m_engine; }
    SavedSegueStore* savedSegueStore() const { return m_savedSegueStore; }
    const Services::VoiceTracks& voiceTracks() const { return m_voiceTracks; }

    // --- Host window and keyboard ---
    QWidget* hostWindow() const { return m_hostWindow; }
    void setHostWindow(QWidget* window);
    // Gives the keyboard to the library: selects the first visible song when none is, and
    // announces it to the other panes.
    void activateKeyboardFocus();
    bool isSearchFocused() const { return m_isSearchFocused; }
    void setSearchFocused(bool focused);
    void focusSearch();
    // A click on the list outside any control.
    void leaveSearchField();

    // --- Tabs ---
    void selectTab(LibraryTab tab);
    int imagingSearchFocusRequest() const { return m_imagingSearchFocusRequest; }
    int voiceTrackSearchFocusRequest() const { return m_voiceTrackSearchFocusRequest; }
    int savedSegueSearchFocusRequest() const { return m_savedSegueSearchFocusRequest; }
    std::optional<QString> selectedImagingCategory;
    std::optional<QString> selectedVoiceTrackCategory;
    // Reads the saved segues again; shows the Saved Segues tab only while there are some.
    void reloadSavedSegues();
    bool hasSavedSegues() const;

    // --- Selection and preview ---
    void selectSong(const QUuid& id, bool extendRange);
    void moveMusicSelection(int step);
    std::optional<Song> selectedSong() const;
    bool isPreviewMode() const { return m_isPreviewMode; }
    void togglePreviewMode();
    struct PreviewRange {
        double start = 0;
        std::optional<double> end;
        friend bool operator==(const PreviewRange&, const PreviewRange&) = default;
    };
    // The part of a song every audition plays: after its trims, to the end of its file when no
    // usable end is known.
    static PreviewRange previewRange(const Song& song);
    void previewSong(const Song& song);

    // --- Adding to the log ---
    PlayoutItem makeLibraryPlayoutItem(const Song& song) const;
    // The selected songs the filter shows, in table order.
    QList<Song> selectedSongsForAction() const;
    void addSelectedSongsToLog();
    void addSongToLog(const Song& song);
    void addSongsToLog(const QList<QUuid>& ids);
    // Selects the dragged song alone and gives the drag data of its row.
    std::unique_ptr<QMimeData> makeSongDragMimeData(const Song& song);

    // --- Sheets ---
    std::optional<Song> editingTrackSong;
    std::optional<Song> spotifyLookupSong;
    bool showLibraryTools = false;
    bool showBucketEditor = false;
    // The folder record the editor sheet edits: a new one, or a copy of an existing folder.
    MusicCustomBucket editingBucket;
    bool showSpotifyPlaylistImporter = false;
    bool showMusicSourcePicker = false;
    // The tools sheet closes first; the editor opens 0.12 s later, so the two are never open together.
    void editSongFromTools(const Song& song);
    void selectSongFromTools(const Song& song);

    // --- Chart and playlist sources (the music tab's charts mode) ---
    MusicChartStore& chartStore() const { return *m_chartStore; }
    // The token for the product's playlist lookup, supplied by the host; none for now.
    std::optional<QString> bearerToken() const { return std::nullopt; }
    MusicChartKind selectedMusicChart() const { return m_selectedMusicChart; }
    // A new chart clears the playlist choice and refreshes the chart unless it is fresh.
    void setSelectedMusicChart(MusicChartKind kind);
    const std::optional<QString>& selectedSpotifyPlaylistID() const { return m_selectedSpotifyPlaylistID; }
    // A playlist id refreshes that playlist unless it is fresh and complete.
    void setSelectedSpotifyPlaylistID(const std::optional<QString>& id);
    bool includeUnmatchedMusicSourceTracks() const { return m_includeUnmatchedMusicSourceTracks; }
    void setIncludeUnmatchedMusicSourceTracks(bool include);
    const std::optional<QString>& selectedChartTrackID() const { return m_selectedChartTrackID; }
    void selectMusicChart(MusicChartKind kind);
    void selectSpotifyPlaylist(const SpotifyPlaylistRecord& record);
    void openSpotifyPlaylistImporter();
    void setShowMusicSourcePicker(bool show);
    void refreshMusicSourceIfNeeded();
    std::optional<SpotifyPlaylistRecord> selectedSpotifyPlaylist() const;
    QString currentMusicSourceTitle() const;
    QString currentMusicSourceSymbol() const;
    QString musicSourceEmptyText() const;
    // "Updated 5 min ago", or "Not synced yet"; for a playlist whose rows were cut, followed by
    // " · First 1,000 of 36,158 tracks".
    QString musicSourceStatusText() const;
    // The current source's rows as the store has them.
    const QList<MusicChartTrack>& musicSourceTracks() const;
    std::optional<Song> matchedSong(const MusicChartTrack& track) const;
    // The rows the charts mode shows: after the include switch and the search text, each with its
    // song; worked out once per change of the source, its rows, the index, the switch or the text.
    const QList<MusicSourceRow>& filteredMusicSourceRows() const { return m_musicSourceRows; }
    // A click on a row: highlights it, and selects its song when it has one.
    void selectMusicSourceTrack(const MusicChartTrack& track);
    void moveChartSelection(int step);
    // The drag data of a row: the song's own, nothing for a row without one.
    std::unique_ptr<QMimeData> musicSourceDragMimeData(const MusicChartTrack& track);
    void returnToMusicLibrary();
    // The refresh button: the shown source, forced or not.
    void refreshCurrentMusicSource(bool force);
    // The remove button: forgets the playlist and shows the Top 50, still in charts mode.
    void removeCurrentPlaylistSource(const QString& id);
    // The import sheet added a playlist: it becomes the shown source.
    void spotifyPlaylistAdded(const QString& id);

    // --- Custom folders and the selection bar ---
    void beginNewFolder();
    void editFolder(const MusicCustomBucket& bucket);
    // At once, without asking; the list shows all songs again when the folder was chosen.
    void deleteFolder(const MusicCustomBucket& bucket);
    // Updates the folder of the record's id, else creates one; false when the library refused
    // (a blank name, or one another folder bears).
    bool saveEditedFolder(const MusicCustomBucket& bucket);
    // Files every selected song the list shows into the folder, or out of its folder.
    void assignSelectionToFolder(const std::optional<QString>& name);
    void clearSongSelection();

    // --- Appearance ---
    // The pane was shown: folder colours, then the index.
    void paneDidAppear();
    // The pane went away: the running index build and refresh are cancelled.
    void paneDidDisappear();

    // --- Search index ---
    // Takes the library's songs now; requests made in one turn of the event loop give one build.
    void rebuildSongIndex();
    void rebuildBucketColorLookup();
    const SharedLibrarySongIndex& libraryIndex() const { return m_libraryIndex; }
    // The song with the id among those the published index holds; none (a default song) when
    // it holds none.
    const Song* findSong(const QUuid& id) const;
    Song songWithID(const QUuid& id) const;
    // Chart and playlist matches; empty until the chart sources are built.
    const ChartMatchIndex& chartMatches() const { return m_chartMatches; }
    const QHash<QString, QColor>& bucketColorLookup() const { return m_bucketColorLookup; }
    quint64 indexBuildSequence() const { return m_indexBuildSequence; }

    // --- Visible list ---
    void scheduleVisibleRefresh(bool debounced);
    // `positions`: each id's row in `ids`.
    void applyVisibleRefresh(quint64 sequence, QList<QUuid> ids, QHash<QUuid, int> positions);
    void selectSortOption(LibrarySortOption option);
    const QList<QUuid>& visibleSongIDs() const { return m_visibleSongIDs; }
    const QHash<QUuid, int>& visibleSongIndexLookup() const { return m_visibleSongIndexLookup; }
    quint64 visibleRefreshSequence() const { return m_visibleRefreshSequence; }
    // Whether the visible list is the answer to the latest refresh asked for (none waits on a worker).
    bool visibleSongsAreCurrent() const { return m_appliedVisibleRefresh == m_visibleRefreshSequence; }

    // --- Filters and sort (each change asks for a refresh) ---
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    GenreCategory selectedGenre() const { return m_selectedGenre; }
    void setSelectedGenre(GenreCategory genre);
    const std::optional<QString>& selectedCustomBucket() const { return m_selectedCustomBucket; }
    void setSelectedCustomBucket(const std::optional<QString>& name);
    bool showRecentImports() const { return m_showRecentImports; }
    void setShowRecentImports(bool on);
    // The recent-imports switch shows while a song was imported in the last week, and while its
    // filter is on, so the filter can always be turned off again.
    bool showsRecentImportsSwitch() const;
    LibrarySortOption selectedSort() const { return m_selectedSort; }
    void setSelectedSort(LibrarySortOption option);
    bool sortAscending() const { return m_sortAscending; }
    void setSortAscending(bool ascending);

    LibraryTab activeTab() const { return m_activeTab; }
    void setActiveTab(LibraryTab tab);
    MusicLibraryMode musicMode() const { return m_musicMode; }
    void setMusicMode(MusicLibraryMode mode);

    // --- Selection ---
    bool isKeyboardActive() const { return m_isKeyboardActive; }
    void setKeyboardActive(bool active);
    const std::optional<QUuid>& selectedSongID() const { return m_selectedSongID; }
    const QSet<QUuid>& selectedSongIDs() const { return m_selectedSongIDs; }
    const std::optional<QUuid>& selectionAnchorSongID() const { return m_selectionAnchorSongID; }
    void setSelection(std::optional<QUuid> primary, QSet<QUuid> ids, std::optional<QUuid> anchor);

signals:
    void hostWindowChanged();
    void searchFocusChanged();
    void previewModeChanged();
    void searchFocusRequested();
    void tabFocusRequestsChanged();
    void savedSeguesChanged();
    void sheetsChanged();
    void libraryIndexChanged();
    void bucketColorLookupChanged();
    void visibleSongIDsChanged();
    void selectionChanged();
    void filtersChanged();
    void activeTabChanged();
    void musicModeChanged();
    void keyboardActiveChanged();
    // The chosen source, the popover or the import sheet changed.
    void musicSourceChanged();
    void musicSourceRowsChanged();
    void chartTrackSelectionChanged();

private:
    void observeNotifications();
    QString playlistCutText() const;
    // Asks the tab's own search field to take the focus (the music tab's is the pane's).
    void raiseSearchFocusRequest(LibraryTab tab);
    bool passesWindowFilter(const QObject* object) const;
    void releaseKeyboardToLog();

    struct PendingTask {
        std::shared_ptr<std::atomic<bool>> cancelled;
        TimerId debounce = kNoTimer;
    };
    void cancel(PendingTask& task);
    void performSongIndexRebuild();
    void startVisibleRefresh(quint64 sequence, const struct VisibleSongQuery& query,
        std::shared_ptr<std::atomic<bool>> cancelled);
    void publishSongIndex(quint64 sequence, SharedLibrarySongIndex index, QList<Song> songs, QHash<QUuid, qsizetype> positions);
    void announceSongIndex();
    void buildChartMatches(quint64 sequence, const QList<Song>& songs, std::shared_ptr<std::atomic<bool>> cancelled);
    void publishChartMatches(quint64 sequence, ChartMatchIndex chartMatches);
    void observeChartStore();
    void recomputeMusicSourceRows();
    void repairSelection();

    QPointer<MusicLibraryManager> m_library;
    QPointer<PlayoutEngine> m_engine;
    QPointer<SavedSegueStore> m_savedSegueStore;
    ImagingManager* m_imaging = nullptr;
    PreviewSeam m_preview;
    Services::VoiceTracks m_voiceTracks;
    QPointer<QWidget> m_hostWindow;
    bool m_isSearchFocused = false;
    bool m_isPreviewMode = false;
    int m_imagingSearchFocusRequest = 0;
    int m_voiceTrackSearchFocusRequest = 0;
    int m_savedSegueSearchFocusRequest = 0;
    std::shared_ptr<BackgroundTaskRunner> m_runner;
    Clock& m_clock;

    SharedLibrarySongIndex m_libraryIndex;
    // The songs of the published index (shared with the library's list while it stands) and
    // where each id lies among them: positions, so no second copy of every song is held.
    QList<Song> m_publishedSongs;
    QHash<QUuid, qsizetype> m_publishedSongPositions;
    // The songs of the last index build (shared with the library's list while it stands).
    QList<Song> m_indexedSongs;
    bool m_hasIndexedSongs = false;
    bool m_indexOfIndexedSongsPublished = false;
    ChartMatchIndex m_chartMatches;
    QHash<QString, QColor> m_bucketColorLookup;
    quint64 m_indexBuildSequence = 0;
    PendingTask m_indexBuildTask;
    bool m_rebuildQueued = false;

    QList<QUuid> m_visibleSongIDs;
    QHash<QUuid, int> m_visibleSongIndexLookup;
    quint64 m_visibleRefreshSequence = 0;
    quint64 m_appliedVisibleRefresh = 0;
    PendingTask m_refreshTask;

    QString m_searchText;
    GenreCategory m_selectedGenre = GenreCategory::all;
    std::optional<QString> m_selectedCustomBucket;
    bool m_showRecentImports = false;
    LibrarySortOption m_selectedSort = kFirstLibrarySort;
    bool m_sortAscending = true;
    LibraryTab m_activeTab = LibraryTab::music;
    MusicLibraryMode m_musicMode = MusicLibraryMode::library;

    QPointer<MusicChartStore> m_chartStore;
    MusicChartKind m_selectedMusicChart = MusicChartKind::spotifyGlobalTop50;
    std::optional<QString> m_selectedSpotifyPlaylistID;
    bool m_includeUnmatchedMusicSourceTracks = true;
    std::optional<QString> m_selectedChartTrackID;
    QList<MusicSourceRow> m_musicSourceRows;

    bool m_isKeyboardActive = true;
    std::optional<QUuid> m_selectedSongID;
    QSet<QUuid> m_selectedSongIDs;
    std::optional<QUuid> m_selectionAnchorSongID;
};

} // namespace kestovane
