/*
 * Keeps the visible song list in step with the library, the filters and the sort, with the heavy
 * work on a worker by default. A rebuild replaces the id lookup at once, then builds an index
 * through the executor; publishing that index schedules a visible refresh, which runs its query
 * against the index captured at the request. Both stages carry a cancel flag, which lets a job
 * drop its result, and a sequence number, compared before a result is applied. An applied list may
 * also repair the selection.
 */
#include "library/LibraryBrowserState.h"

#include "library/LibraryIndexSnapshot.h"
#include "library/LibraryText.h"
#include "library/MusicLibraryManager.h"
#include "library/VisibleSongQuery.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/TextFolding.h"

#include <QMetaObject>
#include <QThreadPool>

namespace kestovane {

class LibraryBrowserState::Index : public LibraryIndexSnapshot {
public:
    using LibraryIndexSnapshot::LibraryIndexSnapshot;
};

namespace {

// The job hands back its publishing step instead of running it, so that model state is touched on
// the main thread. An empty function means there is nothing to publish.
void runOnWorker(LibraryBrowserState::Job job)
{
    QThreadPool::globalInstance()->start([job = std::move(job)] {
        std::function<void()> publish = job();
        if (publish) {
            runOnMainThread(std::move(publish));
        }
    });
}

} // namespace

QDateTime recentImportCutoffDate(const QDateTime& now)
{
    const QDateTime cutoff = now.addDays(-7);
    return cutoff.isValid() ? cutoff : now.addSecs(-604800);
}

// Starts with an empty index rather than a null one, so the index can be read and queried before
// the first build ends.
LibraryBrowserState::LibraryBrowserState(MusicLibraryManager* library, QObject* parent)
    : KestovaneObservableModel(parent)
    , m_clock(Clock::shared())
    , m_library(library)
    , m_executor(runOnWorker)
    , m_index(std::make_shared<Index>(QList<LibrarySongIndex>()))
{
    if (library) {
        connect(library, &MusicLibraryManager::contentVersionChanged, this, [this] {
            requestSongIndexRebuild();
            rebuildBucketColorLookup();
        });
        // The signal fires for the start of an import too; the rebuild is wanted once the import
        // is over.
        connect(library, &MusicLibraryManager::isImportingChanged, this, [this] {
            if (m_library && !m_library->isImporting()) {
                requestSongIndexRebuild();
            }
        });
        connect(library, &MusicLibraryManager::customBucketsChanged, this, &LibraryBrowserState::rebuildBucketColorLookup);
    }
}

LibraryBrowserState::~LibraryBrowserState()
{
    cancel(m_indexBuildTask);
    cancel(m_refreshTask);
}

void LibraryBrowserState::setExecutor(Executor executor)
{
    m_executor = executor ? std::move(executor) : Executor(runOnWorker);
}

// The reference points into the current index, so do not hold it across a rebuild: publication
// replaces that index.
const QList<LibrarySongIndex>& LibraryBrowserState::libraryIndex() const
{
    return m_index->records();
}

// --- Tasks ---

void LibraryBrowserState::cancel(Task& task)
{
    // This does not interrupt a job already running; the job reads the flag at its own
    // checkpoints.
    if (task.cancelled) {
        task.cancelled->store(true);
    }
    if (task.delay != kNoTimer) {
        m_clock.cancel(task.delay);
        task.delay = kNoTimer;
    }
}

// --- Index ---

void LibraryBrowserState::requestSongIndexRebuild()
{
    if (m_rebuildRequested) {
        return;
    }
    // Cleared before the rebuild runs, so a request made by a listener during the rebuild queues
    // another one instead of being lost.
    m_rebuildRequested = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildRequested = false;
            rebuildSongIndex();
        },
        Qt::QueuedConnection);
}

void LibraryBrowserState::rebuildSongIndex()
{
    // The list taken here feeds both the lookup and the worker's build, so the two describe the
    // same songs. The lookup changes at once, while the index and visible list follow later and
    // may still name removed songs meanwhile.
    const QList<Song> songs = m_library ? m_library->songs() : QList<Song>();
    QHash<QUuid, Song> lookup;
    lookup.reserve(songs.size());
    for (const Song& song : songs) {
        lookup.insert(song.id, song);
    }
    m_songLookup = std::move(lookup);
    emit songLookupChanged();

    const quint64 sequence = ++m_indexBuildSequence;
    cancel(m_indexBuildTask);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_indexBuildTask = Task{cancelled, kNoTimer};
    QPointer<LibraryBrowserState> self(this);
    m_executor([self, songs, sequence, cancelled]() -> std::function<void()> {
        QList<LibrarySongIndex> records;
        records.reserve(songs.size());
        for (const Song& song : songs) {
            records.append(makeLibrarySongIndex(song));
        }
        // Chart and playlist match keys come with the charts; until then the table stays empty.
        QHash<QString, QUuid> chartMatches;
        // Checked after the costly loop, so a cancelled build publishes nothing.
        if (cancelled->load()) {
            return {};
        }
        auto index = std::make_shared<const Index>(std::move(records));
        return [self, index, chartMatches, sequence] {
            // The flag cannot stop a result already on its way to the main thread; the sequence
            // test catches it. The object itself may also be gone by then.
            if (!self || self->m_indexBuildSequence != sequence) {
                return;
            }
            self->m_index = index;
            self->m_chartMatchSongIDs = chartMatches;
            emit self->libraryIndexChanged();
            self->scheduleVisibleRefresh(false);
        };
    });
}

// --- Filters ---

void LibraryBrowserState::setSearchText(const QString& text)
{
    if (m_searchText == text) {
        return;
    }
    m_searchText = text;
    emit filtersChanged();
    // With typing refreshes off, the new text is still stored and takes effect at the next refresh
    // from another cause.
    if (m_typingRefreshesList) {
        scheduleVisibleRefresh(true);
    }
}

void LibraryBrowserState::setSelectedGenre(GenreCategory genre)
{
    if (assignIfChanged(m_selectedGenre, genre, &LibraryBrowserState::filtersChanged)) {
        scheduleVisibleRefresh(false);
    }
}

void LibraryBrowserState::setSelectedCustomBucket(const std::optional<QString>& name)
{
    if (assignIfChanged(m_selectedCustomBucket, name, &LibraryBrowserState::filtersChanged)) {
        scheduleVisibleRefresh(false);
    }
}

void LibraryBrowserState::setShowRecentImports(bool show)
{
    if (assignIfChanged(m_showRecentImports, show, &LibraryBrowserState::filtersChanged)) {
        scheduleVisibleRefresh(false);
    }
}

void LibraryBrowserState::setSelectedSort(LibrarySortOption option)
{
    if (assignIfChanged(m_selectedSort, option, &LibraryBrowserState::filtersChanged)) {
        scheduleVisibleRefresh(false);
    }
}

void LibraryBrowserState::setSortAscending(bool ascending)
{
    if (assignIfChanged(m_sortAscending, ascending, &LibraryBrowserState::filtersChanged)) {
        scheduleVisibleRefresh(false);
    }
}

void LibraryBrowserState::selectSortOption(LibrarySortOption option)
{
    if (option == m_selectedSort) {
        setSortAscending(!m_sortAscending);
    } else {
        setSelectedSort(option);
        setSortAscending(true);
    }
    scheduleVisibleRefresh(false);
}

// --- Visible list ---

void LibraryBrowserState::scheduleVisibleRefresh(bool debounced)
{
    // Filters, cutoff and index are captured now, even when the start is delayed. A later filter
    // change or a new index is not picked up by this request, so it has to schedule its own. With
    // a clock at 15 March 10:00, the cutoff is 8 March 10:00.
    const std::optional<QDateTime> cutoff =
        m_showRecentImports ? std::optional<QDateTime>(recentImportCutoffDate(m_clock.now())) : std::nullopt;
    const VisibleSongQuery query = VisibleSongQuery::make(
        m_searchText, m_selectedGenre, m_selectedCustomBucket, cutoff, m_selectedSort, m_sortAscending);
    const std::shared_ptr<const Index> index = m_index;
    const quint64 sequence = ++m_visibleRefreshSequence;
    cancel(m_refreshTask);

    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Stored before the start, since the debounced branch below adds its timer id to this same
    // task.
    m_refreshTask = Task{cancelled, kNoTimer};
    QPointer<LibraryBrowserState> self(this);
    auto start = [self, query, index, sequence, cancelled] {
        // A delayed start may come after the request was cancelled; this spares the query
        // altogether.
        if (!self || cancelled->load()) {
            return;
        }
        self->m_executor([self, query, index, sequence, cancelled]() -> std::function<void()> {
            QList<QUuid> ids = query.visibleIDs(*index);
            if (cancelled->load()) {
                return {};
            }
            return [self, sequence, ids = std::move(ids)] {
                if (self) {
                    self->applyVisibleRefresh(sequence, ids);
                }
            };
        });
    };
    if (debounced) {
        m_refreshTask.delay = m_clock.after(kTypingDelay, start, this);
    } else {
        start();
    }
}

void LibraryBrowserState::applyVisibleRefresh(quint64 sequence, const QList<QUuid>& ids)
{
    if (sequence != m_visibleRefreshSequence) {
        return;
    }
    m_visibleSongIDs = ids;
    // List and position lookup are replaced together before the signal, so listeners find matching
    // positions.
    QHash<QUuid, int> positions;
    positions.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        positions.insert(ids[i], int(i));
    }
    m_visibleSongIndexLookup = std::move(positions);
    emit visibleSongsChanged();
    // Without keyboard use the selection is left alone and may name songs that are no longer
    // visible.
    if (m_isKeyboardActive) {
        repairSelection();
    }
}

// --- Selection ---

void LibraryBrowserState::setSelection(std::optional<QUuid> selected, QSet<QUuid> selectedIDs, std::optional<QUuid> anchor)
{
    // Stores the three parts as given, without checking that they agree or are visible, and
    // signals even when nothing changed.
    m_selectedSongID = std::move(selected);
    m_selectedSongIDs = std::move(selectedIDs);
    m_selectionAnchorSongID = std::move(anchor);
    emit selectionChanged();
}

// Drops hidden ids, then moves a hidden current song to the first visible one. With A, B, C
// visible, current X, set {X, B} and anchor X, the result is current A, set {A, B} and anchor A.
// An empty list clears all three.
void LibraryBrowserState::repairSelection()
{
    const auto visible = [this](const QUuid& id) { return m_visibleSongIndexLookup.contains(id); };
    const std::optional<QUuid> first =
        m_visibleSongIDs.isEmpty() ? std::nullopt : std::optional<QUuid>(m_visibleSongIDs.constFirst());

    QSet<QUuid> selectedIDs;
    for (const QUuid& id : std::as_const(m_selectedSongIDs)) {
        if (visible(id)) {
            selectedIDs.insert(id);
        }
    }
    std::optional<QUuid> selected = m_selectedSongID;
    if (selected && !visible(*selected)) {
        selected = first;
        if (selected) {
            selectedIDs.insert(*selected);
        }
    }
    // With no current song, the set becomes just the first visible song, even if other visible ids
    // were in it.
    if (!selected) {
        selected = first;
        if (selected) {
            selectedIDs = {*selected};
        }
    }
    std::optional<QUuid> anchor = m_selectionAnchorSongID;
    if (anchor && !visible(*anchor)) {
        anchor = selected;
    }
    setSelection(std::move(selected), std::move(selectedIDs), std::move(anchor));
}

// --- Folder colours ---

void LibraryBrowserState::rebuildBucketColorLookup()
{
    QHash<QString, QColor> colors;
    if (m_library) {
        for (const MusicCustomBucket& bucket : m_library->customBuckets()) {
            // The same folding gives an index record its folder key, so a record's key can be
            // looked up here directly. "Live" and "live" share one entry; if the later one has an
            // unreadable colour, the earlier colour stays.
            const QString key = foldedLibraryKey(bucket.name);
            if (key.isEmpty()) {
                continue;
            }
            if (const std::optional<QColor> color = colorFromHex(bucket.colorHex)) {
                colors.insert(key, *color);
            }
        }
    }
    m_bucketColorLookup = std::move(colors);
    emit bucketColorLookupChanged();
}

// --- The pane ---

void LibraryBrowserState::paneAppeared()
{
    // Rebuilds directly instead of queueing a request, so the song lookup is filled before this
    // returns.
    rebuildBucketColorLookup();
    rebuildSongIndex();
}

void LibraryBrowserState::paneDisappeared()
{
    cancel(m_indexBuildTask);
    cancel(m_refreshTask);
}

} // namespace kestovane
