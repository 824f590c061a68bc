#pragma once

#include "library/charts/ChartPageReaders.h"
#include "library/charts/MusicChartKind.h"
#include "library/charts/SpotifyPlaylistRecord.h"
#include "platform/foundation/Cancellation.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace kestovane {

// The library pane's outside sources: the rows of the five charts and of the operator's saved
// public playlists, each with the time it was fetched, kept in cache files in the Kestovane
// folder so they show at once and offline. It never fetches on its own: the pane asks it to
// refresh the source it shows, and unless forced a source is fetched at most once an hour.
//
// A refresh runs as a job with a cancel flag, one per chart kind and one per playlist id; a
// forced refresh cancels the running one (whose rows are then dropped). A fetch that gives no
// rows changes nothing and reports nothing; only adding a playlist reports an error. Every change
// is written at once, atomically; a failed write keeps the old file and prints one line.
//
// The bearer token for the product's web service is passed on to the playlist fetch for the job
// that uses it and is never stored, logged or shown. Main thread only.
class MusicChartStore final : public QObject {
    Q_OBJECT
public:
    using AddOutcome = std::variant<SpotifyPlaylistRecord, SpotifyPlaylistImportError>;
    using AddCompletion = std::function<void(const AddOutcome& outcome)>;

    static constexpr double kFreshSeconds = 3600;
    static inline const QString kPlaylistRecordsFileName = QStringLiteral("spotify-playlists.json");

    // Uses AppPaths::kestovaneFolder() and loads every cache file; no network use.
    explicit MusicChartStore(QObject* parent = nullptr);
    // The same in `cacheDirectory` (tests).
    MusicChartStore(const QString& cacheDirectory, QObject* parent);
    // Cancels the running jobs: nothing is left to publish their rows to.
    ~MusicChartStore() override;

    const QHash<MusicChartKind, ChartRows>& tracksByKind() const { return m_tracksByKind; }
    const QHash<MusicChartKind, QDateTime>& fetchedAtByKind() const { return m_fetchedAtByKind; }
    const QList<SpotifyPlaylistRecord>& spotifyPlaylists() const { return m_spotifyPlaylists; }
    const QHash<QString, ChartRows>& tracksByPlaylistID() const { return m_tracksByPlaylistID; }
    const QHash<QString, QDateTime>& fetchedAtByPlaylistID() const { return m_fetchedAtByPlaylistID; }
    const QString& cacheDirectory() const { return m_cacheDirectory; }

    bool isRefreshing(MusicChartKind kind) const { return m_refreshTasks.contains(kind); }
    bool isRefreshingPlaylist(const QString& id) const { return m_playlistRefreshTasks.contains(id); }

    // "spotify-playlist-" + chartSlug(id) + "-" + the first 8 hex digits of the id's SHA-256 +
    // ".json": ids that differ only in letter case keep files of their own.
    static QString playlistCacheFileName(const QString& id);

    void refreshChartIfStale(MusicChartKind kind);
    void refreshChart(MusicChartKind kind, bool force);
    void refreshPlaylistIfStale(const QString& id, const std::optional<QString>& bearerToken);
    void refreshPlaylist(const QString& id, bool force, const std::optional<QString>& bearerToken);
    // Reads the playlist a pasted link names and saves it as a source (updated in place when it is
    // saved already); the completion gets the saved record or the error to show. A failure
    // changes nothing.
    void addPlaylist(const QString& link, const std::optional<QString>& bearerToken, AddCompletion completion);
    // Forgets the playlist, cancels its job, rewrites the records file and deletes its cache file.
    void removePlaylist(const QString& id);

    // Where pages are parsed (tests put in a runner of their own).
    void setParser(std::shared_ptr<BackgroundTaskRunner> parser) { m_parser = std::move(parser); }

signals:
    void tracksByKindChanged();
    void fetchedAtByKindChanged();
    void spotifyPlaylistsChanged();
    void tracksByPlaylistIDChanged();
    void fetchedAtByPlaylistIDChanged();

private:
    void loadChartCaches();
    void loadPlaylistCaches();
    void fetchChartTracks(MusicChartKind kind, ChartRowsCompletion completion, const ChartFetchContext& context);
    void fetchSpotifyGlobalTop50(ChartRowsCompletion completion, const ChartFetchContext& context);
    void chartFetched(MusicChartKind kind, const CancellationPtr& job, const ChartRows& rows);
    void playlistFetched(const QString& id, const CancellationPtr& job, const std::optional<SpotifyPlaylistFetchResult>& result);
    void publishPlaylist(const SpotifyPlaylistFetchResult& result);
    void upsertPlaylistRecord(const SpotifyPlaylistRecord& record);
    bool isFresh(const std::optional<QDateTime>& fetchedAt) const;
    ChartFetchContext contextFor(const CancellationPtr& job) const;

    void saveChartCache(const MusicChartCache& cache, MusicChartKind kind);
    void savePlaylistRecords();
    void savePlaylistCache(const MusicChartCache& cache, const QString& id);
    void writeCacheFile(const QString& fileName, const std::optional<QByteArray>& bytes);
    QString pathOf(const QString& fileName) const;

    QString m_cacheDirectory;
    QHash<MusicChartKind, ChartRows> m_tracksByKind;
    QHash<MusicChartKind, QDateTime> m_fetchedAtByKind;
    QList<SpotifyPlaylistRecord> m_spotifyPlaylists;
    QHash<QString, ChartRows> m_tracksByPlaylistID;
    QHash<QString, QDateTime> m_fetchedAtByPlaylistID;
    QHash<MusicChartKind, CancellationPtr> m_refreshTasks;
    QHash<QString, CancellationPtr> m_playlistRefreshTasks;
    // Adding a playlist is no refresh job, but the store's end still cancels it.
    QList<CancellationPtr> m_additions;
    std::shared_ptr<BackgroundTaskRunner> m_parser = BackgroundTaskRunner::threadPool();
    // False while the records file could not be read nor moved aside: it is not written over.
    bool m_recordsWritable = true;
};

} // namespace kestovane
