#pragma once

#include "analysis/SilenceScanResult.h"
#include "library/DroppedDuplicates.h"
#include "library/LibraryToolResult.h"
#include "library/MusicCustomBucket.h"
#include "library/SharedTexts.h"
#include "library/Song.h"
#include "library/SongCache.h"
#include "library/TrackLibraryEdits.h"
#include "platform/audio/AudioFileEnumeration.h"
#include "platform/audio/AudioFileTags.h"
#include "library/MetadataCacheFile.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KestovaneObservableModel.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace kestovane {

class SerialQueue;
struct LibraryImport;

// The one music library of the application: its songs, the song cache ("metadata.json") and the
// custom folders ("customBuckets.json") in the folder "MusicLibraryCache" beside "Kestovane" in
// the application's data folder, the progress of its scans, and a memory cache of 256 artwork
// images.
//
// The two files are written 0.12 s after the last change of a burst, from a snapshot taken when
// the save was scheduled, on the serial queue "Kestovane.MusicLibrary.Cache"; saves still waiting
// are written at quit. Loading keeps every readable record: a bad record is skipped and the file
// that held it moved aside before anything is written over it.
//
// Files are walked and read on worker threads; every field is read and changed on the main thread.
class MusicLibraryManager final : public KestovaneObservableModel {
    Q_OBJECT
public:
    static constexpr double kSaveDelay = 0.12;
    static constexpr int kArtworkMemoryCacheLimit = 256;
    static constexpr int kConcurrentReads = 3;
    static constexpr double kPublicationInterval = 0.12;
    static constexpr qsizetype kPublicationSlice = 2000;

    // Starts one read of a file and calls `done` on the main thread with what it found. The
    // default reads with readAudioFileTags on a worker thread; tests put in their own to count
    // reads or hold them open.
    using FileRead = std::function<void(const QString& path, std::function<void(AudioFileTags)> done)>;
    // Walks one folder and calls `done` on the main thread. The default runs enumerateAudioFiles
    // on a worker thread.
    using FolderWalk = std::function<void(const QString& folder, std::function<void(AudioFileWalk)> done)>;

    // When the saved song cache is read: as the manager is made, or on a worker right after, so
    // that the window shows while a large cache is still being read (the application's manager).
    enum class CacheRead { atOnce, inBackground };

    // On AppPaths::musicLibraryCache().
    explicit MusicLibraryManager(QObject* parent = nullptr);
    // On another folder (tests, benchmarks).
    explicit MusicLibraryManager(const QString& cacheDirectory, QObject* parent = nullptr);
    MusicLibraryManager(const QString& cacheDirectory, CacheRead read, QObject* parent = nullptr);
    ~MusicLibraryManager() override;

    // Whether the saved song cache has been read in. Until then nothing is written over it.
    bool hasReadMetadataCache() const { return m_hasReadMetadataCache; }
    // Runs `done` on the main thread once the cache is in: at once when it is, else as it comes
    // in (not at all when `context` is gone by then).
    void whenMetadataCacheRead(QObject* context, std::function<void()> done);

    // --- Observable state ---
    const QList<Song>& songs() const { return m_songs; }
    qint64 contentVersion() const { return m_contentVersion; }
    bool isScanning() const { return m_isScanning; }
    bool isImporting() const { return m_isImporting; }
    qint64 lastImportNewCount() const { return m_lastImportNewCount; }
    double importProgress() const { return m_importProgress; }
    qint64 importTotal() const { return m_importTotal; }
    qint64 importCurrent() const { return m_importCurrent; }
    const QString& importCurrentTitle() const { return m_importCurrentTitle; }
    const QList<MusicCustomBucket>& customBuckets() const { return m_customBuckets; }
    qint64 lastImportDuplicateCount() const { return m_lastImportDuplicateCount; }
    const QSet<QUuid>& loadingIDs() const { return m_loadingIDs; }
    const QHash<QString, SongCache>& metadataCache() const { return m_metadataCache; }
    // The files imports left out as duplicates; an import reads none of them again while it and
    // the file it repeats stay as they are.
    const DroppedDuplicates& droppedDuplicates() const { return m_droppedDuplicates; }
    const QHash<QString, QByteArray>& artworkMemoryCache() const { return m_artworkMemoryCache; }
    // Least to most recently used, each key once.
    const QStringList& artworkMemoryCacheOrder() const { return m_artworkMemoryCacheOrder; }

    const QString& cacheDir() const { return m_cacheDir; }
    // cacheDir()/"artwork", created on every call (a failure is ignored).
    QString artworkDirectory() const;
    // Where the artwork file of a key (a song's path) lies; it need not exist.
    QUrl artworkFileURL(const QString& key) const;

    // --- Changes (each announces itself) ---
    void setSongs(QList<Song> songs);
    // Stores the record under the path; a non-finite seconds value is made absent.
    void setMetadataCacheEntry(const QString& path, SongCache record);
    void removeMetadataCacheEntry(const QString& path);
    void setCustomBuckets(QList<MusicCustomBucket> buckets);
    void incrementContentVersion();
    // The published progress of the running import; the import sets it, and views are shown
    // with it by hand in tests.
    void setImportProgress(double value);
    void setImportTotal(qint64 value);
    void setImportCurrent(qint64 value);
    void setImportCurrentTitle(const QString& value);

    // --- Saving ---
    void scheduleMetadataCacheSave();
    void scheduleCustomizationSave();
    // Writes both saves that are still waiting and waits for the writes (quit, tests).
    void flushPendingSaves();
    // Forgets both saves that are still waiting and waits for writes already under way, so that
    // nothing is written to the two files after it returns (clearing, reset, wipe).
    void dropPendingSaves();

    // --- Clearing and rebuilding ---
    // Both first end a running import or scan (its late results are dropped, a waiting scan for
    // new songs is told 0) and drop the waiting metadata save, then forget every song and the
    // whole song cache and delete "metadata.json" and the artwork folder. The custom folders stay.
    void clearLibrary();
    // Then imports every saved music folder again.
    void rebuildLibrary();

    // --- Custom folders ---
    // Folder names are trimmed and never blank; two folders never bear names equal ignoring case.
    // Each is true when it changed something.
    // Adds a folder unless the name is blank or taken; the folders stay in name order.
    bool createCustomBucket(const QString& name, const QString& colorHex, const QString& iconSymbol);
    // Changes the folder of `bucket.id`; a rename carries over to its songs. A blank name, or one
    // another folder bears, changes nothing.
    bool updateCustomBucket(const MusicCustomBucket& bucket);
    // Removes the folder; its songs leave it.
    bool deleteCustomBucket(const QUuid& id);
    // Files the song (by id) in the named folder, making the folder when it is new, or takes it
    // out of its folder when the name is absent or blank.
    bool assignCustomBucket(const std::optional<QString>& name, const Song& song);
    // The same for every song of `ids` at once, in one update of the song list. Returns how many
    // songs were filed.
    qint64 assignCustomBucket(const std::optional<QString>& name, const QSet<QUuid>& ids);
    // The folder whose name equals `name` trimmed, ignoring case.
    std::optional<MusicCustomBucket> customBucketNamed(const QString& name) const;

    // --- Artwork memory cache ---
    // A hit marks the key most recently used.
    std::optional<QByteArray> cachedArtwork(const QString& key);
    void removeCachedArtwork(const QString& key);
    void touchArtworkCacheKey(const QString& key);
    // Evicts the least recently used keys beyond 256.
    void trimArtworkMemoryCache();
    void pruneArtworkMemoryCache(const QSet<QString>& keys);
    // Stores, touches and trims.
    void storeArtwork(const QString& key, const QByteArray& bytes);

    // --- Per-song points and track edits ---
    // Each writes the song and its cache entry, then saves and raises the content version. A
    // value that is not a finite number is stored as absent.
    // The audible start and end of each scanned song; the entry's duration only where it had
    // none. A song without an entry changes in memory only. Nothing for an empty map.
    void applySilenceTrims(const QHash<QUuid, SilenceScanResult>& results);
    // Stores (or, without seconds, clears) the segue point of the song of this file; nothing
    // when the file has no entry. True when the entry was written.
    bool setSeguePoint(std::optional<double> seconds, const Song& song);
    // Songs without an entry are skipped; nothing is saved when no song changed. Gives the ids
    // of the songs it wrote, so a caller counts only points that were stored.
    QSet<QUuid> applySeguePoints(const QHash<QUuid, double>& points);
    // The track editor's Save: tags become overrides where they differ from the stored tags;
    // the trims keep at least 0.15 s of the file and the intro point lies after the start trim.
    // The clamps work against the stored duration, else against `analysedDurationSeconds` (what
    // the editor measured), else against 0. Creates the song's entry when it has none.
    void applyTrackEdits(const TrackLibraryEdits& edits, const QUuid& songID,
        std::optional<double> analysedDurationSeconds = std::nullopt);

    // --- Health checks and their repairs ---
    // The five checks over `songs`, one result per kind in kind order; `missingFiles` names the
    // songs whose files are gone. Pure; any thread.
    static QList<LibraryToolResult> libraryToolResults(const QList<Song>& songs, const QSet<QUuid>& missingFiles);
    // The checks now, on the main thread, testing every file.
    QList<LibraryToolResult> runLibraryTools() const;
    // The same over a snapshot of the songs, the files tested on a worker; `done` gets the one
    // complete run on the main thread.
    void runLibraryTools(std::function<void(QList<LibraryToolResult>)> done) const;
    // Takes the songs out of the library with their entries and cached artwork (the audio files
    // stay). Gives the number of songs removed; nothing is saved when none matched.
    qint64 removeSongsFromLibrary(const QSet<QUuid>& ids);
    // Artist and title from file names of the form "Artist - Title", as overrides where they
    // differ from the tags. Gives the number of songs whose file name held both.
    qint64 inferMetadataFromFilenames(const QSet<QUuid>& ids);

    // --- Reading files ---
    struct LoadedSongMetadata {
        QString path;
        std::optional<QByteArray> artwork;
    };
    // Reads one file on a worker and, on the main thread, stores its entry (keeping the
    // operator's fields of the entry as it stands then) and writes its artwork file; `done` gets
    // the key and the artwork bytes. Never fails: a file that cannot be read gets the fallback
    // entry named after the file.
    void loadSongMetadata(const QUrl& url, std::function<void(LoadedSongMetadata)> done);
    // Reads the songs again whose files exist, one after the other; `done` gets the number of
    // songs refreshed.
    void refreshMetadata(const QSet<QUuid>& ids, std::function<void(qint64)> done);

    // --- Scans ---
    // The full import of the music folders. Refused while a scan runs.
    void scanMusicFolders(const QList<QUrl>& folders);
    // Reads only files that are neither songs nor cached, appends their songs and orders the list
    // by artist; `completion` gets the number of songs added, once, on the main thread.
    void scanForNewSongs(const QList<QUrl>& folders, std::function<void(qint64)> completion);
    // The import's song assembly over the cached records under the folders, in path order,
    // reading no file and walking no folder.
    void publishCachedSongs(const QList<QUrl>& folders);
    // The same without holding the main thread: the paths are picked on a worker and the songs
    // made kPublicationSlice at a time, one slice per clock turn. `done` runs on the main thread
    // once they are published, or once an import or clear that began meanwhile has taken over.
    void publishCachedSongsInSlices(const QList<QUrl>& folders, std::function<void()> done);
    struct DedupeResult {
        QList<QUrl> kept;
        qint64 dropped = 0;
    };
    // The last step of a full import. Of the files (in path order, as the import lists them) with
    // the same stored title, artist and duration, keeps the first; the others lose their entries
    // and artwork. Files without an entry are left out.
    DedupeResult dedupeImportedFiles(const QList<QUrl>& files);

    void setFileRead(FileRead read);
    void setFolderWalk(FolderWalk walk);

signals:
    void songsChanged();
    void contentVersionChanged();
    void isScanningChanged();
    void isImportingChanged();
    void lastImportNewCountChanged();
    void importProgressChanged();
    void importTotalChanged();
    void importCurrentChanged();
    void importCurrentTitleChanged();
    void customBucketsChanged();
    void lastImportDuplicateCountChanged();
    void loadingIDsChanged();
    // Every change of the song cache, of one entry or many.
    void metadataCacheChanged();
    void metadataCacheRead();
    void artworkMemoryCacheChanged();

private:
    friend struct LibraryImport;

    void setIsScanning(bool value);
    void setIsImporting(bool value);
    void setLastImportNewCount(qint64 value);
    void setLastImportDuplicateCount(qint64 value);
    void setLoadingIDs(QSet<QUuid> ids);

    // Ends the running import or scan: what it still delivers is dropped.
    void endRunningScan();
    // Stops the readers of the running import or scan after the files at hand (destruction).
    void cancelRunningReads();
    // Songs, song cache, artwork memory cache and loading ids emptied.
    void forgetSongs();
    void deleteSongCacheFiles();
    // Every song filed under `name` (any letter case), and its entry, moves to `newName` or out.
    void refileSongs(const QString& name, const std::optional<QString>& newName);

    // A large library's import or save leaves tens of megabytes of scratch: given back to the
    // system on the write queue, after the writes already waiting.
    void returnFreedMemoryInBackground();
    void loadMetadataCache();
    void readMetadataCacheInBackground();
    struct SlicedPublication;
    void publishNextSlice(const std::shared_ptr<SlicedPublication>& publication);
    void takeMetadataCache(LoadResult<MetadataCacheFile> loaded, bool keepNewerEntries);
    void loadDroppedDuplicates();
    void loadCustomBuckets();
    // Where the picture of a read goes: written here (on the main thread), or already written
    // by the reader (`artworkWritten` tells whether that worked).
    struct ArtworkOfRead {
        bool writeHere = true;
        bool artworkWritten = false;
    };
    LoadedSongMetadata storeRead(const QString& path, const AudioFileTags& tags, ArtworkOfRead artworkOfRead);
    // A song built from its entry; its artwork comes from the memory cache.
    // `path` is the url's path, the entry's key.
    Song songFromEntry(const QUrl& url, const QString& path, const SongCache& record, const QUuid& id);
    struct RefreshRun;
    void refreshNext(std::shared_ptr<RefreshRun> run);
    // The songs of the files, in their order, that have an entry; a path already in the library
    // keeps its song's id.
    QList<Song> assembleSongs(const QList<QUrl>& files);
    QList<Song> assembleSongs(const QList<QUrl>& files, const QHash<QString, QUuid>& idsByPath);
    QHash<QString, QUuid> songIdsByPath() const;

    // What the duplicate check decides, worked out from the song cache alone, so it can run on a
    // worker over a snapshot. Any thread.
    struct DuplicatePlan {
        struct Dropped {
            QString path;
            QString keptPath;
            // The file as it stood when the check ran (its size and time); nothing when it is gone.
            std::optional<DroppedDuplicates::File> file;
        };
        QList<QUrl> kept;
        QList<Dropped> dropped;
    };
    static DuplicatePlan planDuplicates(const QHash<QString, SongCache>& cache, const QList<QUrl>& files);
    // The dropped files lose their entries, artwork and remembered form here; their artwork files
    // are deleted on a worker when `deleteFilesInBackground`.
    void dropDuplicates(const QList<DuplicatePlan::Dropped>& dropped, bool deleteFilesInBackground);

    // What the walks of an import found, in short: the paths of each folder in walk order,
    // whether each folder could be walked and which of its subfolders could not be listed.
    struct WalkDigest {
        quint64 first = 0;
        quint64 second = 0;
        qint64 files = 0;
        static WalkDigest of(const QList<QStringList>& pathsPerFolder, const QList<bool>& walkedPerFolder,
            const QList<QStringList>& unlistedPerFolder);
        bool operator==(const WalkDigest&) const = default;
    };
    // The last full import: an import whose walks find the same and that finds the song cache,
    // the songs and the dropped duplicates as that one left them has nothing to read or drop.
    struct LastImport {
        bool valid = false;
        WalkDigest digest;
        quint64 cacheRevision = 0;
        quint64 songsRevision = 0;
        qint64 total = 0;
        qint64 duplicates = 0;
        bool stillHolds(const MusicLibraryManager& manager, const WalkDigest& walk) const;
    };

    struct PendingSave {
        TimerId timer = kNoTimer;
        std::function<void()> write;
    };
    void schedule(PendingSave& save, std::function<void()> write);
    void flush(PendingSave& save);
    void drop(PendingSave& save);

    Clock& m_clock;
    QString m_cacheDir;
    std::unique_ptr<SerialQueue> m_cacheWriteQueue;
    FileRead m_fileRead;
    // The import reads in batches on m_readPool unless a test put in a reader of its own.
    bool m_fileReadIsDefault = true;
    std::unique_ptr<QThreadPool> m_readPool;
    FolderWalk m_folderWalk;

    QList<Song> m_songs;
    qint64 m_contentVersion = 0;
    bool m_isScanning = false;
    bool m_isImporting = false;
    qint64 m_lastImportNewCount = 0;
    double m_importProgress = 0;
    qint64 m_importTotal = 0;
    qint64 m_importCurrent = 0;
    QString m_importCurrentTitle;
    QList<MusicCustomBucket> m_customBuckets;
    qint64 m_lastImportDuplicateCount = 0;
    QSet<QUuid> m_loadingIDs;
    QHash<QString, SongCache> m_metadataCache;
    // The texts of the files read by the running scan; emptied when it ends.
    SharedTexts m_sharedTexts;
    // Rises with every change of the song cache, so an import can tell whether it has to save.
    quint64 m_metadataCacheRevision = 0;
    // Rises with every change of the songs.
    quint64 m_songsRevision = 0;
    LastImport m_lastImport;
    DroppedDuplicates m_droppedDuplicates;
    // The list changed since it was last handed to a save.
    bool m_droppedDuplicatesChanged = false;
    // The list the waiting metadata save writes, if any: a later schedule of that save keeps it.
    std::optional<DroppedDuplicates> m_pendingDroppedDuplicates;
    QHash<QString, QByteArray> m_artworkMemoryCache;
    QStringList m_artworkMemoryCacheOrder;

    PendingSave m_pendingCacheSave;
    PendingSave m_pendingCustomizationSave;
    // False while a file that could not be read could not be moved aside either: it is never
    // written over.
    bool m_metadataFileWritable = true;
    bool m_hasReadMetadataCache = false;
    // A save asked for while the cache was still being read; it runs once the cache is in.
    bool m_saveWhenCacheRead = false;
    QFuture<std::shared_ptr<LoadResult<MetadataCacheFile>>> m_cacheRead;
    bool m_customizationFileWritable = true;
    // Rises with every scan and with a clear; a result of an older one is dropped.
    quint64 m_scanGeneration = 0;
    // Rises with every clear: a file read begun before it stores nothing.
    quint64 m_clearCount = 0;
    // The running scan, so that a clear can tell its caller it ended.
    std::weak_ptr<LibraryImport> m_runningScan;
};

} // namespace kestovane
