/*
 * Reads audio file tags and turns them into cache entries and library rows. By default the reading
 * runs on a pool thread and the result comes back on the main thread, where the cache and the song
 * list are changed. A single load ends in storeRead, which builds the entry; a refresh chains such
 * loads one song at a time and rebuilds each row from its entry. Both remember m_clearCount at the
 * start and compare it later, so a library cleared during a read is not filled again with old
 * entries.
 */
#include "library/MusicLibraryManager.h"

#include "library/SongDurationText.h"
#include "platform/audio/AudioFileEnumeration.h"
#include "platform/audio/AudioFileTags.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/SerialQueue.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace kestovane {

namespace {

// Runs `work` on a worker thread and hands its value to `done` on the main thread.
template <typename Value>
void onWorker(std::function<Value()> work, std::function<void(Value)> done)
{
    // Both lambdas are mutable because captures of a const lambda cannot be moved from; without it
    // the value and the callback would be copied at each hop.
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
        Value value = work();
        runOnMainThread([done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); });
    });
}

QString fileNameStem(const QString& path)
{
    // Only the last suffix is dropped: "live.2019.flac" gives "live.2019".
    return QFileInfo(path).completeBaseName();
}

// The operator's own fields of an entry, which a new read of the file keeps.
void keepOperatorFields(SongCache& record, const SongCache& previous)
{
    // Title, artist, album, genre, duration and artwork path are left out on purpose: they come
    // from the new read, even when it finds less than the old entry held.
    record.silenceTrimStart = previous.silenceTrimStart;
    record.silenceTrimEnd = previous.silenceTrimEnd;
    record.seguePointSeconds = previous.seguePointSeconds;
    record.titleOverride = previous.titleOverride;
    record.artistOverride = previous.artistOverride;
    record.albumNameOverride = previous.albumNameOverride;
    record.genreOverride = previous.genreOverride;
    record.defaultTrimStartSeconds = previous.defaultTrimStartSeconds;
    record.defaultTrimEndSeconds = previous.defaultTrimEndSeconds;
    record.introPointSeconds = previous.introPointSeconds;
    record.customBucket = previous.customBucket;
    record.importedAt = previous.importedAt;
}

} // namespace

void MusicLibraryManager::setFileRead(FileRead read)
{
    // Taken before the default is filled in below, after which an empty function could no longer
    // be told from a given one.
    m_fileReadIsDefault = !read;
    if (!read) {
        read = [](const QString& path, std::function<void(AudioFileTags)> done) {
            onWorker<AudioFileTags>([path] { return readAudioFileTags(path); }, std::move(done));
        };
    }
    m_fileRead = std::move(read);
}

void MusicLibraryManager::setFolderWalk(FolderWalk walk)
{
    // An empty walk restores the default, so m_folderWalk can be called without a check.
    if (!walk) {
        walk = [](const QString& folder, std::function<void(AudioFileWalk)> done) {
            onWorker<AudioFileWalk>([folder] { return enumerateAudioFilePaths(folder); }, std::move(done));
        };
    }
    m_folderWalk = std::move(walk);
}

void MusicLibraryManager::loadSongMetadata(const QUrl& url, std::function<void(LoadedSongMetadata)> done)
{
    // The cache key is the URL's path, while the file is opened by its local name. The two can
    // differ: on Windows "/C:/Music/a.mp3" is the key for "C:/Music/a.mp3".
    const QString path = url.path();
    QPointer<MusicLibraryManager> self(this);
    m_fileRead(url.toLocalFile(), [self, path, clearCount = m_clearCount, done = std::move(done)](AudioFileTags tags) {
        // With the manager gone, `done` is dropped uncalled, so callers may capture the manager
        // itself in it but cannot count on being called.
        if (!self) {
            return;
        }
        if (self->m_clearCount != clearCount) {
            // The library was cleared while the file was read: its entry would come back.
            done({path, std::nullopt});
            return;
        }
        done(self->storeRead(path, tags, {.writeHere = true, .artworkWritten = false}));
    });
}

MusicLibraryManager::LoadedSongMetadata MusicLibraryManager::storeRead(const QString& path, const AudioFileTags& tags,
    ArtworkOfRead artworkOfRead)
{
    SongCache record;
    if (tags.opened) {
        // Tags are kept as read: an empty title stays empty, only a missing one is replaced.
        record.title = SharedTexts::compactCopy(tags.title.value_or(fileNameStem(path)));
        record.artist = m_sharedTexts.shared(tags.artist.value_or(QStringLiteral("Unknown")));
        record.albumName = m_sharedTexts.shared(tags.albumName);
        record.genre = m_sharedTexts.shared(tags.genre);
        if (tags.durationSeconds) {
            record.duration = m_sharedTexts.shared(songDurationText(*tags.durationSeconds));
            record.durationSeconds = tags.durationSeconds;
        }
    } else {
        // A file that could not be opened still gets an entry, with no duration, album or genre;
        // values from an earlier successful read are not carried over.
        record.title = fileNameStem(path);
        record.artist = QStringLiteral("Unknown");
    }
    // The entry as it stands now, after the read: an edit made meanwhile survives.
    const auto previous = m_metadataCache.constFind(path);
    if (previous != m_metadataCache.constEnd()) {
        keepOperatorFields(record, previous.value());
    }
    // Still absent only for a first read or a previous entry without a date, so reading a file
    // again does not move its import date.
    if (!record.importedAt) {
        record.importedAt = m_clock.now();
    }
    std::optional<QByteArray> artwork = tags.opened ? tags.artwork : std::nullopt;
    if (artwork) {
        // The entry names the file only once it is on disk, so the missing-artwork check still
        // lists a song whose artwork could not be written.
        const QString artworkPath = artworkFileURL(path).toLocalFile();
        // With writeHere the bytes are written now and the outcome decides; otherwise the caller's
        // artworkWritten flag is taken as the outcome.
        if (artworkOfRead.writeHere ? bool(writeFileAtomically(artworkPath, *artwork)) : artworkOfRead.artworkWritten) {
            record.artworkPath = SharedTexts::compactCopy(artworkPath);
        }
    }
    setMetadataCacheEntry(path, std::move(record));
    // The artwork bytes are returned even when writing them failed, so the caller can still show
    // them.
    return {path, std::move(artwork)};
}

// Builds a row from an entry with the overrides applied. Artwork bytes come only from the memory
// cache, and the lookup is skipped when that cache is empty; the row otherwise carries just the
// artwork path.
Song MusicLibraryManager::songFromEntry(const QUrl& url, const QString& path, const SongCache& record, const QUuid& id)
{
    // Designated initialisers: the id is given, so no random one is drawn first.
    return Song{
        .id = id,
        .url = url,
        .title = record.effectiveTitle(),
        .artist = record.effectiveArtist(),
        .albumName = record.effectiveAlbumName(),
        .genre = record.effectiveGenre(),
        .duration = record.duration,
        .durationSeconds = record.durationSeconds,
        .silenceTrimStart = record.silenceTrimStart,
        .silenceTrimEnd = record.silenceTrimEnd,
        .seguePointSeconds = record.seguePointSeconds,
        .defaultTrimStartSeconds = record.defaultTrimStartSeconds,
        .defaultTrimEndSeconds = record.defaultTrimEndSeconds,
        .introPointSeconds = record.introPointSeconds,
        .albumArt = m_artworkMemoryCache.isEmpty() ? std::nullopt : cachedArtwork(path),
        .albumArtPath = record.artworkPath,
        .customBucket = record.customBucket,
        .importedAt = record.importedAt,
        .isMetadataLoaded = true,
    };
}

// State of one refresh, shared by the callbacks of its successive reads and kept alive by them.
// `next` indexes the song to read next and `refreshed` counts the rows replaced so far.
struct MusicLibraryManager::RefreshRun {
    QList<Song> songs; // the songs to read, in library order
    qsizetype next = 0;
    qint64 refreshed = 0;
    quint64 clearCount = 0;
    std::function<void(qint64)> done;
};

void MusicLibraryManager::refreshMetadata(const QSet<QUuid>& ids, std::function<void(qint64)> done)
{
    auto run = std::make_shared<RefreshRun>();
    run->done = std::move(done);
    run->clearCount = m_clearCount;
    for (const Song& song : std::as_const(m_songs)) {
        // Songs whose file is missing are left out, so their entries are not overwritten by a
        // failed read.
        if (ids.contains(song.id) && QFileInfo(song.url.toLocalFile()).isFile()) {
            run->songs.append(song);
        }
    }
    // Nothing to read: `done` is called before this function returns, and neither the loading
    // marks nor the content version change.
    if (run->songs.isEmpty()) {
        run->done(0);
        return;
    }
    // Added to the ids already loading, so marks set by other work stay.
    QSet<QUuid> loading = m_loadingIDs;
    for (const Song& song : std::as_const(run->songs)) {
        loading.insert(song.id);
    }
    setLoadingIDs(std::move(loading));
    refreshNext(std::move(run));
}

// Handles one song, then is called again from that song's callback, so reads never overlap within
// a run. For three songs it is entered four times; the fourth finds next == 3 == size, clears the
// loading marks, saves the cache once and reports the count.
void MusicLibraryManager::refreshNext(std::shared_ptr<RefreshRun> run)
{
    if (run->clearCount != m_clearCount) {
        // Cleared meanwhile: nothing of the old library is saved back.
        run->done(run->refreshed);
        return;
    }
    if (run->next == run->songs.size()) {
        QSet<QUuid> loading = m_loadingIDs;
        for (const Song& song : std::as_const(run->songs)) {
            loading.remove(song.id);
        }
        setLoadingIDs(std::move(loading));
        scheduleMetadataCacheSave();
        incrementContentVersion();
        run->done(run->refreshed);
        return;
    }
    // The index moves on before the read starts, so a song whose read fails is passed over and not
    // tried again.
    const Song song = run->songs.at(run->next++);
    loadSongMetadata(song.url, [this, run, id = song.id, url = song.url](LoadedSongMetadata loaded) {
        const QString& path = loaded.path;
        if (loaded.artwork) {
            storeArtwork(path, *loaded.artwork);
        } else if (!m_metadataCache.value(path).artworkPath) {
            removeCachedArtwork(path);
        }
        // Both are looked up anew because the library may have changed during the read. A song
        // removed meanwhile has no row and is not counted.
        const auto entry = m_metadataCache.constFind(path);
        const auto row = std::find_if(m_songs.cbegin(), m_songs.cend(), [&id](const Song& song) { return song.id == id; });
        if (entry != m_metadataCache.constEnd() && row != m_songs.cend()) {
            QList<Song> songs = m_songs;
            Song& song = songs[row - m_songs.cbegin()];
            // The row's own import date, or its lack of one, outlives the rebuild, even where
            // storeRead has just given the entry a date.
            const QDateTime importedAt = song.importedAt.value_or(QDateTime());
            const bool hadImportDate = song.importedAt.has_value();
            song = songFromEntry(url, path, entry.value(), id);
            song.importedAt = hadImportDate ? std::optional<QDateTime>(importedAt) : std::nullopt;
            setSongs(std::move(songs));
            ++run->refreshed;
        }
        refreshNext(run);
    });
}

} // namespace kestovane
