/*
 * Refreshes follow one path: a job is registered in a table, a fetch gets a completion, and that
 * completion updates the rows in memory, emits signals and then writes the cache file. Job
 * identity decides what a late answer may do: a cancelled job publishes nothing, and a job clears
 * its table entry only while the entry is still its own. Construction loads the charts first, then
 * the playlist records, whose ids lead to the playlists' row files. Whether the record list may be
 * saved depends on how that load went; row files are written without that condition.
 */
#include "library/charts/MusicChartStore.h"

#include "library/LibrarySortOrders.h"
#include "library/charts/ChartSlug.h"
#include "library/charts/PublicPlaylistFetch.h"
#include "library/charts/PublicPlaylistParsing.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <memory>

namespace kestovane {
namespace {

constexpr qsizetype kTop50Rows = 50;
// A playlist of exactly this many rows is what a page shows before the rest loads: never complete.
constexpr qsizetype kFirstPageRows = 100;

// Only a text that is no JSON array fails as a whole. Single records that cannot be decoded are
// counted as skipped, so the others still load.
std::optional<DecodedRecords<SpotifyPlaylistRecord>> parsePlaylistRecords(const QByteArray& bytes)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(bytes);
    if (!tree->ok() || !tree->root().isArray()) {
        return std::nullopt;
    }
    return decodeRecordList(tree->root(), SpotifyPlaylistRecord::decode);
}

// The chart rows, each filled in with the playlist row of the same id where that has a value.
ChartRows mergedTop50(const ChartRows& chartRows, const ChartRows& playlistRows)
{
    QHash<QString, MusicChartTrack> playlistByID;
    for (const MusicChartTrack& row : playlistRows) {
        // When a playlist holds the same id twice, its first row is the one used.
        if (!playlistByID.contains(row.id)) {
            playlistByID.insert(row.id, row);
        }
    }
    ChartRows merged = chartRows;
    for (MusicChartTrack& row : merged) {
        const auto found = playlistByID.constFind(row.id);
        if (found == playlistByID.constEnd()) {
            continue;
        }
        // A playlist value wins and the chart's own value stays where the playlist has none.
        // Fields not named here, and the order of the rows, remain the chart's.
        row.albumName = found->albumName ? found->albumName : row.albumName;
        row.durationMS = found->durationMS ? found->durationMS : row.durationMS;
        row.artworkURL = found->artworkURL ? found->artworkURL : row.artworkURL;
        row.previewURL = found->previewURL ? found->previewURL : row.previewURL;
    }
    // The size test matters: resizing a shorter list would add empty rows up to 50.
    if (merged.size() > kTop50Rows) {
        merged.resize(kTop50Rows);
    }
    return merged;
}

// The two halves of the Top 50, combined once both have arrived.
struct Top50Halves {
    // Counts the fetches still to report. An empty answer counts as well, so one failed half does
    // not hold up the other.
    int pending = 2;
    ChartRows chart;
    ChartRows playlist;
};

} // namespace

MusicChartStore::MusicChartStore(QObject* parent)
    : MusicChartStore(AppPaths::kestovaneFolder(), parent)
{
}

MusicChartStore::MusicChartStore(const QString& cacheDirectory, QObject* parent)
    : QObject(parent)
    , m_cacheDirectory(cacheDirectory)
{
    // Creates missing parent folders too and leaves an existing folder alone, so the first save
    // has a place to write.
    QDir().mkpath(m_cacheDirectory);
    loadChartCaches();
    loadPlaylistCaches();
}

MusicChartStore::~MusicChartStore()
{
    // The tables are emptied before any job is cancelled, so whatever runs during a cancel finds
    // no job here and cannot change a list being walked.
    const auto charts = std::exchange(m_refreshTasks, {});
    const auto playlists = std::exchange(m_playlistRefreshTasks, {});
    const auto additions = std::exchange(m_additions, {});
    for (const CancellationPtr& job : charts) {
        job->cancel();
    }
    for (const CancellationPtr& job : playlists) {
        job->cancel();
    }
    for (const CancellationPtr& job : additions) {
        job->cancel();
    }
}

QString MusicChartStore::playlistCacheFileName(const QString& id)
{
    // The digest is taken from the id itself, not from its slug: "aB" and "Ab" share the slug "ab"
    // and differ only in these digits.
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("spotify-playlist-") + chartSlug(id) + u'-' + QString::fromLatin1(digest.left(8))
        + QStringLiteral(".json");
}

QString MusicChartStore::pathOf(const QString& fileName) const
{
    return QDir(m_cacheDirectory).filePath(fileName);
}

void MusicChartStore::loadChartCaches()
{
    for (MusicChartKind kind : allMusicChartKinds()) {
        const QString path = pathOf(cacheFileName(kind));
        removeStaleTemporaryFiles(path);
        const LoadResult<MusicChartCache> loaded = loadStoredFile(path, MusicChartCache::decoded);
        // A chart whose file gives no cache stays out of both tables, and refreshChartIfStale()
        // then treats it as stale.
        if (loaded.outcome == LoadOutcome::Read) {
            m_tracksByKind.insert(kind, loaded.value.tracks);
            m_fetchedAtByKind.insert(kind, loaded.value.fetchedAt);
        }
    }
}

void MusicChartStore::loadPlaylistCaches()
{
    const QString path = pathOf(kPlaylistRecordsFileName);
    removeStaleTemporaryFiles(path);
    LoadResult<DecodedRecords<SpotifyPlaylistRecord>> loaded = loadStoredFile(path, parsePlaylistRecords);
    // Set before the early return below, because a file that could not be loaded is the very case
    // in which later saves may have to be refused.
    m_recordsWritable = loaded.mayWrite();
    if (loaded.outcome != LoadOutcome::Read) {
        return;
    }
    if (loaded.value.skipped > 0) {
        // The readable records replace the file at the next save; every byte of it is kept first.
        const QString reason = QStringLiteral("%1 saved playlist(s) could not be read (%2)")
                                   .arg(loaded.value.skipped)
                                   .arg(loaded.value.firstError);
        // An empty answer turns saving of the record list off for the rest of this store's life,
        // since the flag is set only while loading.
        m_recordsWritable = !keepCopyAside(path, reason).isEmpty();
    }
    m_spotifyPlaylists = std::move(loaded.value.records);
    // Row files are found through the records alone. A playlist without a readable one stays in
    // the list with no rows, and its next refresh if stale fetches them.
    for (const SpotifyPlaylistRecord& record : std::as_const(m_spotifyPlaylists)) {
        const LoadResult<MusicChartCache> cache = loadStoredFile(pathOf(playlistCacheFileName(record.id)), MusicChartCache::decoded);
        if (cache.outcome == LoadOutcome::Read) {
            m_tracksByPlaylistID.insert(record.id, cache.value.tracks);
            m_fetchedAtByPlaylistID.insert(record.id, cache.value.fetchedAt);
        }
    }
}

// No date means not fresh. The limit is exclusive: 3599 seconds after the fetch still counts as
// fresh, 3600 does not.
bool MusicChartStore::isFresh(const std::optional<QDateTime>& fetchedAt) const
{
    // A date ahead of the clock counts as fresh.
    return fetchedAt && fetchedAt->secsTo(Clock::shared().now()) < kFreshSeconds;
}

ChartFetchContext MusicChartStore::contextFor(const CancellationPtr& job) const
{
    ChartFetchContext context;
    // The fetch gets the same flag that the job tables hold, so cancelling a table entry reaches
    // the running fetch.
    context.cancellation = job;
    context.parser = m_parser;
    return context;
}

void MusicChartStore::refreshChartIfStale(MusicChartKind kind)
{
    const auto date = m_fetchedAtByKind.constFind(kind);
    const bool hasRows = !m_tracksByKind.value(kind).isEmpty();
    // Rows are required as well as a fresh date, so a chart with an empty list is fetched again
    // whatever its date says.
    if (hasRows && isFresh(date == m_fetchedAtByKind.constEnd() ? std::nullopt : std::optional<QDateTime>(*date))) {
        return;
    }
    refreshChart(kind, false);
}

void MusicChartStore::refreshChart(MusicChartKind kind, bool force)
{
    if (const CancellationPtr running = m_refreshTasks.value(kind)) {
        if (!force) {
            return;
        }
        // The old job's completion may still arrive; chartFetched() drops it by its flag. The
        // insert below replaces its table entry.
        running->cancel();
    }
    const CancellationPtr job = Cancellation::make();
    // Registered before the fetch starts, so a completion that came at once would find its own
    // entry to clear.
    m_refreshTasks.insert(kind, job);
    // The completion can outlive the store; the guarded pointer becomes null when the store is
    // destroyed.
    QPointer<MusicChartStore> self(this);
    fetchChartTracks(kind, [self, kind, job](const ChartRows& rows) {
        if (self) {
            self->chartFetched(kind, job, rows);
        }
    }, contextFor(job));
}

void MusicChartStore::fetchChartTracks(MusicChartKind kind, ChartRowsCompletion completion, const ChartFetchContext& context)
{
    constexpr qint64 kLargestRank = 100;
    switch (kind) {
    case MusicChartKind::spotifyGlobalTop50:
        fetchSpotifyGlobalTop50(std::move(completion), context);
        return;
    case MusicChartKind::billboardHot100:
        fetchBillboardHot100(std::move(completion), context);
        return;
    case MusicChartKind::appleMusicGlobal:
    case MusicChartKind::itunesGlobal:
    case MusicChartKind::shazamGlobal:
        // The three aggregator charts share one reader and differ only in the kind and page
        // address passed to it.
        fetchAggregatorChart(kind, aggregatorPageURL(kind), kLargestRank, std::move(completion), context);
        return;
    }
}

void MusicChartStore::fetchSpotifyGlobalTop50(ChartRowsCompletion completion, const ChartFetchContext& context)
{
    auto halves = std::make_shared<Top50Halves>();
    // Both callbacks below hold copies of this function, but the copies share one Top50Halves, so
    // the count runs across them. The completion runs once, on the second arrival, and each fetch
    // must therefore report exactly once.
    auto bothArrived = [halves, completion = std::move(completion)] {
        if (--halves->pending == 0) {
            // The chart half decides: without it the result is empty even if the playlist has
            // rows, while an empty playlist merely leaves the chart rows without its details.
            completion(halves->chart.isEmpty() ? ChartRows{} : mergedTop50(halves->chart, halves->playlist));
        }
    };
    fetchSpotifyDailyChart([halves, bothArrived](const ChartRows& rows) {
        // Stored before counting down, because the countdown may merge the halves at once.
        halves->chart = rows;
        bothArrived();
    }, context);
    fetchSpotifyTop50Playlist([halves, bothArrived](const ChartRows& rows) {
        halves->playlist = rows;
        bothArrived();
    }, context);
}

void MusicChartStore::chartFetched(MusicChartKind kind, const CancellationPtr& job, const ChartRows& rows)
{
    // A cancelled job leaves the table alone: a forced refresh has put its successor there.
    if (job->isCancelled()) {
        return;
    }
    if (!rows.isEmpty()) {
        const QDateTime now = Clock::shared().now();
        // Rows and date are both in place before the first signal, so a listener never sees new
        // rows with the old date.
        m_tracksByKind.insert(kind, rows);
        m_fetchedAtByKind.insert(kind, now);
        emit tracksByKindChanged();
        emit fetchedAtByKindChanged();
        saveChartCache(MusicChartCache{now, rows}, kind);
    }
    // A listener may have forced a new refresh during the signals above, and then the entry
    // belongs to that job. Until this line isRefreshing() still answers true.
    if (m_refreshTasks.value(kind) == job) {
        m_refreshTasks.remove(kind);
    }
}

void MusicChartStore::refreshPlaylistIfStale(const QString& id, const std::optional<QString>& bearerToken)
{
    const ChartRows rows = m_tracksByPlaylistID.value(id);
    const auto record = std::find_if(m_spotifyPlaylists.cbegin(), m_spotifyPlaylists.cend(),
        [&id](const SpotifyPlaylistRecord& r) { return r.id == id; });
    const std::optional<qint64> declared = record != m_spotifyPlaylists.cend() ? record->trackCount : std::nullopt;
    // With 80 tracks declared, 79 rows are incomplete and 80 are complete. With no declared count,
    // or one below 1, a single row is enough.
    bool complete = declared && *declared >= 1 ? rows.size() >= *declared : !rows.isEmpty();
    // This overrides the count above: 100 rows are fetched again even when the record declares
    // exactly 100.
    if (rows.size() == kFirstPageRows) {
        complete = false;
    }
    const auto date = m_fetchedAtByPlaylistID.constFind(id);
    const bool fresh = isFresh(date == m_fetchedAtByPlaylistID.constEnd() ? std::nullopt : std::optional<QDateTime>(*date));
    if (fresh && !rows.isEmpty() && complete) {
        return;
    }
    refreshPlaylist(id, false, bearerToken);
}

void MusicChartStore::refreshPlaylist(const QString& id, bool force, const std::optional<QString>& bearerToken)
{
    const auto record = std::find_if(m_spotifyPlaylists.cbegin(), m_spotifyPlaylists.cend(),
        [&id](const SpotifyPlaylistRecord& r) { return r.id == id; });
    // A refresh needs the page address from the saved record, so an unknown id is ignored; new
    // playlists come in through addPlaylist().
    if (record == m_spotifyPlaylists.cend()) {
        return;
    }
    if (const CancellationPtr running = m_playlistRefreshTasks.value(id)) {
        if (!force) {
            return;
        }
        running->cancel();
    }
    const CancellationPtr job = Cancellation::make();
    m_playlistRefreshTasks.insert(id, job);
    QPointer<MusicChartStore> self(this);
    fetchPublicPlaylist(id, record->url, bearerToken,
        [self, id, job](const std::optional<SpotifyPlaylistFetchResult>& result) {
            if (self) {
                self->playlistFetched(id, job, result);
            }
        }, contextFor(job));
}

void MusicChartStore::playlistFetched(const QString& id, const CancellationPtr& job,
    const std::optional<SpotifyPlaylistFetchResult>& result)
{
    // A missing result, an empty one and a cancelled job all leave rows, date and files as they
    // were.
    if (result && !result->tracks.isEmpty() && !job->isCancelled()) {
        publishPlaylist(*result);
    }
    // A cancelled job's entry may already belong to the job that replaced it.
    if (m_playlistRefreshTasks.value(id) == job) {
        m_playlistRefreshTasks.remove(id);
    }
}

void MusicChartStore::publishPlaylist(const SpotifyPlaylistFetchResult& result)
{
    // The fetched record's id is the key for both tables and the row file, so they agree with the
    // record list.
    const QString& id = result.record.id;
    // This emits spotifyPlaylistsChanged() before the rows are stored, so a listener to that
    // signal may find a new playlist still without rows.
    upsertPlaylistRecord(result.record);
    m_tracksByPlaylistID.insert(id, result.tracks);
    m_fetchedAtByPlaylistID.insert(id, result.fetchedAt);
    emit tracksByPlaylistIDChanged();
    emit fetchedAtByPlaylistIDChanged();
    savePlaylistRecords();
    savePlaylistCache(MusicChartCache{result.fetchedAt, result.tracks}, id);
}

void MusicChartStore::addPlaylist(const QString& link, const std::optional<QString>& bearerToken, AddCompletion completion)
{
    const std::optional<QString> id = spotifyPlaylistID(link);
    const QUrl pageURL = id ? playlistPageURL(*id) : QUrl();
    if (!id || !pageURL.isValid()) {
        // For a bad link the completion runs before addPlaylist() returns; callers must be ready
        // for that.
        completion(SpotifyPlaylistImportError::invalidLink);
        return;
    }
    // This job is not in the refresh table, so isRefreshingPlaylist() does not report it and a
    // refresh of the same id can run beside it.
    const CancellationPtr job = Cancellation::make();
    m_additions.append(job);
    QPointer<MusicChartStore> self(this);
    fetchPublicPlaylist(*id, pageURL, bearerToken,
        [self, job, completion = std::move(completion)](const std::optional<SpotifyPlaylistFetchResult>& result) {
            // After a cancel, or once the store is gone, the completion is not called at all.
            if (!self || job->isCancelled()) {
                return;
            }
            self->m_additions.removeAll(job);
            if (!result || result->tracks.isEmpty()) {
                completion(SpotifyPlaylistImportError::unavailable);
                return;
            }
            // Published before the completion runs, so the caller already finds the playlist in
            // the store.
            self->publishPlaylist(*result);
            completion(result->record);
        }, contextFor(job));
}

void MusicChartStore::upsertPlaylistRecord(const SpotifyPlaylistRecord& record)
{
    auto existing = std::find_if(m_spotifyPlaylists.begin(), m_spotifyPlaylists.end(),
        [&record](const SpotifyPlaylistRecord& r) { return r.id == record.id; });
    if (existing != m_spotifyPlaylists.end()) {
        *existing = record;
    } else {
        m_spotifyPlaylists.append(record);
    }
    // Sorted after an update too, since a fetched title may differ from the saved one. Equal
    // titles keep their order.
    stableSortByLocalizedText(m_spotifyPlaylists, [](const SpotifyPlaylistRecord& r) { return r.title; });
    emit spotifyPlaylistsChanged();
}

void MusicChartStore::removePlaylist(const QString& id)
{
    const qsizetype before = m_spotifyPlaylists.size();
    // Each signal in this method is sent only if its own container changed, so an unknown id emits
    // nothing.
    m_spotifyPlaylists.removeIf([&id](const SpotifyPlaylistRecord& r) { return r.id == id; });
    if (m_spotifyPlaylists.size() != before) {
        emit spotifyPlaylistsChanged();
    }
    if (m_tracksByPlaylistID.remove(id) > 0) {
        emit tracksByPlaylistIDChanged();
    }
    if (m_fetchedAtByPlaylistID.remove(id) > 0) {
        emit fetchedAtByPlaylistIDChanged();
    }
    // The entry is taken out before the cancel, and the cancelled flag keeps playlistFetched()
    // from bringing the playlist back.
    if (const CancellationPtr running = m_playlistRefreshTasks.take(id)) {
        running->cancel();
    }
    savePlaylistRecords();
    // The name is computed from the id, so the file can be deleted after the record is gone.
    QFile::remove(pathOf(playlistCacheFileName(id)));
}

void MusicChartStore::saveChartCache(const MusicChartCache& cache, MusicChartKind kind)
{
    writeCacheFile(cacheFileName(kind), cache.encoded());
}

void MusicChartStore::savePlaylistRecords()
{
    if (!m_recordsWritable) {
        printDiagnosticLine(QStringLiteral("MusicChartStore: %1 could not be read and is left as it is").arg(pathOf(kPlaylistRecordsFileName)));
        return;
    }
    const EncodedRecords encoded = encodeRecordList(m_spotifyPlaylists, SpotifyPlaylistRecord::encode);
    // One record that fails to encode stops the whole write; a shorter list would otherwise
    // replace the file and lose that playlist.
    writeCacheFile(kPlaylistRecordsFileName,
        encoded.failed == 0 ? std::optional<QByteArray>(toCompactJson(encoded.array)) : std::nullopt);
}

void MusicChartStore::savePlaylistCache(const MusicChartCache& cache, const QString& id)
{
    writeCacheFile(playlistCacheFileName(id), cache.encoded());
}

// An empty optional stands for failed encoding. Neither failure is passed to the caller, and the
// data in memory stays as published.
void MusicChartStore::writeCacheFile(const QString& fileName, const std::optional<QByteArray>& bytes)
{
    const QString path = pathOf(fileName);
    if (!bytes) {
        printDiagnosticLine(QStringLiteral("MusicChartStore: %1 was not written: its content could not be encoded").arg(path));
        return;
    }
    if (const FileWriteResult written = writeFileAtomically(path, *bytes); !written) {
        printDiagnosticLine(QStringLiteral("MusicChartStore: Failed to write ") + written.error);
    }
}

} // namespace kestovane
