#pragma once

#include "library/GenreCategory.h"
#include "library/MusicLibraryManager.h"
#include "library/LibrarySongIndex.h"
#include "library/LibrarySortOption.h"
#include "library/Song.h"
#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/Clock.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

namespace kestovane {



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

    explicit LibraryPaneModel(MusicLibraryManager* library,
        std::shared_ptr<BackgroundTaskRunner> runner = BackgroundTaskRunner::threadPool(), QObject* parent = nullptr);
    ~LibraryPaneModel() override;

    MusicLibraryManager* library() const { return m_library; }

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
    const QHash<QUuid, Song>& songLookup() const { return m_songLookup; }
    // Chart and playlist matches; empty until the chart sources are built.
    const QHash<QString, QUuid>& chartMatchSongIDs() const { return m_chartMatchSongIDs; }
    const QHash<QString, QColor>& bucketColorLookup() const { return m_bucketColorLookup; }
    quint64 indexBuildSequence() const { return m_indexBuildSequence; }

    // --- Visible list ---
    void scheduleVisibleRefresh(bool debounced);
    void applyVisibleRefresh(quint64 sequence, const QList<QUuid>& ids);
    void selectSortOption(LibrarySortOption option);
    const QList<QUuid>& visibleSongIDs() const { return m_visibleSongIDs; }
    const QHash<QUuid, int>& visibleSongIndexLookup() const { return m_visibleSongIndexLookup; }
    quint64 visibleRefreshSequence() const { return m_visibleRefreshSequence; }

    // --- Filters and sort (each change asks for a refresh) ---
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    GenreCategory selectedGenre() const { return m_selectedGenre; }
    void setSelectedGenre(GenreCategory genre);
    const std::optional<QString>& selectedCustomBucket() const { return m_selectedCustomBucket; }
    void setSelectedCustomBucket(const std::optional<QString>& name);
    bool showRecentImports() const { return m_showRecentImports; }
    void setShowRecentImports(bool on);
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
    void libraryIndexChanged();
    void bucketColorLookupChanged();
    void visibleSongIDsChanged();
    void selectionChanged();
    void filtersChanged();
    void activeTabChanged();
    void musicModeChanged();
    void keyboardActiveChanged();

private:
    struct PendingTask {
        std::shared_ptr<std::atomic<bool>> cancelled;
        TimerId debounce = kNoTimer;
    };
    void cancel(PendingTask& task);
    void performSongIndexRebuild();
    void startVisibleRefresh(quint64 sequence, const struct VisibleSongQuery& query,
        std::shared_ptr<std::atomic<bool>> cancelled);
    void publishSongIndex(quint64 sequence, SharedLibrarySongIndex index);
    void repairSelection();

    QPointer<MusicLibraryManager> m_library;
    std::shared_ptr<BackgroundTaskRunner> m_runner;
    Clock& m_clock;

    SharedLibrarySongIndex m_libraryIndex;
    QHash<QUuid, Song> m_songLookup;
    QHash<QString, QUuid> m_chartMatchSongIDs;
    QHash<QString, QColor> m_bucketColorLookup;
    quint64 m_indexBuildSequence = 0;
    PendingTask m_indexBuildTask;
    bool m_rebuildQueued = false;

    QList<QUuid> m_visibleSongIDs;
    QHash<QUuid, int> m_visibleSongIndexLookup;
    quint64 m_visibleRefreshSequence = 0;
    PendingTask m_refreshTask;

    QString m_searchText;
    GenreCategory m_selectedGenre = GenreCategory::all;
    std::optional<QString> m_selectedCustomBucket;
    bool m_showRecentImports = false;
    LibrarySortOption m_selectedSort = LibrarySortOption::artist;
    bool m_sortAscending = true;
    LibraryTab m_activeTab = LibraryTab::music;
    MusicLibraryMode m_musicMode = MusicLibraryMode::library;

    bool m_isKeyboardActive = true;
    std::optional<QUuid> m_selectedSongID;
    QSet<QUuid> m_selectedSongIDs;
    std::optional<QUuid> m_selectionAnchorSongID;
};

} // namespace kestovane
