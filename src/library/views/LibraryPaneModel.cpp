/*
 * Keeps the library pane's filters, sorting, selection and preview mode, and works out which songs
 * they leave visible. A content change leads to an index build, a published index starts a visible
 * refresh, and the refresh replaces the list of visible ids. The heavy work goes to the task
 * runner on captured copies, and each job returns a continuation that hands its result to the
 * model. Sequence numbers decide whether a result is still current when it arrives, while cancel
 * flags spare superseded jobs needless work.
 */
#include "library/views/LibraryPaneModel.h"

#include "library/MusicLibraryManager.h"
#include "library/VisibleSongQuery.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/foundation/SettledMemoryReturn.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QFuture>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

namespace kestovane {
namespace {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Shared between the model and the job it started, so it stays valid when either one goes first.
// It is atomic because one thread sets it while another reads it.
CancelFlag newCancelFlag()
{
    return std::make_shared<std::atomic<bool>>(false);
}

} // namespace

// The index starts as an empty snapshot rather than null, so a refresh asked for before the first
// build has something to search. Without a supplied chart store the model makes one as its own
// child, which is deleted along with it.
LibraryPaneModel::LibraryPaneModel(Services services, std::shared_ptr<BackgroundTaskRunner> runner, QObject* parent)
    : QObject(parent)
    , m_library(services.library)
    , m_engine(services.engine)
    , m_savedSegueStore(services.savedSegueStore)
    , m_imaging(services.imaging)
    , m_preview(std::move(services.preview))
    , m_voiceTracks(services.voiceTracks)
    , m_runner(std::move(runner))
    , m_clock(Clock::shared())
    , m_libraryIndex(std::make_shared<LibrarySongIndexSnapshot>(QList<LibrarySongIndex>()))
    , m_chartStore(services.chartStore ? services.chartStore : new MusicChartStore(this))
{
    observeNotifications();
    observeChartStore();
    MusicLibraryManager* library = m_library;
    if (!library) {
        return;
    }
    library->addSongsView(this);
    // The colours are rebuilt too, and at once, whereas the index build is queued.
    connect(library, &MusicLibraryManager::contentVersionChanged, this, [this] {
        rebuildSongIndex();
        rebuildBucketColorLookup();
    });
    connect(library, &MusicLibraryManager::isImportingChanged, this, [this] {
        // Songs shown before the import and kept by it are indexed already.
        if (m_library && !m_library->isImporting()) {
            rebuildSongIndex();
        }
    });
    connect(library, &MusicLibraryManager::customBucketsChanged, this, &LibraryPaneModel::rebuildBucketColorLookup);
}

// Jobs still running see the flag and return no continuation. One that was already returned finds
// its guarded pointer null and does nothing.
LibraryPaneModel::~LibraryPaneModel()
{
    cancel(m_indexBuildTask);
    cancel(m_refreshTask);
}

// Cheap when nothing has changed: for songs already indexed, the rebuild merely announces the
// index again, which refreshes the visible list.
void LibraryPaneModel::paneDidAppear()
{
    rebuildBucketColorLookup();
    rebuildSongIndex();
}

void LibraryPaneModel::paneDidDisappear()
{
    cancel(m_indexBuildTask);
    // The cancelled build may never publish. If its songs still counted as indexed, the next
    // appearance would wait for a result that does not come, so the mark is cleared and that
    // appearance builds again.
    m_hasIndexedSongs = false;
    cancel(m_refreshTask);
    if (m_preview.stop) {
        m_preview.stop();
    }
    // Cleared only after the preview has been stopped, so listeners to the signal find the preview
    // already silenced.
    if (m_isPreviewMode) {
        m_isPreviewMode = false;
        emit previewModeChanged();
    }
}

// Covers both stages of a task: the flag stops a job that has started, and the timer is removed
// for one still waiting out its delay. Calling it again, or on a task that was never started, does
// nothing harmful.
void LibraryPaneModel::cancel(PendingTask& task)
{
    if (task.cancelled) {
        task.cancelled->store(true);
    }
    if (task.debounce != kNoTimer) {
        m_clock.cancel(task.debounce);
        task.debounce = kNoTimer;
    }
}

// Filing fifty songs into a folder raises the content version fifty times in one turn of the
// event loop; one build after the turn serves them all.
void LibraryPaneModel::rebuildSongIndex()
{
    if (m_rebuildQueued) {
        return;
    }
    // The first request of a turn sets the mark and later ones return early. The queued call is
    // dropped if the model is destroyed first.
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the build, so that a change raised while it runs can queue another.
            m_rebuildQueued = false;
            performSongIndexRebuild();
        },
        Qt::QueuedConnection);
}

// Decides whether the songs need a new index at all, then either publishes the lookups the library
// already has or starts a job to make them.
void LibraryPaneModel::performSongIndexRebuild()
{
    const QList<Song> songs = m_library ? m_library->songs() : QList<Song>();
    // The index of these very songs is built or on its way (songs shown from the song cache and
    // kept by the import, a pane prepared before it was shown).
    // What depends on the time (recent imports) is shown afresh all the same.
    if (m_hasIndexedSongs && songs.isSharedWith(m_indexedSongs)) {
        // If the build is still on its way there is nothing to announce yet; publishSongIndex will
        // do so when it lands.
        if (m_indexOfIndexedSongsPublished) {
            announceSongIndex();
        }
        return;
    }
    m_indexedSongs = songs;
    m_hasIndexedSongs = true;
    m_indexOfIndexedSongsPublished = false;
    // From here on, results of earlier builds no longer match the sequence and are discarded on
    // arrival.
    const quint64 sequence = ++m_indexBuildSequence;
    cancel(m_indexBuildTask);
    CancelFlag cancelled = newCancelFlag();
    m_indexBuildTask = {cancelled, kNoTimer};
    QPointer<LibraryPaneModel> self(this);
    // A start's songs shown from the song cache come with their records and positions, made as
    // the file was read: they are published at once.
    SongLookups madeWithSongs = m_library ? m_library->takeLookupsMadeWith(songs) : SongLookups();
    // Made lookups are used only when they cover the whole list; otherwise the job below builds
    // both parts.
    if (madeWithSongs.servesAll(songs.size())) {
        publishSongIndex(sequence, std::move(madeWithSongs.index), songs, std::move(madeWithSongs.positions));
        buildChartMatches(sequence, songs, cancelled);
        return;
    }
    m_runner->start([songs, sequence, cancelled, self]() mutable -> BackgroundTaskRunner::Continuation {
        // The lookup by id is made beside the index and comes with it, so the rows never read
        // songs the visible list does not hold yet, and a long library's table costs the main
        // thread nothing here.
        QFuture<QHash<QUuid, qsizetype>> lookup = QtConcurrent::run(&workerThreadPool(), [songs] { return SongLookups::positionsOf(songs); });
        QList<LibrarySongIndex> records = makeLibrarySongIndexes(songs);
        // Waits for the lookup that ran beside the records, so both parts describe the same songs
        // when they are published.
        QHash<QUuid, qsizetype> positions = lookup.result();
        // The flag is read once both parts are done, so a cancelled build finishes its computing
        // but publishes nothing.
        if (cancelled->load()) {
            return {};
        }
        // The snapshot is const and shared, so a refresh that is still searching an older one
        // keeps it alive while a newer one is published.
        auto index = std::make_shared<const LibrarySongIndexSnapshot>(std::move(records));
        return [self, sequence, index = std::move(index), positions = std::move(positions), songs, cancelled]() mutable {
            if (self) {
                self->publishSongIndex(sequence, std::move(index), songs, std::move(positions));
                self->buildChartMatches(sequence, songs, cancelled);
            }
        };
    });
}

// The chart keys come after the index, so that the rows never wait for them.
void LibraryPaneModel::buildChartMatches(quint64 sequence, const QList<Song>& songs, CancelFlag cancelled)
{
    // Checked again here because publishSongIndex returns nothing to say whether it took the
    // index. A superseded build must not start work on its chart keys.
    if (sequence != m_indexBuildSequence) {
        return;
    }
    QPointer<LibraryPaneModel> self(this);
    m_runner->start([songs, sequence, cancelled, self]() -> BackgroundTaskRunner::Continuation {
        ChartMatchIndex chartMatches(songs);
        if (cancelled->load()) {
            return {};
        }
        // The search index and these keys are the last made over a new library, and making them
        // leaves a large library's scratch strewn over the workers' heaps: given back once the
        // work has settled.
        if (songs.size() >= MusicLibraryManager::kLargeLibrarySongs) {
            SettledMemoryReturn::shared().request();
        }
        return [self, sequence, chartMatches = std::move(chartMatches)]() mutable {
            if (self) {
                self->publishChartMatches(sequence, std::move(chartMatches));
            }
        };
    });
}

// Replaces the records, songs and positions together. The positions are places in exactly this
// list, so one stored as 3 means m_publishedSongs.at(3); pairing them with another list would
// return the wrong song or read past its end.
void LibraryPaneModel::publishSongIndex(quint64 sequence, SharedLibrarySongIndex index, QList<Song> songs,
    QHash<QUuid, qsizetype> positions)
{
    if (sequence != m_indexBuildSequence) {
        return;
    }
    m_libraryIndex = std::move(index);
    m_publishedSongs = std::move(songs);
    m_publishedSongPositions = std::move(positions);
    m_indexOfIndexedSongsPublished = true;
    announceSongIndex();
}

// Searches the published songs, which can lag behind the library's own list during a build. The
// pointer leads into m_publishedSongs and holds until the next publication, so callers should not
// store it. An unknown id gives null.
const Song* LibraryPaneModel::findSong(const QUuid& id) const
{
    const auto position = m_publishedSongPositions.constFind(id);
    return position == m_publishedSongPositions.constEnd() ? nullptr : &m_publishedSongs.at(*position);
}

// Returns a copy that outlives the next publication. An unknown id gives a default Song, so
// callers who must tell the two apart should use findSong.
Song LibraryPaneModel::songWithID(const QUuid& id) const
{
    const Song* found = findSong(id);
    return found ? *found : Song{};
}

// Also called when an unchanged index is shown again, since the recent-import cutoff moves with
// the clock even if the songs do not.
void LibraryPaneModel::announceSongIndex()
{
    emit libraryIndexChanged();
    recomputeMusicSourceRows();
    scheduleVisibleRefresh(false);
}

void LibraryPaneModel::publishChartMatches(quint64 sequence, ChartMatchIndex chartMatches)
{
    if (sequence != m_indexBuildSequence) {
        return;
    }
    // Until this point the rows use the keys of the previous build, which is why they are
    // recomputed a second time, after the pass made when the index was published.
    m_chartMatches = std::move(chartMatches);
    recomputeMusicSourceRows();
}

// Maps each folder's folded name to its colour. Folders whose folded name is empty or whose colour
// cannot be read are left out, and if two names fold to the same key the later folder's colour
// wins.
void LibraryPaneModel::rebuildBucketColorLookup()
{
    QHash<QString, QColor> lookup;
    if (m_library) {
        for (const MusicCustomBucket& bucket : m_library->customBuckets()) {
            const QString key = foldedLibraryKey(bucket.name);
            if (key.isEmpty()) {
                continue;
            }
            if (const std::optional<QColor> color = colorFromHex(bucket.colorHex)) {
                lookup.insert(key, *color);
            }
        }
    }
    m_bucketColorLookup = std::move(lookup);
    emit bucketColorLookupChanged();
}

// Captures the filters and sorting as one query, so later changes cannot reach a refresh already
// under way. Those changes schedule a refresh of their own, which replaces this one.
void LibraryPaneModel::scheduleVisibleRefresh(bool debounced)
{
    const std::optional<QDateTime> cutoff =
        m_showRecentImports ? std::optional<QDateTime>(recentImportCutoffDate(m_clock.now())) : std::nullopt;
    const VisibleSongQuery query = VisibleSongQuery::make(
        m_searchText, m_selectedCustomBucket, m_selectedGenre, cutoff, m_selectedSort, m_sortAscending);
    // Raised even when the new refresh has yet to wait, so an older one that finishes during the
    // delay is not applied.
    const quint64 sequence = ++m_visibleRefreshSequence;
    cancel(m_refreshTask);
    CancelFlag cancelled = newCancelFlag();
    m_refreshTask = {cancelled, kNoTimer};
    if (!debounced) {
        startVisibleRefresh(sequence, query, cancelled);
        return;
    }
    // Each further keystroke cancels this timer and sets a new one. Typing three letters in quick
    // succession therefore runs one refresh, kSearchDebounce after the third.
    m_refreshTask.debounce = m_clock.after(
        kSearchDebounce,
        [this, sequence, query, cancelled] {
            // The timer has fired, so its handle is dropped and a later cancel does not reach for
            // a spent one.
            m_refreshTask.debounce = kNoTimer;
            startVisibleRefresh(sequence, query, cancelled);
        },
        this);
}

void LibraryPaneModel::startVisibleRefresh(quint64 sequence, const VisibleSongQuery& query, CancelFlag cancelled)
{
    if (cancelled->load()) {
        return;
    }
    QPointer<LibraryPaneModel> self(this);
    // The index is taken when the job starts, not when it was scheduled, so a delayed search uses
    // the newest one published by then.
    m_runner->start([index = m_libraryIndex, query, sequence, cancelled, self]() -> BackgroundTaskRunner::Continuation {
        // The search is given the flag to ask, so it can stop early; an incomplete list is then
        // discarded by the check that follows.
        QList<QUuid> ids = kestovane::visibleSongIDs(*index, query, [&cancelled] { return cancelled->load(); });
        if (cancelled->load()) {
            return {};
        }
        // The rows' positions by id are worked out here too: at tens of thousands of rows they
        // would hold the main thread for milliseconds.
        QHash<QUuid, int> positions;
        positions.reserve(ids.size());
        for (int i = 0; i < ids.size(); ++i) {
            positions.insert(ids.at(i), i);
        }
        return [self, sequence, ids = std::move(ids), positions = std::move(positions)]() mutable {
            if (self) {
                self->applyVisibleRefresh(sequence, std::move(ids), std::move(positions));
            }
        };
    });
}

void LibraryPaneModel::applyVisibleRefresh(quint64 sequence, QList<QUuid> ids, QHash<QUuid, int> positions)
{
    // Scheduling another refresh raises the counter, so a result that arrives late is dropped and
    // cannot overwrite a newer list.
    if (sequence != m_visibleRefreshSequence) {
        return;
    }
    m_appliedVisibleRefresh = sequence;
    m_visibleSongIDs = std::move(ids);
    // Replaced along with the ids and before the signal, so listeners find positions that match
    // the list: the first id is at 0, the second at 1.
    m_visibleSongIndexLookup = std::move(positions);
    emit visibleSongIDsChanged();
    // The library is told only if the published songs are still the very list it holds, not an
    // older one whose successor is being indexed.
    if (m_library && m_publishedSongs.isSharedWith(m_library->songs())) {
        m_library->songsOnScreen();
    }
    if (m_isKeyboardActive) {
        repairSelection();
    }
}

// Fits the selection to the new visible list. With B and C selected, B as primary and anchor, and
// A and C now visible, C stays selected, A becomes primary and joins the selection, and the anchor
// moves to A. An empty list clears all three.
void LibraryPaneModel::repairSelection()
{
    const auto visible = [this](const QUuid& id) { return m_visibleSongIndexLookup.contains(id); };
    const std::optional<QUuid> first =
        m_visibleSongIDs.isEmpty() ? std::nullopt : std::optional<QUuid>(m_visibleSongIDs.first());
    QSet<QUuid> ids;
    for (const QUuid& id : std::as_const(m_selectedSongIDs)) {
        if (visible(id)) {
            ids.insert(id);
        }
    }
    std::optional<QUuid> primary = m_selectedSongID;
    if (primary && !visible(*primary)) {
        primary = first;
        if (primary) {
            ids.insert(*primary);
        }
    }
    // Reached when there was no primary song or no visible song to replace it. The first visible
    // song alone is then selected, or nothing at all.
    if (!primary) {
        primary = first;
        ids = primary ? QSet<QUuid>{*primary} : QSet<QUuid>();
    }
    std::optional<QUuid> anchor = m_selectionAnchorSongID;
    if (anchor && !visible(*anchor)) {
        anchor = primary;
    }
    setSelection(primary, std::move(ids), anchor);
}

// Choosing the current option again reverses the direction, while a different option starts out
// ascending. The setters schedule refreshes of their own, but the one scheduled last cancels
// those, so a single result with both changes is applied.
void LibraryPaneModel::selectSortOption(LibrarySortOption option)
{
    if (option == m_selectedSort) {
        setSortAscending(!m_sortAscending);
    } else {
        setSelectedSort(option);
        setSortAscending(true);
    }
    scheduleVisibleRefresh(false);
}

void LibraryPaneModel::setSearchText(const QString& text)
{
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    emit filtersChanged();
    // Typing is the one filter change that is debounced, as it comes a letter at a time. In
    // another tab or mode the text is stored and announced, but no refresh starts here.
    if (m_activeTab == LibraryTab::music && m_musicMode == MusicLibraryMode::library) {
        scheduleVisibleRefresh(true);
    }
}

void LibraryPaneModel::setSelectedGenre(GenreCategory genre)
{
    if (genre == m_selectedGenre) {
        return;
    }
    m_selectedGenre = genre;
    emit filtersChanged();
    scheduleVisibleRefresh(false);
}

void LibraryPaneModel::setSelectedCustomBucket(const std::optional<QString>& name)
{
    if (name == m_selectedCustomBucket) {
        return;
    }
    m_selectedCustomBucket = name;
    emit filtersChanged();
    scheduleVisibleRefresh(false);
}

bool LibraryPaneModel::showsRecentImportsSwitch() const
{
    // The switch stays available while it is on, even after the last recent import has aged past
    // the cutoff; otherwise the filter could no longer be turned off.
    if (m_showRecentImports) {
        return true;
    }
    if (!m_library) {
        return false;
    }
    const QDateTime cutoff = recentImportCutoffDate(m_clock.now());
    for (const Song& song : m_library->songs()) {
        // An import exactly at the cutoff still counts, and a song without an import date does
        // not. The scan ends at the first match, so it is longest when there are no recent
        // imports.
        if (song.importedAt && *song.importedAt >= cutoff) {
            return true;
        }
    }
    return false;
}

void LibraryPaneModel::setShowRecentImports(bool on)
{
    if (on == m_showRecentImports) {
        return;
    }
    m_showRecentImports = on;
    emit filtersChanged();
    scheduleVisibleRefresh(false);
}

void LibraryPaneModel::setSelectedSort(LibrarySortOption option)
{
    if (option == m_selectedSort) {
        return;
    }
    m_selectedSort = option;
    emit filtersChanged();
    scheduleVisibleRefresh(false);
}

void LibraryPaneModel::setSortAscending(bool ascending)
{
    if (ascending == m_sortAscending) {
        return;
    }
    m_sortAscending = ascending;
    emit filtersChanged();
    scheduleVisibleRefresh(false);
}

void LibraryPaneModel::setActiveTab(LibraryTab tab)
{
    if (tab == m_activeTab) {
        return;
    }
    m_activeTab = tab;
    emit activeTabChanged();
}

void LibraryPaneModel::setMusicMode(MusicLibraryMode mode)
{
    if (mode == m_musicMode) {
        return;
    }
    m_musicMode = mode;
    emit musicModeChanged();
    // The chart source is looked at on entering charts mode, not on leaving it.
    if (mode == MusicLibraryMode::charts) {
        refreshMusicSourceIfNeeded();
    }
}

// Turning this on does not touch the selection by itself. It lets the next applied refresh repair
// it.
void LibraryPaneModel::setKeyboardActive(bool active)
{
    if (active == m_isKeyboardActive) {
        return;
    }
    m_isKeyboardActive = active;
    emit keyboardActiveChanged();
}

void LibraryPaneModel::setSelection(std::optional<QUuid> primary, QSet<QUuid> ids, std::optional<QUuid> anchor)
{
    // Nothing is emitted when all three parts are the same, so a repair that changes nothing stays
    // silent.
    if (primary == m_selectedSongID && ids == m_selectedSongIDs && anchor == m_selectionAnchorSongID) {
        return;
    }
    // Has to be worked out before the assignments below overwrite the old primary song.
    const bool primaryChanged = primary != m_selectedSongID;
    m_selectedSongID = std::move(primary);
    m_selectedSongIDs = std::move(ids);
    m_selectionAnchorSongID = std::move(anchor);
    // Sent once all three parts are in place, so listeners do not see a new primary song beside an
    // old set or anchor.
    emit selectionChanged();
    // In preview mode every move of the cursor auditions the song it lands on; clearing the
    // selection leaves the current preview sounding.
    if (primaryChanged && m_isPreviewMode && m_selectedSongID) {
        // A song not among the published ones cannot be found and is not auditioned. Extending the
        // selection around the same primary song does not restart its preview either.
        if (const Song* found = findSong(*m_selectedSongID)) {
            previewSong(*found);
        }
    }
}

} // namespace kestovane
