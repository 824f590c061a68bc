#pragma once

#include "library/GenreCategory.h"
#include "library/LibrarySongIndex.h"
#include "library/LibrarySortOption.h"
#include "library/Song.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KestovaneObservableModel.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class MusicLibraryManager;

// The seven days back from `now` by the calendar, or now minus 604800 s where the calendar cannot
// give that date.
QDateTime recentImportCutoffDate(const QDateTime& now);

// What the library pane knows about its music table: the folded index of every song, the lookup
// from id to song, the visible list for the search text, genre, folder, recent switch and sort,
// and the selection it repairs when the list changes.
//
// The index build and each refresh run on a worker with the snapshot taken when they were asked
// for; publication, the sequence check that drops an answer a newer request has overtaken, and
// the selection repair run on the main thread. Typing waits 90 ms on the Clock for the next key.
// Main thread only.
class LibraryBrowserState final : public KestovaneObservableModel {
    Q_OBJECT
public:
    static constexpr double kTypingDelay = 0.09;

    // Runs `job` off the main thread; the function it returns runs on the main thread. Tests put
    // in their own to run a build step by step.
    using Job = std::function<std::function<void()>()>;
    using Executor = std::function<void(Job job)>;

    // The index a request captured, with each sort's order worked out once when first asked for.
    class Index;

    explicit LibraryBrowserState(MusicLibraryManager* library, QObject* parent = nullptr);
    ~LibraryBrowserState() override;

    void setExecutor(Executor executor);

    // --- Index ---
    const QList<LibrarySongIndex>& libraryIndex() const;
    const QHash<QUuid, Song>& songLookup() const { return m_songLookup; }
    // Chart and playlist tracks matched to songs; filled once charts have their match keys.
    const QHash<QString, QUuid>& chartMatchSongIDs() const { return m_chartMatchSongIDs; }
    quint64 indexBuildSequence() const { return m_indexBuildSequence; }
    // Takes the songs now, and builds their index on a worker; a newer request drops this one.
    void rebuildSongIndex();
    // rebuildSongIndex once for every request made in one turn of the event loop.
    void requestSongIndexRebuild();

    // --- Filters and sort ---
    const QString& searchText() const { return m_searchText; }
    GenreCategory selectedGenre() const { return m_selectedGenre; }
    const std::optional<QString>& selectedCustomBucket() const { return m_selectedCustomBucket; }
    bool showRecentImports() const { return m_showRecentImports; }
    LibrarySortOption selectedSort() const { return m_selectedSort; }
    bool sortAscending() const { return m_sortAscending; }
    // Typing refreshes the list only while the library's song list is the one on screen.
    void setTypingRefreshesList(bool refreshes) { m_typingRefreshesList = refreshes; }

    void setSearchText(const QString& text);
    void setSelectedGenre(GenreCategory genre);
    void setSelectedCustomBucket(const std::optional<QString>& name);
    void setShowRecentImports(bool show);
    void setSelectedSort(LibrarySortOption option);
    void setSortAscending(bool ascending);
    // A column header: the same option flips the direction, another starts ascending.
    void selectSortOption(LibrarySortOption option);

    // --- Visible list ---
    const QList<QUuid>& visibleSongIDs() const { return m_visibleSongIDs; }
    const QHash<QUuid, int>& visibleSongIndexLookup() const { return m_visibleSongIndexLookup; }
    quint64 visibleRefreshSequence() const { return m_visibleRefreshSequence; }
    void scheduleVisibleRefresh(bool debounced);
    // Publishes the ids of a refresh unless a newer one was asked for, then repairs the selection.
    void applyVisibleRefresh(quint64 sequence, const QList<QUuid>& ids);

    // --- Selection ---
    bool isKeyboardActive() const { return m_isKeyboardActive; }
    void setKeyboardActive(bool active) { m_isKeyboardActive = active; }
    const std::optional<QUuid>& selectedSongID() const { return m_selectedSongID; }
    const QSet<QUuid>& selectedSongIDs() const { return m_selectedSongIDs; }
    const std::optional<QUuid>& selectionAnchorSongID() const { return m_selectionAnchorSongID; }
    void setSelection(std::optional<QUuid> selected, QSet<QUuid> selectedIDs, std::optional<QUuid> anchor);

    // --- Folder colours ---
    // By folded folder name; a later folder of the same name wins, unreadable colours are left out.
    const QHash<QString, QColor>& bucketColorLookup() const { return m_bucketColorLookup; }
    void rebuildBucketColorLookup();

    // --- The pane ---
    // Shown: the colours, then the index. Gone: the running build and refresh are cancelled.
    void paneAppeared();
    void paneDisappeared();

signals:
    void libraryIndexChanged();
    void songLookupChanged();
    void visibleSongsChanged();
    void selectionChanged();
    void filtersChanged();
    void bucketColorLookupChanged();

private:
    struct Task {
        std::shared_ptr<std::atomic<bool>> cancelled;
        TimerId delay = kNoTimer;
    };
    void cancel(Task& task);
    void repairSelection();

    Clock& m_clock;
    QPointer<MusicLibraryManager> m_library;
    Executor m_executor;

    std::shared_ptr<const Index> m_index;
    QHash<QUuid, Song> m_songLookup;
    QHash<QString, QUuid> m_chartMatchSongIDs;
    quint64 m_indexBuildSequence = 0;
    Task m_indexBuildTask;
    bool m_rebuildRequested = false;

    QString m_searchText;
    GenreCategory m_selectedGenre = GenreCategory::all;
    std::optional<QString> m_selectedCustomBucket;
    bool m_showRecentImports = false;
    LibrarySortOption m_selectedSort = LibrarySortOption::artist;
    bool m_sortAscending = true;
    bool m_typingRefreshesList = true;

    QList<QUuid> m_visibleSongIDs;
    QHash<QUuid, int> m_visibleSongIndexLookup;
    quint64 m_visibleRefreshSequence = 0;
    Task m_refreshTask;

    bool m_isKeyboardActive = false;
    std::optional<QUuid> m_selectedSongID;
    QSet<QUuid> m_selectedSongIDs;
    std::optional<QUuid> m_selectionAnchorSongID;

    QHash<QString, QColor> m_bucketColorLookup;
};

} // namespace kestovane
