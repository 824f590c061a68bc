/*
 * Turns audio files into cached tag records keyed by file path, and turns those records into the
 * manager's song list. Folder scans are handed to an ImportRun, while single reads, refreshes, the
 * dropping of duplicates and the publishing of cached songs are carried out here. By default, tag
 * reads and folder walks run on worker threads and give their results back on the main thread,
 * where the manager's cache and songs are changed. Work that spans several turns remembers
 * m_clearCount when it begins and gives up its result if the count has moved on, so a cleared
 * library is not filled again by late answers.
 */
#include "library/manager/LibraryImport.h"

#include "library/ArtworkFileName.h"
#include "library/LibrarySortOrders.h"
#include "library/LibraryWorkers.h"
#include "library/MusicLibraryManager.h"
#include "library/SongDuplicateKey.h"
#include "library/SongDurationText.h"
#include "library/manager/CachedSongsOfFile.h"
#include "library/manager/ImportRun.h"
#include "platform/audio/AudioFileEnumeration.h"
#include "platform/audio/AudioFileTags.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/ParallelChunks.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/TextCollation.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

namespace kestovane {

namespace {

// Runs `work` on a worker thread and hands its value to `done` on the main thread.
template <typename Value>
void onWorker(std::function<Value()> work, std::function<void(Value)> done)
{
    LibraryWorkers::start([work = std::move(work), done = std::move(done)]() mutable {
        Value value = work();
        // Both lambdas are mutable because captures are const otherwise, and these moves would
        // quietly become copies of a value that may hold a whole picture.
        runOnMainThread([done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); });
    });
}

QString fileNameStem(const QString& path)
{
    // Only the last suffix is cut: "Intro.live.mp3" gives "Intro.live", not "Intro".
    return QFileInfo(path).completeBaseName();
}

// The operator's own fields of an entry, which a new read of the file keeps.
void keepOperatorFields(SongCache& record, const SongCache& previous)
{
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
    // Not an edit, but kept for the same reason: a file read again stays as old in the library as
    // it was. When the previous entry has no date, this stays empty and storeRead fills it in.
    record.importedAt = previous.importedAt;
}

// The cached records under the folders, in path order: the paths are ordered as they are, and
// turned into URLs only afterwards.
struct CachedRecord {
    QString path;
    // Points into the cache hash the record was found in, so it is valid only while that hash
    // lives and is not changed.
    const SongCache* record = nullptr;
};

QStringList rootsOf(const QList<QUrl>& folders)
{
    QStringList roots;
    for (const QUrl& folder : distinctUrlsInPathOrder(folders)) {
        // The closing slash makes the prefix test stop at a folder boundary: "/music/rock/" does
        // not match "/music/rocket/a.mp3", which "/music/rock" would.
        roots.append(folder.path().endsWith(u'/') ? folder.path() : folder.path() + u'/');
    }
    return roots;
}

bool liesUnder(const QStringList& roots, const QString& path)
{
    // A path under two overlapping roots still counts once, and with no roots nothing lies under
    // them.
    return std::any_of(roots.cbegin(), roots.cend(), [&path](const QString& root) { return path.startsWith(root); });
}

// Each record's path after the one before it or equal to it, in the collation order; checked a
// chunk per thread.
bool inPathOrder(const std::vector<CachedRecord>& records)
{
    constexpr qsizetype kPairsPerChunk = 4096;
    std::atomic<bool> ordered{true};
    // The work is counted in neighbouring pairs, one fewer than the records, so the caller makes
    // sure there are at least two. A chunk's last pair reaches into the next chunk: pair 4095
    // compares records 4095 and 4096, which leaves no gap at the seams.
    forEachChunkInParallel(qsizetype(records.size()) - 1, kPairsPerChunk, [&](qsizetype first, qsizetype end) {
        const QCollator& collator = caseInsensitiveCollator();
        for (qsizetype i = first; i < end && ordered.load(std::memory_order_relaxed); ++i) {
            if (collator.compare(records[std::size_t(i)].path, records[std::size_t(i + 1)].path) > 0) {
                // Relaxed order is enough because the flag guards no other data; the other threads
                // read it merely to stop early.
                ordered.store(false, std::memory_order_relaxed);
            }
        }
    }, &LibraryWorkers::pool());
    return ordered.load();
}

// The records in the file's order, when that covers the cache and is path order.
std::optional<std::vector<CachedRecord>> cachedRecordsInFileOrder(const QHash<QString, SongCache>& cache,
    const QStringList& roots, const QStringList& fileOrder)
{
    // Equal sizes, together with every look-up below succeeding, are what shows that the order
    // covers the cache. The empty default order therefore falls through to sorting unless the
    // cache is empty too.
    if (fileOrder.size() != cache.size()) {
        return std::nullopt;
    }
    // The look-ups are spread over threads: one by one they cost a large library tens of
    // milliseconds.
    constexpr qsizetype kPathsPerChunk = 4096;
    // Rounded up so that a last, shorter chunk gets a slot: 10,000 paths give (10,000 + 4,095) /
    // 4,096 = 3 chunks, the third holding 1,808 paths. Each thread fills its own slot, so no lock
    // is needed.
    std::vector<std::vector<CachedRecord>> chunks(std::size_t((fileOrder.size() + kPathsPerChunk - 1) / kPathsPerChunk));
    std::atomic<bool> complete{true};
    forEachChunkInParallel(fileOrder.size(), kPathsPerChunk, [&](qsizetype first, qsizetype end) {
        std::vector<CachedRecord>& chunk = chunks[std::size_t(first / kPathsPerChunk)];
        chunk.reserve(std::size_t(end - first));
        for (qsizetype i = first; i < end; ++i) {
            const auto entry = cache.constFind(fileOrder.at(i));
            if (entry == cache.constEnd()) {
                // One path without an entry makes the whole order useless. Returning ends this
                // chunk alone; whatever the others collect is thrown away after the join.
                complete.store(false, std::memory_order_relaxed);
                return;
            }
            // Filtered only after the look-up, so a stale path outside the folders also rejects
            // the order.
            if (liesUnder(roots, entry.key())) {
                // The hash's own key is stored, not the path from the list, so the record shares
                // the text the cache already holds.
                chunk.push_back({entry.key(), &entry.value()});
            }
        }
    }, &LibraryWorkers::pool());
    if (!complete.load()) {
        return std::nullopt;
    }
    std::vector<CachedRecord> records;
    records.reserve(std::size_t(fileOrder.size()));
    for (std::vector<CachedRecord>& chunk : chunks) {
        // Joining by slot number restores the file's order, whichever thread finished first.
        std::move(chunk.begin(), chunk.end(), std::back_inserter(records));
    }
    // The order was written earlier and may not match the present collation, so it is checked
    // instead of trusted; checking is one pass, sorting is more.
    if (records.size() > 1 && !inPathOrder(records)) {
        return std::nullopt;
    }
    return records;
}

// Takes the ready-made order when it holds and otherwise gathers and sorts. Both ways give records
// that point into `cache`, which the caller must keep alive and unchanged while using them.
std::vector<CachedRecord> cachedRecordsUnder(const QHash<QString, SongCache>& cache, const QList<QUrl>& folders,
    const QStringList& fileOrder = {})
{
    const QStringList roots = rootsOf(folders);
    if (std::optional<std::vector<CachedRecord>> inFileOrder = cachedRecordsInFileOrder(cache, roots, fileOrder)) {
        return std::move(*inFileOrder);
    }
    std::vector<CachedRecord> records;
    records.reserve(std::size_t(cache.size()));
    for (auto entry = cache.constBegin(); entry != cache.constEnd(); ++entry) {
        if (liesUnder(roots, entry.key())) {
            records.push_back({entry.key(), &entry.value()});
        }
    }
    // Hash iteration has no useful order, so this sort alone decides the order of the result.
    stableSortByLocalizedText(records, [](const CachedRecord& cached) { return cached.path; });
    return records;
}

QList<QUrl> cachedFilesUnder(const QHash<QString, SongCache>& cache, const QList<QUrl>& folders)
{
    // No file order is passed, so the paths of a filled cache are sorted on the calling thread;
    // for a large library that belongs on a worker, as in publishCachedSongsInSlices.
    const std::vector<CachedRecord> records = cachedRecordsUnder(cache, folders);
    QList<QUrl> files;
    files.reserve(qsizetype(records.size()));
    for (const CachedRecord& cached : records) {
        files.append(QUrl::fromLocalFile(cached.path));
    }
    return files;
}

} // namespace

LibraryImport::LibraryImport(MusicLibraryManager& manager)
    : m_manager(manager)
    , m_readPool(std::make_unique<QThreadPool>())
{
    m_readPool->setMaxThreadCount(kConcurrentReads);
    // An empty function selects the default, which reads or walks on a worker thread.
    setFileRead({});
    setFolderWalk({});
}

LibraryImport::~LibraryImport() = default;

// Each hash is the seed of the next, so the digest depends on the order of folders and paths and
// not just on which ones there are. Where the second or third list is shorter than the first,
// value() supplies false or an empty list.
LibraryImport::WalkDigest LibraryImport::WalkDigest::of(const QList<QStringList>& pathsPerFolder,
    const QList<bool>& walkedPerFolder, const QList<QStringList>& unlistedPerFolder)
{
    // Two chains of different seeds: 128 bits, so two different walks never share a digest in
    // practice.
    WalkDigest digest;
    digest.first = 0x9E3779B97F4A7C15ull;
    digest.second = 0xC2B2AE3D27D4EB4Full;
    for (qsizetype i = 0; i < pathsPerFolder.size(); ++i) {
        // The flag sets a folder that could not be walked apart from one that was walked and found
        // empty.
        digest.first = ::qHash(int(walkedPerFolder.value(i)), std::size_t(digest.first));
        for (const QString& path : pathsPerFolder.at(i)) {
            digest.first = qHashBits(path.constData(), std::size_t(path.size()) * sizeof(QChar), std::size_t(digest.first));
            digest.second = qHashBits(path.constData(), std::size_t(path.size()) * sizeof(QChar), std::size_t(digest.second)) ^ (digest.second << 1);
            ++digest.files;
        }
        // Marks the end of a folder's listed paths with a number of its own, -1 for the first
        // folder and -2 for the second, so a file that moves across the border between two folders
        // changes the digest.
        digest.second ^= ::qHash(qint64(-1 - i), std::size_t(digest.second));
        for (const QString& unlisted : unlistedPerFolder.value(i)) {
            // Unlisted paths go into the second chain alone, with a shift of 3 instead of 1 and
            // without being counted in `files`, so a path that turns from listed to unlisted
            // changes the digest.
            digest.second = qHashBits(unlisted.constData(), std::size_t(unlisted.size()) * sizeof(QChar), std::size_t(digest.second)) ^ (digest.second << 3);
        }
    }
    return digest;
}

bool LibraryImport::LastImport::stillHolds(const MusicLibraryManager& manager, const WalkDigest& walk) const
{
    // The comparisons of plain values come first, so the remembered duplicates are gone through
    // one by one only when everything else already matches.
    if (!valid || !(digest == walk) || cacheRevision != manager.m_metadataCacheRevision
        || songsRevision != manager.m_songsRevision || manager.m_droppedDuplicatesChanged) {
        return false;
    }
    const auto& remembered = manager.m_droppedDuplicates.files;
    // With no remembered duplicates this is true, and the last import holds on the strength of the
    // checks above.
    return std::all_of(remembered.cbegin(), remembered.cend(), [](const DroppedDuplicates::File& file) {
        return DroppedDuplicates::isUnchanged(file);
    });
}

void LibraryImport::endRunningScan()
{
    ++m_scanGeneration;
    // Makes reads, refreshes and sliced publications that are still under way recognise that they
    // belong to the old library.
    ++m_clearCount;
    // The member is emptied before finish() is called, so anything finish() sets off finds no
    // running scan here. The pointer is weak: if the run is already gone, only the counters and
    // flags change.
    if (const std::shared_ptr<ImportRun> run = std::exchange(m_runningScan, {}).lock()) {
        run->cancelReads();
        run->finish(0);
    }
    m_manager.setIsImporting(false);
    m_manager.setIsScanning(false);
}

void LibraryImport::cancelRunningReads()
{
    // Only the reads are cancelled. The run stays registered, and the counters and the importing
    // and scanning flags keep their values, unlike in endRunningScan.
    if (const std::shared_ptr<ImportRun> run = m_runningScan.lock()) {
        run->cancelReads();
    }
}

// Lets songs that are built anew keep the ids they have in the present list. If two songs share a
// path, the later one's id wins.
QHash<QString, QUuid> LibraryImport::songIdsByPath() const
{
    QHash<QString, QUuid> ids;
    ids.reserve(m_manager.m_songs.size());
    for (const Song& song : std::as_const(m_manager.m_songs)) {
        ids.insert(song.url.path(), song.id);
    }
    return ids;
}

QList<Song> LibraryImport::assembleSongs(const QList<QUrl>& files)
{
    // The ids are taken from the song list as it stands now, so this has to run before that list
    // is replaced.
    return assembleSongs(files, songIdsByPath());
}

QList<Song> LibraryImport::assembleSongs(const QList<QUrl>& files, const QHash<QString, QUuid>& idsByPath)
{
    QList<Song> songs;
    songs.reserve(files.size());
    for (const QUrl& url : files) {
        const QString path = url.path();
        const auto entry = m_manager.m_metadataCache.constFind(path);
        if (entry == m_manager.m_metadataCache.constEnd()) {
            // A file without a cache entry is left out, so the result can be shorter than `files`;
            // the order of the rest is kept.
            continue;
        }
        const auto known = idsByPath.constFind(path);
        // A URL made from the cache's own key holds that key's copy of the path, so a song costs
        // one copy of its path instead of two.
        const QUrl sharingUrl = QUrl::fromLocalFile(entry.key());
        // The sharing URL is used only if it equals the given one, so a URL that carries more than
        // a local path is passed on as it came. A path not yet in the library gets a new random
        // id.
        songs.append(songFromEntry(sharingUrl == url ? sharingUrl : url, path, entry.value(),
            known != idsByPath.constEnd() ? known.value() : QUuid::createUuid()));
    }
    return songs;
}

// Only decides and leaves the cache as it is; dropDuplicates carries the plan out. The first file
// with a given key is kept, so the order of `files` settles which copy survives. Files without a
// cache entry appear in neither list.
LibraryImport::DuplicatePlan LibraryImport::planDuplicates(const QHash<QString, SongCache>& cache,
    const QList<QUrl>& files)
{
    struct Candidate {
        QUrl url;
        QString path;
        // Points into `cache`, which must not change until the plan is complete.
        const SongCache* entry;
        qint64 milliseconds;
    };
    QList<Candidate> candidates;
    candidates.reserve(files.size());
    // Recordings of different lengths are never the same, so only lengths shared by several
    // files need their texts folded.
    QHash<qint64, int> filesPerLength;
    filesPerLength.reserve(files.size());
    for (const QUrl& url : files) {
        QString path = url.path();
        const auto entry = cache.constFind(path);
        if (entry == cache.constEnd()) {
            continue;
        }
        const qint64 milliseconds = SongDuplicateKey::millisecondsOf(entry->durationSeconds);
        // Files without a length are not counted, as they would otherwise add to the count of
        // whatever number stands for a missing length.
        if (entry->durationSeconds) {
            ++filesPerLength[milliseconds];
        }
        candidates.append({url, std::move(path), &entry.value(), milliseconds});
    }

    DuplicatePlan plan;
    plan.kept.reserve(candidates.size());
    QHash<SongDuplicateKey, QString> seen; // each key with the path of the file kept for it
    for (const Candidate& candidate : std::as_const(candidates)) {
        // Without a length there is no telling two recordings apart: such files are all kept.
        if (!candidate.entry->durationSeconds || filesPerLength.value(candidate.milliseconds) < 2) {
            plan.kept.append(candidate.url);
            continue;
        }
        const SongDuplicateKey key = SongDuplicateKey::ofStoredTags(*candidate.entry);
        const auto first = seen.constFind(key);
        if (first == seen.constEnd()) {
            seen.insert(key, candidate.path);
            plan.kept.append(candidate.url);
            continue;
        }
        // The plan names the file kept in its place as well, so the dropped one can be remembered
        // together with its twin.
        plan.dropped.append({candidate.path, first.value(), DroppedDuplicates::describe(candidate.path, first.value())});
    }
    return plan;
}

// The dropped files' pictures are deleted by name; their paths are worked out where they are
// deleted, so a large import's main thread touches no file here.
void LibraryImport::dropDuplicates(const QList<DuplicatePlan::Dropped>& dropped, bool deleteFilesInBackground)
{
    QStringList artworkKeys;
    artworkKeys.reserve(dropped.size());
    for (const DuplicatePlan::Dropped& file : dropped) {
        m_manager.removeCachedArtwork(file.path);
        m_manager.m_metadataCache.remove(file.path);
        artworkKeys.append(file.path);
        // Only a file with a description is remembered for later imports; without one it leaves
        // the cache all the same.
        if (file.file) {
            m_manager.m_droppedDuplicates.files.insert(file.path, *file.file);
            m_manager.m_droppedDuplicatesChanged = true;
        }
    }
    // The folder is worked out here and captured by value, so the task uses no manager state while
    // it runs on a worker.
    const auto deleteArtworkFiles = [artworkKeys, folder = QDir(m_manager.cacheDir()).filePath(QStringLiteral("artwork"))] {
        for (const QString& key : artworkKeys) {
            QFile::remove(folder + u'/' + artworkFileName(key));
        }
    };
    if (deleteFilesInBackground && !artworkKeys.isEmpty()) {
        LibraryWorkers::start(deleteArtworkFiles);
    } else {
        deleteArtworkFiles();
    }
    if (!dropped.isEmpty()) {
        // Sent once for the whole batch, after all entries are gone, so a listener does not see a
        // half-finished removal.
        emit m_manager.metadataCacheChanged();
    }
}

LibraryImport::DedupeResult LibraryImport::dedupeImportedFiles(const QList<QUrl>& files)
{
    DuplicatePlan plan = planDuplicates(m_manager.m_metadataCache, files);
    // The entries leave the cache before the kept files are returned, and the artwork files are
    // deleted on the calling thread before this returns.
    dropDuplicates(plan.dropped, false);
    // Only `kept` has been moved from, so the size of `dropped` can still be read here.
    return {std::move(plan.kept), plan.dropped.size()};
}

void LibraryImport::scanMusicFolders(const QList<QUrl>& folders)
{
    // One import or scan at a time: a second request is ignored, not queued.
    if (m_manager.m_isImporting || m_manager.m_isScanning) {
        return;
    }
    QList<QUrl> distinct = distinctUrlsInPathOrder(folders);
    if (distinct.isEmpty()) {
        return;
    }
    // Set before the other setters and before start(), so a request made in response to them is
    // turned away by the check above.
    m_manager.setIsImporting(true);
    m_manager.setLastImportNewCount(0);
    m_manager.setLastImportDuplicateCount(0);
    m_manager.setImportProgress(0);
    m_manager.setImportCurrent(0);
    m_manager.setImportTotal(0);
    m_manager.setImportCurrentTitle(QStringLiteral("Scanning folder..."));

    ImportRun::make(*this, ImportRun::Kind::fullImport, std::move(distinct))->start();
}

void LibraryImport::scanForNewSongs(const QList<QUrl>& folders, std::function<void(qint64)> completion)
{
    if (m_manager.m_isImporting || m_manager.m_isScanning) {
        // A refused request still answers, at once and before this function returns, so the caller
        // must be ready for its completion to run inside the call.
        completion(0);
        return;
    }
    QList<QUrl> distinct = distinctUrlsInPathOrder(folders);
    if (distinct.isEmpty()) {
        completion(0);
        return;
    }
    m_manager.setIsScanning(true);
    m_manager.setImportCurrentTitle(QStringLiteral("Scanning for new songs..."));

    auto run = ImportRun::make(*this, ImportRun::Kind::newSongs, std::move(distinct));
    run->completion = std::move(completion);
    // The completion and the known paths must be in place before start(), since the run works with
    // them from then on.
    run->knownPaths.reserve(m_manager.m_songs.size());
    for (const Song& song : std::as_const(m_manager.m_songs)) {
        run->knownPaths.insert(song.url.path());
    }
    run->start();
}

void LibraryImport::publishCachedSongs(const QList<QUrl>& folders)
{
    // The songs are complete before setSongs runs, so their ids still come from the old list.
    // Everything happens on the calling thread; publishCachedSongsInSlices is the way for large
    // caches.
    m_manager.setSongs(assembleSongs(cachedFilesUnder(m_manager.m_metadataCache, folders)));
    m_manager.incrementContentVersion();
}
void LibraryImport::setFileRead(FileRead read)
{
    // Must be noted before `read` is replaced by the default below, after which it is never empty.
    // loadSongMetadata uses the flag to choose the path that also writes the artwork on the
    // worker.
    m_fileReadIsDefault = !read;
    if (!read) {
        read = [](const QString& path, std::function<void(AudioFileTags)> done) {
            onWorker<AudioFileTags>([path] { return readAudioFileTags(path); }, std::move(done));
        };
    }
    m_fileRead = std::move(read);
}

void LibraryImport::setFolderWalk(FolderWalk walk)
{
    if (!walk) {
        walk = [](const QString& folder, std::function<void(AudioFileWalk)> done) {
            onWorker<AudioFileWalk>([folder] { return enumerateAudioFilePaths(folder); }, std::move(done));
        };
    }
    m_folderWalk = std::move(walk);
}

// Reads one file and stores its entry, then calls `done` with the path and any picture. If the
// library was cleared meanwhile, `done` gets the path alone and the cache is left untouched; if
// the manager is gone, `done` is not called at all.
void LibraryImport::loadSongMetadata(const QUrl& url, std::function<void(LoadedSongMetadata)> done)
{
    const QString path = url.path();
    // The import lives as long as the manager.
    QPointer<MusicLibraryManager> manager(&m_manager);
    // The clear count is captured when the read is asked for and compared when it arrives;
    // comparing two later values would miss a clear in between.
    auto store = [this, manager, path, clearCount = m_clearCount, done = std::move(done)](
                     const AudioFileTags& tags, ArtworkOfRead artworkOfRead) {
        if (!manager) {
            return;
        }
        if (m_clearCount != clearCount) {
            // The library was cleared while the file was read: its entry would come back.
            done({path, std::nullopt});
            return;
        }
        done(storeRead(path, tags, artworkOfRead));
    };
    if (!m_fileReadIsDefault) {
        m_fileRead(url.toLocalFile(), [store = std::move(store)](AudioFileTags tags) {
            // A read that was set from outside delivers only tags, so storeRead has to write the
            // artwork file itself.
            store(tags, {.writeHere = true, .artworkWritten = false});
        });
        return;
    }
    // The worker that reads the file also writes its artwork file: an atomic write waits for the
    // disk, which on a busy machine would hold the main thread.
    struct Read {
        AudioFileTags tags;
        bool artworkWritten = false;
    };
    // The artwork path is worked out before the worker starts, so the worker needs nothing from
    // the manager.
    onWorker<Read>(
        [file = url.toLocalFile(), artworkPath = m_manager.artworkFileURL(path).toLocalFile()] {
            Read read{readAudioFileTags(file), false};
            if (read.tags.opened && read.tags.artwork) {
                read.artworkWritten = bool(writeFileAtomically(artworkPath, *read.tags.artwork));
            }
            return read;
        },
        [store = std::move(store)](Read read) { store(read.tags, {.writeHere = false, .artworkWritten = read.artworkWritten}); });
}

// Replaces the file's entry with one built from the tags, carrying over the operator's fields. A
// file that could not be opened still gets an entry, so it can be listed.
LibraryImport::LoadedSongMetadata LibraryImport::storeRead(const QString& path, const AudioFileTags& tags,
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
        // No length is set here, so planDuplicates always keeps such a file, however many others
        // share its fallback texts.
        record.title = fileNameStem(path);
        record.artist = QStringLiteral("Unknown");
    }
    // The entry as it stands now, after the read: an edit made meanwhile survives.
    const auto previous = m_manager.m_metadataCache.constFind(path);
    if (previous != m_manager.m_metadataCache.constEnd()) {
        keepOperatorFields(record, previous.value());
    }
    // Only a first import is stamped; a date carried over from the previous entry stays.
    if (!record.importedAt) {
        record.importedAt = m_manager.m_clock.now();
    }
    std::optional<QByteArray> artwork = tags.opened ? tags.artwork : std::nullopt;
    if (artwork) {
        // The entry names the file only once it is on disk, so the missing-artwork check still
        // lists a song whose artwork could not be written.
        const QString artworkPath = m_manager.artworkFileURL(path).toLocalFile();
        if (artworkOfRead.writeHere ? bool(writeFileAtomically(artworkPath, *artwork)) : artworkOfRead.artworkWritten) {
            record.artworkPath = SharedTexts::compactCopy(artworkPath);
        }
    }
    m_manager.setMetadataCacheEntry(path, std::move(record));
    // The picture is returned even if its file could not be written, so the caller can still show
    // it from memory.
    return {path, std::move(artwork)};
}

Song LibraryImport::songFromEntry(const QUrl& url, const QString& path, const SongCache& record, const QUuid& id)
{
    // With no pictures in memory, which is cheap to test, the look-up is skipped for each song.
    return songFromRecord(url, record, id,
        m_manager.m_artworkMemoryCache.isEmpty() ? std::nullopt : m_manager.cachedArtwork(path));
}

// Tells whether songs made along with the cache file can be used unchanged: there must be one for
// every entry, and every path must lie under the folders. Only counts are compared, so the cache,
// the order and the songs have to come from the same file. Empty songs are refused, and the
// ordinary way then gives the result.
bool LibraryImport::songsMadeWithTheFileHold(const QHash<QString, SongCache>& cache, const QList<QUrl>& folders,
    const QStringList& fileOrder, const CachedSongs& made)
{
    const qsizetype count = fileOrder.size();
    if (made.songs.isEmpty() || made.songs.size() != count || made.files.size() != count || cache.size() != count) {
        return false;
    }
    const QStringList roots = rootsOf(folders);
    return std::all_of(fileOrder.cbegin(), fileOrder.cend(), [&roots](const QString& path) { return liesUnder(roots, path); });
}

// Depends on its arguments alone and draws new ids without asking the present song list, unlike
// assembleSongs, so it suits a load that has no earlier songs to match.
LibraryImport::CachedSongs LibraryImport::cachedSongsUnder(const QHash<QString, SongCache>& cache, const QList<QUrl>& folders,
    const QStringList& fileOrder, CachedSongs madeWithTheFile)
{
    if (songsMadeWithTheFileHold(cache, folders, fileOrder, madeWithTheFile)) {
        return madeWithTheFile;
    }
    // The ids are drawn while the records are looked up: one for every cached song, enough for
    // those under the folders.
    QFuture<std::vector<QUuid>> drawnIds = QtConcurrent::run(&LibraryWorkers::pool(), [count = std::size_t(cache.size())] { return CachedSongsOfFile::randomIds(count); });
    const std::vector<CachedRecord> records = cachedRecordsUnder(cache, folders, fileOrder);
    // Waits for the draw to end. There are never more records than cache entries, so every index
    // used below has an id.
    const std::vector<QUuid> ids = drawnIds.takeResult();
    // The URLs and songs are made a chunk per thread, then joined in order.
    constexpr qsizetype kSongsPerChunk = 4096;
    const auto count = qsizetype(records.size());
    std::vector<CachedSongs> chunks(std::size_t((count + kSongsPerChunk - 1) / kSongsPerChunk));
    forEachChunkInParallel(count, kSongsPerChunk, [&](qsizetype first, qsizetype end) {
        // The slot follows from the chunk's first index: a chunk that starts at 8,192 fills slot
        // 8,192 / 4,096 = 2.
        CachedSongs& chunk = chunks[std::size_t(first / kSongsPerChunk)];
        chunk.files.reserve(end - first);
        chunk.songs.reserve(end - first);
        for (qsizetype i = first; i < end; ++i) {
            const CachedRecord& cached = records[std::size_t(i)];
            chunk.files.append(QUrl::fromLocalFile(cached.path));
            // No picture is loaded; the song carries only the path of its artwork file. The URL
            // just appended is passed on, so list and song share its data.
            chunk.songs.append(songFromRecord(chunk.files.constLast(), *cached.record, ids[std::size_t(i)], std::nullopt));
        }
    }, &LibraryWorkers::pool());
    CachedSongs cached;
    cached.files.reserve(count);
    cached.songs.reserve(count);
    for (CachedSongs& chunk : chunks) {
        cached.files.append(std::move(chunk.files));
        cached.songs.append(std::move(chunk.songs));
    }
    return cached;
}

// Works from its arguments alone, which lets cachedSongsUnder call it on several threads at once.
// The initialisers must follow the order in which Song declares its fields, so a new field has to
// be inserted at its declared place.
Song LibraryImport::songFromRecord(const QUrl& url, const SongCache& record, const QUuid& id, std::optional<QByteArray> albumArt)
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
        .albumArt = std::move(albumArt),
        .albumArtPath = record.artworkPath,
        .customBucket = record.customBucket,
        .importedAt = record.importedAt,
        .isMetadataLoaded = true,
    };
}

// State of one refresh, shared by the chain of refreshNext calls that reads its songs one after
// another.
struct LibraryImport::RefreshRun {
    QList<Song> songs; // the songs to read, in library order
    // Index of the next song to read; equal to the number of songs once all have been read.
    qsizetype next = 0;
    qint64 refreshed = 0;
    quint64 clearCount = 0;
    std::function<void(qint64)> done;
};

void LibraryImport::refreshMetadata(const QSet<QUuid>& ids, std::function<void(qint64)> done)
{
    auto run = std::make_shared<RefreshRun>();
    run->done = std::move(done);
    run->clearCount = m_clearCount;
    for (const Song& song : std::as_const(m_manager.m_songs)) {
        // Ids that are not in the library and songs whose file is missing are passed over, so a
        // lost file keeps the entry it has.
        if (ids.contains(song.id) && QFileInfo(song.url.toLocalFile()).isFile()) {
            run->songs.append(song);
        }
    }
    if (run->songs.isEmpty()) {
        run->done(0);
        return;
    }
    // Added to the ids already loading instead of replacing them, so another refresh under way
    // keeps its marks.
    QSet<QUuid> loading = m_manager.m_loadingIDs;
    for (const Song& song : std::as_const(run->songs)) {
        loading.insert(song.id);
    }
    m_manager.setLoadingIDs(std::move(loading));
    refreshNext(std::move(run));
}

// Reads one song and calls itself again when the answer is in, so at most one read per run is
// under way. Each call first checks for a clear, then for the end, and only then starts another
// read.
void LibraryImport::refreshNext(std::shared_ptr<RefreshRun> run)
{
    if (run->clearCount != m_clearCount) {
        // Cleared meanwhile: nothing of the old library is saved back.
        run->done(run->refreshed);
        return;
    }
    if (run->next == run->songs.size()) {
        QSet<QUuid> loading = m_manager.m_loadingIDs;
        for (const Song& song : std::as_const(run->songs)) {
            loading.remove(song.id);
        }
        m_manager.setLoadingIDs(std::move(loading));
        // The save, like the new content version, comes once at the end and not after every song.
        m_manager.scheduleMetadataCacheSave();
        m_manager.incrementContentVersion();
        run->done(run->refreshed);
        return;
    }
    const Song song = run->songs.at(run->next++);
    loadSongMetadata(song.url, [this, run, id = song.id, url = song.url](LoadedSongMetadata loaded) {
        const QString& path = loaded.path;
        if (loaded.artwork) {
            m_manager.storeArtwork(path, *loaded.artwork);
        } else if (!m_manager.m_metadataCache.value(path).artworkPath) {
            m_manager.removeCachedArtwork(path);
        }
        const auto entry = m_manager.m_metadataCache.constFind(path);
        // Looked up by id again after the read, because the list may have been reordered or the
        // song removed while it ran.
        const auto row = std::find_if(m_manager.m_songs.cbegin(), m_manager.m_songs.cend(), [&id](const Song& song) { return song.id == id; });
        if (entry != m_manager.m_metadataCache.constEnd() && row != m_manager.m_songs.cend()) {
            QList<Song> songs = m_manager.m_songs;
            // Writing to the copy detaches it from the manager's list, so the offset is taken from
            // the list that `row` points into.
            Song& song = songs[row - m_manager.m_songs.cbegin()];
            // Saved before the song is overwritten: storeRead may have stamped an undated entry
            // with the present time, but the listed song keeps the date it had, or none.
            const QDateTime importedAt = song.importedAt.value_or(QDateTime());
            const bool hadImportDate = song.importedAt.has_value();
            song = songFromEntry(url, path, entry.value(), id);
            song.importedAt = hadImportDate ? std::optional<QDateTime>(importedAt) : std::nullopt;
            m_manager.setSongs(std::move(songs));
            // Counts only songs that were replaced in the list, so the total can be lower than the
            // number of files read.
            ++run->refreshed;
        }
        refreshNext(run);
    });
}

// Publishing a large cache at once holds the main thread for a good part of a second (50,000
// songs): the paths are picked and put in path order on a worker, from a snapshot of the cache,
// and the songs are then made on the main thread a slice at a time, one slice per clock turn.
struct LibraryImport::SlicedPublication {
    QList<QUrl> files;
    QList<Song> songs;
    qsizetype next = 0;
    quint64 clearCount = 0;
    std::function<void()> done;
};

void LibraryImport::publishCachedSongsInSlices(const QList<QUrl>& folders, std::function<void()> done)
{
    auto publication = std::make_shared<SlicedPublication>();
    publication->clearCount = m_clearCount;
    publication->done = std::move(done);
    // The capture is an implicitly shared copy: cheap to make, and unaffected by changes the main
    // thread makes to the cache while the worker sorts. The continuation has the manager as its
    // context, so it runs on the manager's thread.
    LibraryWorkers::run([cache = m_manager.m_metadataCache, folders] { return cachedFilesUnder(cache, folders); })
        .then(&m_manager, [this, publication](QList<QUrl> files) {
            publication->files = std::move(files);
            publication->songs.reserve(publication->files.size());
            publishNextSlice(publication);
        });
}

void LibraryImport::publishNextSlice(const std::shared_ptr<SlicedPublication>& publication)
{
    // An import or a clear that began meanwhile has the last word.
    if (publication->clearCount != m_clearCount || m_manager.m_isImporting || m_manager.m_isScanning) {
        // Giving up still calls `done`, so the caller cannot tell from the call alone that the
        // songs were published.
        publication->done();
        return;
    }
    // The last slice takes what is left: with slices of 1,000, 2,500 files would go as 1,000,
    // 1,000 and 500. With no files the count is 0, and an empty list is published below.
    const qsizetype count = std::min(kPublicationSlice, publication->files.size() - publication->next);
    // Reads the cache as it is now and not the snapshot, so an entry removed since then is left
    // out.
    publication->songs.append(assembleSongs(publication->files.mid(publication->next, count)));
    publication->next += count;
    if (publication->next < publication->files.size()) {
        // Going back through the clock lets the main thread handle other events before the next
        // slice.
        m_manager.m_clock.after(0, [this, publication] { publishNextSlice(publication); }, &m_manager);
        return;
    }
    // The old list stays in place until every slice is ready, so a half-filled library is never
    // shown.
    m_manager.setSongs(std::move(publication->songs));
    m_manager.incrementContentVersion();
    publication->done();
}

} // namespace kestovane
