#pragma once

#include "library/CachedSongs.h"
#include "library/DroppedDuplicates.h"
#include "library/SharedTexts.h"
#include "library/Song.h"
#include "library/SongCache.h"
#include "platform/audio/AudioFileEnumeration.h"
#include "platform/audio/AudioFileTags.h"

#include <QByteArray>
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

class MusicLibraryManager;
struct ImportRun;

// How songs come into the library: the full import of the music folders and the scan for new
// songs (the walks, the reads three at a time, the duplicate check), the songs published from the
// saved song cache, and the reads of single files (one file stored, songs refreshed).
//
// A part of the music library manager. Main thread only; walks and reads run on workers and
// answer on the main thread.
class LibraryImport {
public:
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

    explicit LibraryImport(MusicLibraryManager& manager);
    ~LibraryImport();
    LibraryImport(const LibraryImport&) = delete;
    LibraryImport& operator=(const LibraryImport&) = delete;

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
    // Ends the running import or scan: what it still delivers is dropped.
    void endRunningScan();
    // Stops the readers of the running import or scan after the files at hand (destruction).
    void cancelRunningReads();
    // The library was cleared: the next import compares with nothing.
    void forgetLastImport() { m_lastImport = {}; }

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

    void setFileRead(FileRead read);
    void setFolderWalk(FolderWalk walk);

private:
    friend struct ImportRun;
    friend class CachedSongsOfFile;

    struct SlicedPublication;
    void publishNextSlice(const std::shared_ptr<SlicedPublication>& publication);
    // Where the picture of a read goes: written here (on the main thread), or already written
    // by the reader (`artworkWritten` tells whether that worked).
    struct ArtworkOfRead {
        bool writeHere = true;
        bool artworkWritten = false;
    };
    LoadedSongMetadata storeRead(const QString& path, const AudioFileTags& tags, ArtworkOfRead artworkOfRead);
    // A song built from its entry, with the artwork given. Any thread.
    static Song songFromRecord(const QUrl& url, const SongCache& record, const QUuid& id, std::optional<QByteArray> albumArt);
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
    // The songs of the cached records under the folders, in path order, made on a worker from a
    // snapshot of the cache: what a start shows before its walk has found anything. Any thread.
    using CachedSongs = kestovane::CachedSongs;
    // `fileOrder`: the cache's paths as its file holds them; taken as they are when they are in
    // path order, which spares the sort. `madeWithTheFile`: the songs made as that file was
    // decoded (CachedSongsOfFile), taken as they are when the file's order is taken and every
    // record lies under the folders.
    static CachedSongs cachedSongsUnder(const QHash<QString, SongCache>& cache, const QList<QUrl>& folders,
        const QStringList& fileOrder = {}, CachedSongs madeWithTheFile = {});
    // Whether the songs made with the cache's file are the cache's, all under the folders: what
    // looking the records up in the file's order would make. Cheap enough for the main thread.
    static bool songsMadeWithTheFileHold(const QHash<QString, SongCache>& cache, const QList<QUrl>& folders,
        const QStringList& fileOrder, const CachedSongs& made);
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

    MusicLibraryManager& m_manager;
    FileRead m_fileRead;
    // The import reads in batches on m_readPool unless a test put in a reader of its own.
    bool m_fileReadIsDefault = true;
    std::unique_ptr<QThreadPool> m_readPool;
    FolderWalk m_folderWalk;
    // The texts of the files read by the running scan; emptied when it ends.
    SharedTexts m_sharedTexts;
    LastImport m_lastImport;
    // Rises with every scan and with a clear; a result of an older one is dropped.
    quint64 m_scanGeneration = 0;
    // Rises with every clear: a file read begun before it stores nothing.
    quint64 m_clearCount = 0;
    // The running scan, so that a clear can tell its caller it ended.
    std::weak_ptr<ImportRun> m_runningScan;
};

} // namespace kestovane
