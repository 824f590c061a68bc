#pragma once

#include "analysis/SilenceScanResult.h"
#include "library/CachedSongs.h"
#include "library/DroppedDuplicates.h"
#include "library/LibraryToolResult.h"
#include "library/MusicCustomBucket.h"
#include "library/Song.h"
#include "library/SongCache.h"
#include "library/TrackLibraryEdits.h"
#include "library/MetadataCacheFile.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KestovaneObservableModel.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestovane {

class CustomFolders;
class LibraryImport;
class LibraryReset;
class LibraryTools;
class SerialQueue;
class SongEdits;
struct ImportRun;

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
//
// The manager holds the songs, the song cache and its files; its parts in library/manager/ do the
// rest: the import and the reads of files (LibraryImport), clearing and rebuilding (LibraryReset),
// the custom folders (CustomFolders), the per-song points and track edits (SongEdits) and the
// health checks with their repairs (LibraryTools). It keeps every call the application makes.
class MusicLibraryManager final : public KestovaneObservableModel {
    Q_OBJECT
public:
    static constexpr double kSaveDelay = 0.12;
    static constexpr int kArtworkMemoryCacheLimit = 256;
    // From this size on, the work over a library's songs (its cache's read and save, an import,
    // the indexes made over the songs) gives its scratch memory back to the system when done.
    static constexpr qsizetype kLargeLibrarySongs = 10000;

    // When the saved song cache is read: as the manager is made; on a worker right after, so that
    // a window shows while a large cache is still being read; or on a worker once
    // `readMetadataCacheNow` asks (the application's: its window's first frame comes first).
    enum class CacheRead { atOnce, inBackground, whenAsked };

    // On AppPaths::musicLibraryCache().
    explicit MusicLibraryManager(QObject* parent = nullptr);
    // On another folder (tests, benchmarks).
    explicit MusicLibraryManager(const QString& cacheDirectory, QObject* parent = nullptr);
    MusicLibraryManager(const QString& cacheDirectory, CacheRead read, QObject* parent = nullptr);
    ~MusicLibraryManager() override;

    // --- Parts (library/manager) ---
    LibraryImport& libraryImport() { return *m_import; }
    LibraryReset& libraryReset() { return *m_reset; }
    CustomFolders& customFolders() { return *m_customFolders; }
    SongEdits& songEdits() { return *m_songEdits; }
    LibraryTools& libraryTools() { return *m_tools; }

    // Whether the saved song cache has been read in. Until then nothing is written over it.
    bool hasReadMetadataCache() const { return m_hasReadMetadataCache; }
    // Runs `done` on the main thread once the cache is in: at once when it is, else as it comes
    // in (not at all when `context` is gone by then).
    void whenMetadataCacheRead(QObject* context, std::function<void()> done);
    // Starts the song cache's read when it waits to be asked; otherwise does nothing.
    void readMetadataCacheNow();

    // --- Observable state ---
    const QList<Song>& songs() const { return m_songs; }
    qint64 contentVersion() const { return m_contentVersion; }
    bool isScanning() const { return m_isScanning; }
    bool isImporting() const { return m_isImporting; }
    // A start's import that showed the songs of the song cache before walking the folders: the
    // songs on screen are the library as last known, and the import checks them against the
    // folders. False again when the import ends.
    bool isCheckingShownSongs() const { return m_isCheckingShownSongs; }
    qint64 lastImportNewCount() const { return m_lastImportNewCount; }
    double importProgress() const { return m_importProgress; }
    qint64 importTotal() const { return m_importTotal; }
    qint64 importCurrent() const { return m_importCurrent; }
    const QString& importCurrentTitle() const { return m_importCurrentTitle; }
    const QList<MusicCustomBucket>& customBuckets() const { return m_customBuckets; }
    qint64 lastImportDuplicateCount() const { return m_lastImportDuplicateCount; }
    const QSet<QUuid>& loadingIDs() const { return m_loadingIDs; }
    const QHash<QString, SongCache>& metadataCache() const { return m_metadataCache; }
    // The song cache's paths in the order its file holds them (path order as written), and the
    // songs made from its records as it was read (CachedSongsOfFile), while the cache is as it was
    // read (empty once it changed), for the first use only: then they are let go. The songs are
    // let go too when the library's songs are set.
    struct CacheFileOrder {
        QStringList paths;
        CachedSongs songs;
    };
    CacheFileOrder takeMetadataCacheFileOrder();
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

    // --- Songs on screen ---
    // Views that show the library's songs register while they live. A start's import checks the
    // songs it showed from the song cache against the folders once such a view has them on screen,
    // so that on a busy machine the walks do not compete with the first rows: at once when no
    // view is registered, and after kShownSongsCheckWaitsAtMost seconds at the latest.
    static constexpr double kShownSongsCheckWaitsAtMost = 2.0;
    void addSongsView(QObject* view);
    // A registered view's rows now hold the library's songs as they are.
    void songsOnScreen();
    // The search records and positions made with `songs` when they are the library's songs as
    // shown from the song cache and came with them; else none. Given once.
    SongLookups takeLookupsMadeWith(const QList<Song>& songs);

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

    // --- Clearing and rebuilding: LibraryReset ---
    // Ends a running import or scan, forgets every song and the song cache and deletes its files;
    // the custom folders stay.
    void clearLibrary();
    // Then imports every saved music folder again.
    void rebuildLibrary();

    // --- Custom folders: CustomFolders (each true when it changed something) ---
    bool createCustomBucket(const QString& name, const QString& colorHex, const QString& iconSymbol);
    bool updateCustomBucket(const MusicCustomBucket& bucket);
    bool deleteCustomBucket(const QUuid& id);
    bool assignCustomBucket(const std::optional<QString>& name, const Song& song);
    // Gives how many songs were filed.
    qint64 assignCustomBucket(const std::optional<QString>& name, const QSet<QUuid>& ids);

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

    // --- Per-song points and track edits: SongEdits ---
    void applySilenceTrims(const QHash<QUuid, SilenceScanResult>& results);
    // True when the entry was written.
    bool setSeguePoint(std::optional<double> seconds, const Song& song);
    // Gives the ids of the songs it wrote.
    QSet<QUuid> applySeguePoints(const QHash<QUuid, double>& points);
    void applyTrackEdits(const TrackLibraryEdits& edits, const QUuid& songID,
        std::optional<double> analysedDurationSeconds = std::nullopt);

    // --- Health checks and their repairs: LibraryTools ---
    // The checks now, on the main thread, testing every file.
    QList<LibraryToolResult> runLibraryTools() const;
    // The same with the files tested on a worker; `done` gets the run on the main thread.
    void runLibraryTools(std::function<void(QList<LibraryToolResult>)> done) const;
    // Gives the number of songs removed.
    qint64 removeSongsFromLibrary(const QSet<QUuid>& ids);
    // Gives the number of songs whose file name held both artist and title.
    qint64 inferMetadataFromFilenames(const QSet<QUuid>& ids);

    // --- Imports and reads of files: LibraryImport ---
    // The full import of the music folders. Refused while a scan runs.
    void scanMusicFolders(const QList<QUrl>& folders);
    // Reads only the files that are new; `completion` gets the number of songs added.
    void scanForNewSongs(const QList<QUrl>& folders, std::function<void(qint64)> completion);
    // Publishes the songs of the cached records under the folders a slice at a time; `done` runs
    // once they are published, or once an import or clear that began meanwhile has taken over.
    void publishCachedSongsInSlices(const QList<QUrl>& folders, std::function<void()> done);
    // Reads the songs again whose files exist; `done` gets the number of songs refreshed.
    void refreshMetadata(const QSet<QUuid>& ids, std::function<void(qint64)> done);

signals:
    void songsChanged();
    void contentVersionChanged();
    void isScanningChanged();
    void isImportingChanged();
    void isCheckingShownSongsChanged();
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
    friend class CustomFolders;
    friend class LibraryImport;
    friend class LibraryReset;
    friend class LibraryTools;
    friend class SongEdits;
    friend struct ImportRun;

    // setSongs, keeping the songs' search records and positions for the first view that builds
    // its index.
    void setSongsWithTheirLookups(QList<Song> songs, SongLookups made);
    void setIsScanning(bool value);
    void setIsImporting(bool value);
    void setIsCheckingShownSongs(bool value);
    // Runs `then` once, when a registered view has the songs on screen (see addSongsView); each
    // caller's `then` runs.
    void whenSongsOnScreen(std::function<void()> then);
    void setLastImportNewCount(qint64 value);
    void setLastImportDuplicateCount(qint64 value);
    void setLoadingIDs(QSet<QUuid> ids);

    // A large library's import or save leaves tens of megabytes of scratch: given back to the
    // system once the work has settled (SettledMemoryReturn). `scratch` (what an import worked
    // with) is let go of first on the write queue, after the writes already waiting.
    void returnFreedMemoryInBackground(std::shared_ptr<void> scratch = {});
    void loadMetadataCache();
    void readMetadataCacheInBackground();
    void takeMetadataCache(LoadResult<MetadataCacheFile> loaded, bool keepNewerEntries);
    void loadDroppedDuplicates();
    void loadCustomBuckets();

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
    // Made in the constructor.
    std::unique_ptr<LibraryImport> m_import;
    std::unique_ptr<LibraryReset> m_reset;
    std::unique_ptr<CustomFolders> m_customFolders;
    std::unique_ptr<SongEdits> m_songEdits;
    std::unique_ptr<LibraryTools> m_tools;

    QList<Song> m_songs;
    qint64 m_contentVersion = 0;
    bool m_isScanning = false;
    bool m_isImporting = false;
    bool m_isCheckingShownSongs = false;
    QList<QPointer<QObject>> m_songsViews;
    std::vector<std::function<void()>> m_whenSongsOnScreen;
    struct LookupsMadeWithSongs {
        QList<Song> songs;
        SongLookups made;
    };
    LookupsMadeWithSongs m_lookupsMadeWithSongs;
    qint64 m_lastImportNewCount = 0;
    double m_importProgress = 0;
    qint64 m_importTotal = 0;
    qint64 m_importCurrent = 0;
    QString m_importCurrentTitle;
    QList<MusicCustomBucket> m_customBuckets;
    qint64 m_lastImportDuplicateCount = 0;
    QSet<QUuid> m_loadingIDs;
    QHash<QString, SongCache> m_metadataCache;
    // Rises with every change of the song cache, so an import can tell whether it has to save.
    quint64 m_metadataCacheRevision = 0;
    QStringList m_metadataCacheFileOrder;
    CachedSongs m_songsOfCacheFile;
    quint64 m_metadataCacheFileOrderRevision = 0;
    // Rises with every change of the songs.
    quint64 m_songsRevision = 0;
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
    bool m_cacheReadStarted = false;
    QFuture<std::shared_ptr<LoadResult<MetadataCacheFile>>> m_cacheRead;
    bool m_customizationFileWritable = true;
};

} // namespace kestovane
