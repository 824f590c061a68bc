#include "library/manager/LibraryImport.h"

#include "library/BatchedTagReads.h"
#include "library/LibrarySortOrders.h"
#include "library/MusicLibraryManager.h"
#include "library/SongDuplicateKey.h"
#include "library/SongDurationText.h"
#include "platform/audio/AudioFileEnumeration.h"
#include "platform/audio/AudioFileTags.h"
#include "platform/foundation/AsyncSemaphore.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/SerialQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>

namespace kestovane {

namespace {

QString folderPrefix(const QUrl& folder)
{
    QString path = folder.path();
    if (!path.endsWith(u'/')) {
        path.append(u'/');
    }
    return path;
}

bool isUnder(const QString& path, const QStringList& prefixes)
{
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [&path](const QString& prefix) { return path.startsWith(prefix); });
}

QString parentFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

void printLine(const QString& line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

// The files a full import found, with their paths, and (worked out beside them when no
// duplicate is remembered) the files to read as the song cache stood at `pickedAtRevision`.
struct NewFiles {
    QList<QUrl> urls;
    QSet<QString> paths;
    QList<BatchedTagReads::File> reads;

    template <typename IsNew>
    static std::optional<NewFiles> pick(const QList<QUrl>& found, IsNew isNew)
    {
        NewFiles picked;
        for (const QUrl& url : found) {
            QString path = url.path();
            if (isNew(path)) {
                picked.urls.append(url);
                picked.reads.append({url.toLocalFile(), path});
                picked.paths.insert(std::move(path));
            }
        }
        return picked;
    }
};
struct FoundFiles {
    QList<QUrl> found;
    QSet<QString> paths;
    std::optional<NewFiles> picked;
    quint64 pickedAtRevision = 0;
};

// Runs `work` on a worker thread and hands its value to `done` on the main thread.
template <typename Value>
void onWorker(std::function<Value()> work, std::function<void(Value)> done)
{
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
        Value value = work();
        runOnMainThread([done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); });
    });
}

QString fileNameStem(const QString& path)
{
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
    record.importedAt = previous.importedAt;
}

QList<QUrl> cachedFilesUnder(const QHash<QString, SongCache>& cache, const QList<QUrl>& folders)
{
    QStringList roots;
    for (const QUrl& folder : distinctUrlsInPathOrder(folders)) {
        roots.append(folder.path().endsWith(u'/') ? folder.path() : folder.path() + u'/');
    }
    QList<QUrl> files;
    for (auto entry = cache.constBegin(); entry != cache.constEnd(); ++entry) {
        const QString& path = entry.key();
        if (std::any_of(roots.cbegin(), roots.cend(), [&path](const QString& root) { return path.startsWith(root); })) {
            files.append(QUrl::fromLocalFile(path));
        }
    }
    sortUrlsInPathOrder(files);
    return files;
}

} // namespace

// One run of the full import or of the scan for new songs: the folders it walks, the files it
// reads three at a time, and its progress publication. Everything runs on the main thread; walks
// and reads answer there. A run whose generation is no longer the import's drops what arrives.
struct ImportRun : std::enable_shared_from_this<ImportRun> {
    enum class Kind { fullImport, newSongs };

    QPointer<MusicLibraryManager> manager;
    LibraryImport* owner = nullptr; // lives as long as the manager
    Kind kind = Kind::fullImport;
    quint64 generation = 0;
    QList<QUrl> folders;
    std::function<void(qint64)> completion; // the scan for new songs

    // Discovery.
    int walksPending = 0;
    QList<QStringList> walkedPathsPerFolder; // as each folder's walk gave them
    QList<bool> walkedPerFolder;
    QList<QStringList> unlistedPerFolder; // subfolders that could not be listed
    LibraryImport::WalkDigest walkDigest;
    QList<QUrl> collected; // from walks that gave URLs
    QStringList walkedPrefixes;
    QStringList unwalkedPrefixes;
    QSet<QString> listedFolders; // every folder the walks listed
    QSet<QString> knownPaths; // the scan for new songs: the songs' paths at its start

    // Loading.
    QList<QUrl> found;
    QSet<QString> foundPaths;
    // Files left out by an earlier import as duplicates that are still as they were: not read.
    QSet<QString> rememberedDuplicates;
    quint64 cacheRevisionAtStart = 0;
    QList<QUrl> newFiles;
    QSet<QString> newPaths;
    std::optional<NewFiles> pickedFiles;
    qint64 processed = 0;
    qint64 lastPublished = 0;
    double lastPublishedTime = 0;
    qint64 stride = 1;
    qint64 taken = 0;
    std::unique_ptr<AsyncSemaphore> semaphore;
    std::weak_ptr<BatchedTagReads> batchedReads;

    bool current() const { return manager && owner->m_scanGeneration == generation; }

    static std::shared_ptr<ImportRun> make(LibraryImport& owner, Kind kind, QList<QUrl> folders)
    {
        auto run = std::make_shared<ImportRun>();
        run->manager = &owner.m_manager;
        run->owner = &owner;
        run->kind = kind;
        run->generation = ++owner.m_scanGeneration;
        run->folders = std::move(folders);
        run->cacheRevisionAtStart = owner.m_manager.m_metadataCacheRevision;
        owner.m_runningScan = run;
        return run;
    }

    void start()
    {
        walksPending = int(folders.size());
        walkedPathsPerFolder.resize(folders.size());
        walkedPerFolder.resize(folders.size());
        unlistedPerFolder.resize(folders.size());
        auto self = shared_from_this();
        for (qsizetype i = 0; i < folders.size(); ++i) {
            owner->m_folderWalk(folders.at(i).toLocalFile(), [self, i](AudioFileWalk walk) {
                if (self->current()) {
                    self->takeWalk(i, std::move(walk));
                }
            });
        }
    }

    void takeWalk(qsizetype folderIndex, AudioFileWalk walk)
    {
        const QUrl& folder = folders.at(folderIndex);
        (walk.walked ? walkedPrefixes : unwalkedPrefixes).append(folderPrefix(folder));
        walkedPerFolder[folderIndex] = walk.walked;
        if (!walk.walked) {
            printLine(QStringLiteral("MusicLibrary: could not list the music folder %1; what was known under it is kept")
                          .arg(folder.toLocalFile()));
        }
        for (const QString& listed : std::as_const(walk.listedFolders)) {
            listedFolders.insert(listed);
        }
        unlistedPerFolder[folderIndex] = walk.unlistedFolders;
        if (walk.paths.isEmpty()) {
            for (const QUrl& url : std::as_const(walk.files)) {
                walk.paths.append(url.path());
            }
            collected.append(walk.files);
        }
        walkedPathsPerFolder[folderIndex] = std::move(walk.paths);
        if (--walksPending == 0) {
            allWalked();
        }
    }

    void allWalked()
    {
        walkDigest = LibraryImport::WalkDigest::of(walkedPathsPerFolder, walkedPerFolder, unlistedPerFolder);
        if (kind == Kind::fullImport && owner->m_lastImport.stillHolds(*manager, walkDigest)) {
            republishUnchanged();
            return;
        }
        qsizetype walkedCount = 0;
        for (const QStringList& paths : std::as_const(walkedPathsPerFolder)) {
            walkedCount += paths.size();
        }
        if (collected.size() == walkedCount) {
            takeFound(distinctUrlsInPathOrder(std::exchange(collected, {})));
            return;
        }
        // Tens of thousands of URLs to make and put in path order, and of files to pick out for
        // reading: not on the main thread.
        auto self = shared_from_this();
        const bool pickHere = kind == Kind::fullImport && manager->m_droppedDuplicates.files.isEmpty();
        QThreadPool::globalInstance()->start([self, perFolder = std::exchange(walkedPathsPerFolder, {}),
                                                 cache = pickHere ? manager->m_metadataCache : QHash<QString, SongCache>(),
                                                 revision = manager->m_metadataCacheRevision, pickHere] {
            QStringList paths;
            for (const QStringList& folderPaths : perFolder) {
                paths.append(folderPaths);
            }
            // Sorted first and made into URLs after, so the URLs that stay are not strewn among
            // the sort's garbage.
            paths = distinctPathsInPathOrder(paths);
            auto files = std::make_shared<FoundFiles>();
            files->found.reserve(paths.size());
            files->paths.reserve(paths.size());
            for (const QString& path : std::as_const(paths)) {
                files->found.append(QUrl::fromLocalFile(path));
                files->paths.insert(files->found.constLast().path());
            }
            if (pickHere) {
                files->picked = NewFiles::pick(files->found, [&cache](const QString& path) { return !cache.contains(path); });
                files->pickedAtRevision = revision;
            }
            runOnMainThread([self, files] {
                if (self->current()) {
                    self->takeFound(std::move(*files));
                }
            });
        });
    }

    void takeFound(QList<QUrl> files)
    {
        FoundFiles whole;
        whole.found = std::move(files);
        whole.paths.reserve(whole.found.size());
        for (const QUrl& url : std::as_const(whole.found)) {
            whole.paths.insert(url.path());
        }
        takeFound(std::move(whole));
    }

    void takeFound(FoundFiles files)
    {
        walkedPathsPerFolder.clear();
        found = std::move(files.found);
        foundPaths = std::move(files.paths);
        // Picked beside the walk's results from what still holds: no duplicate remembered and the
        // song cache as it was then.
        if (files.picked && manager->m_droppedDuplicates.files.isEmpty()
            && manager->m_metadataCacheRevision == files.pickedAtRevision) {
            pickedFiles = std::move(files.picked);
        }
        findRememberedDuplicates();
        kind == Kind::fullImport ? filesFound() : newSongFilesFound();
    }

    // The folders hold the same files as at the end of the last full import, and neither the song
    // cache nor the songs changed since: the import would read nothing and drop nothing, so its
    // songs are published again as they are.
    void republishUnchanged()
    {
        const qint64 total = owner->m_lastImport.total;
        manager->setImportTotal(total);
        manager->setImportCurrentTitle(QStringLiteral("Found %1 songs...").arg(total));
        manager->setLastImportNewCount(0);
        manager->setImportCurrent(total);
        manager->setImportProgress(total >= 1 ? 1.0 : 0.0);

        manager->setSongs(manager->m_songs);
        manager->setIsImporting(false);
        manager->setImportCurrentTitle(QString());
        manager->setLastImportDuplicateCount(owner->m_lastImport.duplicates);
        manager->incrementContentVersion();
        owner->m_lastImport.songsRevision = manager->m_songsRevision;
        walkedPathsPerFolder = {};
        releaseWorkingSets();
        manager->returnFreedMemoryInBackground();
    }

    // --- The full import ---

    void filesFound()
    {
        const qint64 total = found.size();
        manager->setImportTotal(total);
        manager->setImportCurrentTitle(QStringLiteral("Found %1 songs...").arg(total));
        if (pickedFiles) {
            newFiles = std::move(pickedFiles->urls);
            newPaths = std::move(pickedFiles->paths);
        } else {
            pickNewFiles([this](const QString& path) {
                return !manager->m_metadataCache.contains(path) && !rememberedDuplicates.contains(path);
            });
        }
        const qint64 newCount = newFiles.size();
        manager->setLastImportNewCount(newCount);
        manager->setImportCurrent(total - newCount);
        manager->setImportProgress(total >= 1 ? double(total - newCount) / double(total) : 0.0);
        if (newCount == 0) {
            rebuildLibrary();
            return;
        }
        readNewFiles(total - newCount);
    }

    // Small libraries are rebuilt in one go. A large one would hold the main thread for a good
    // part of a second: the entries to prune and the duplicates are decided on a worker from a
    // snapshot of the song cache, and the songs are then made a slice per turn of the event loop.
    void rebuildLibrary()
    {
        if (found.size() > LibraryImport::kPublicationSlice) {
            planRebuildInBackground();
            return;
        }
        pruneMissingEntries(missingEntries(manager->m_metadataCache, missingTest()));
        manager->pruneArtworkMemoryCache(foundPaths);
        const LibraryImport::DedupeResult deduped = owner->dedupeImportedFiles(found);
        finishRebuild(owner->assembleSongs(deduped.kept), countNewSongs(deduped.kept), deduped.dropped);
        returnFreedMemoryToSystem();
    }

    struct RebuildPlan {
        quint64 cacheRevision = 0;
        QStringList missing;
        LibraryImport::DuplicatePlan duplicates;
    };

    void planRebuildInBackground()
    {
        auto self = shared_from_this();
        QThreadPool::globalInstance()->start(
            [self, cache = manager->m_metadataCache, files = found, isMissing = missingTest(),
                revision = manager->m_metadataCacheRevision] {
                auto plan = std::make_shared<RebuildPlan>();
                plan->cacheRevision = revision;
                plan->missing = missingEntries(cache, isMissing);
                plan->duplicates = LibraryImport::planDuplicates(cache, files);
                runOnMainThread([self, plan] {
                    if (self->current()) {
                        self->applyRebuildPlan(std::move(*plan));
                    }
                });
            });
    }

    void applyRebuildPlan(RebuildPlan plan)
    {
        // The cache changed while the plan was made (an edit): decide again on what it is now.
        if (manager->m_metadataCacheRevision != plan.cacheRevision) {
            planRebuildInBackground();
            return;
        }
        pruneMissingEntries(plan.missing);
        manager->pruneArtworkMemoryCache(foundPaths);
        owner->dropDuplicates(plan.duplicates.dropped, true);
        auto assembly = std::make_shared<Assembly>();
        assembly->kept = std::move(plan.duplicates.kept);
        assembly->dropped = plan.duplicates.dropped.size();
        assembly->idsByPath = owner->songIdsByPath();
        assembleNextSlice(assembly);
    }

    struct Assembly {
        QList<QUrl> kept;
        qint64 dropped = 0;
        QHash<QString, QUuid> idsByPath;
        QList<Song> songs;
        qsizetype next = 0;
        qint64 newSongs = 0;
        quint64 cacheRevision = 0;
    };

    void assembleNextSlice(const std::shared_ptr<Assembly>& assembly)
    {
        if (!current()) {
            return;
        }
        // An entry edited meanwhile would be missing from the songs already made: start over.
        if (assembly->next == 0 || manager->m_metadataCacheRevision != assembly->cacheRevision) {
            assembly->cacheRevision = manager->m_metadataCacheRevision;
            assembly->songs = {};
            assembly->songs.reserve(assembly->kept.size());
            assembly->next = 0;
            assembly->newSongs = 0;
        }
        const qsizetype count = std::min(LibraryImport::kPublicationSlice, assembly->kept.size() - assembly->next);
        const QList<QUrl> slice = assembly->kept.mid(assembly->next, count);
        assembly->songs.append(owner->assembleSongs(slice, assembly->idsByPath));
        assembly->newSongs += countNewSongs(slice);
        assembly->next += count;
        if (assembly->next < assembly->kept.size()) {
            QMetaObject::invokeMethod(
                manager, [self = shared_from_this(), assembly] { self->assembleNextSlice(assembly); }, Qt::QueuedConnection);
            return;
        }
        finishRebuild(std::move(assembly->songs), assembly->newSongs, assembly->dropped);
        manager->returnFreedMemoryInBackground();
    }

    qint64 countNewSongs(const QList<QUrl>& kept) const
    {
        qint64 count = 0;
        for (const QUrl& url : kept) {
            const QString path = url.path();
            count += newPaths.contains(path) && manager->m_metadataCache.contains(path) ? 1 : 0;
        }
        return count;
    }

    void finishRebuild(QList<Song> songs, qint64 newSongs, qint64 dropped)
    {
        // A start that found nothing new writes nothing.
        if (manager->m_metadataCacheRevision != cacheRevisionAtStart || manager->m_droppedDuplicatesChanged) {
            manager->scheduleMetadataCacheSave();
        }

        manager->setSongs(std::move(songs));
        manager->setIsImporting(false);
        manager->setImportCurrent(manager->m_importTotal);
        manager->setImportProgress(1.0);
        manager->setImportCurrentTitle(QString());
        manager->setLastImportDuplicateCount(dropped + rememberedDuplicates.size());
        manager->setLastImportNewCount(newSongs);
        manager->incrementContentVersion();
        owner->m_lastImport = {true, walkDigest, manager->m_metadataCacheRevision, manager->m_songsRevision,
            manager->m_importTotal, dropped + qint64(rememberedDuplicates.size())};
        // The scratch memory of tens of thousands of reads and of the assembly goes back (by
        // the caller).
        releaseWorkingSets();
    }

    // The run may outlive its end a while (its readers sync the disk), but not its lists.
    void releaseWorkingSets()
    {
        owner->m_sharedTexts.clear();
        found = {};
        foundPaths = {};
        newFiles = {};
        newPaths = {};
        rememberedDuplicates = {};
        knownPaths = {};
    }

    // A remembered duplicate is read again once it changed, or once the file it repeats is gone
    // from the library; it is forgotten when it is gone itself (see pruneMissingEntries).
    void findRememberedDuplicates()
    {
        QHash<QString, DroppedDuplicates::File>& remembered = manager->m_droppedDuplicates.files;
        for (auto file = remembered.begin(); file != remembered.end();) {
            if (!foundPaths.contains(file.key())) {
                ++file;
                continue;
            }
            const QString& kept = file->keptPath;
            if (foundPaths.contains(kept) && manager->m_metadataCache.contains(kept) && DroppedDuplicates::isUnchanged(*file)) {
                rememberedDuplicates.insert(file.key());
                ++file;
                continue;
            }
            file = remembered.erase(file);
            manager->m_droppedDuplicatesChanged = true;
        }
    }

    // An entry goes when its file was not found in a folder that was listed, or when it lies under
    // none of the music folders. Entries in a folder that could not be listed (an unplugged drive,
    // a subfolder without permission, a mount point whose drive is gone) keep the operator's edits
    // until the folder is back. So do the files remembered as duplicates.
    struct MissingTest {
        QSet<QString> foundPaths;
        QStringList walkedPrefixes;
        QStringList unwalkedPrefixes;
        QSet<QString> listedFolders;

        bool operator()(const QString& path) const
        {
            if (foundPaths.contains(path) || (isUnder(path, unwalkedPrefixes) && !isUnder(path, walkedPrefixes))) {
                return false;
            }
            return !isUnder(path, walkedPrefixes) || listedFolders.contains(parentFolder(path));
        }
    };

    MissingTest missingTest() const { return {foundPaths, walkedPrefixes, unwalkedPrefixes, listedFolders}; }

    // Any thread.
    static QStringList missingEntries(const QHash<QString, SongCache>& cache, const MissingTest& isMissing)
    {
        QStringList missing;
        for (auto entry = cache.constBegin(); entry != cache.constEnd(); ++entry) {
            if (isMissing(entry.key())) {
                missing.append(entry.key());
            }
        }
        return missing;
    }

    void pruneMissingEntries(const QStringList& missing)
    {
        const MissingTest isMissing = missingTest();
        QHash<QString, DroppedDuplicates::File>& remembered = manager->m_droppedDuplicates.files;
        if (remembered.removeIf([&isMissing](const auto& file) { return isMissing(file.key()); }) > 0) {
            manager->m_droppedDuplicatesChanged = true;
        }
        if (missing.isEmpty()) {
            return;
        }
        for (const QString& path : missing) {
            manager->m_metadataCache.remove(path);
        }
        emit manager->metadataCacheChanged();
    }

    // --- The scan for new songs ---

    void newSongFilesFound()
    {
        pickNewFiles([this](const QString& path) {
            return !knownPaths.contains(path) && !manager->m_metadataCache.contains(path)
                && !rememberedDuplicates.contains(path);
        });
        const qint64 newCount = newFiles.size();
        manager->setImportTotal(newCount);
        manager->setImportCurrent(0);
        manager->setImportProgress(newCount >= 1 ? 0.0 : 1.0);
        if (newCount == 0) {
            manager->setIsScanning(false);
            manager->setImportCurrentTitle(QString());
            finish(0);
            return;
        }
        readNewFiles(0);
    }

    void appendNewSongs()
    {
        manager->scheduleMetadataCacheSave();
        QList<Song> added = owner->assembleSongs(newFiles);
        const qint64 count = added.size();
        QList<Song> songs = manager->m_songs;
        songs.append(added);
        sortSongsByArtist(songs);

        manager->setSongs(std::move(songs));
        manager->setLastImportNewCount(count);
        manager->setIsScanning(false);
        manager->setImportCurrent(manager->m_importTotal);
        manager->setImportProgress(1.0);
        manager->setImportCurrentTitle(QString());
        manager->incrementContentVersion();
        releaseWorkingSets();
        finish(count);
    }

    void finish(qint64 count)
    {
        if (completion) {
            std::exchange(completion, {})(count);
        }
    }

    // --- Shared: picking and reading the new files ---

    template <typename IsNew>
    void pickNewFiles(IsNew isNew)
    {
        for (const QUrl& url : std::as_const(found)) {
            const QString path = url.path();
            if (isNew(path)) {
                newFiles.append(url);
                newPaths.insert(path);
            }
        }
    }

    // Reads the new files: in batches on the manager's readers, or, with a reader of a test's
    // own, three at a time, taking each result as its read finishes.
    void readNewFiles(qint64 alreadyCounted)
    {
        const qint64 newCount = newFiles.size();
        processed = alreadyCounted;
        lastPublished = alreadyCounted;
        lastPublishedTime = 0;
        stride = newCount < 120 ? 1 : newCount / 120;
        if (owner->m_fileReadIsDefault) {
            readNewFilesInBatches();
            return;
        }
        semaphore = std::make_unique<AsyncSemaphore>(LibraryImport::kConcurrentReads);
        auto self = shared_from_this();
        for (const QUrl& url : std::as_const(newFiles)) {
            semaphore->wait([self, url] {
                if (!self->current()) {
                    return;
                }
                self->owner->loadSongMetadata(url, [self](LibraryImport::LoadedSongMetadata loaded) {
                    self->semaphore->signal();
                    if (self->current()) {
                        self->takeResult(loaded);
                    }
                });
            });
        }
    }

    void readNewFilesInBatches()
    {
        // Room for every entry the reads will add, so the cache does not grow step by step.
        manager->m_metadataCache.reserve(manager->m_metadataCache.size() + newFiles.size());
        QList<BatchedTagReads::File> files;
        if (pickedFiles) {
            files = std::exchange(pickedFiles->reads, {});
        } else {
            files.reserve(newFiles.size());
            for (const QUrl& url : std::as_const(newFiles)) {
                files.append({url.toLocalFile(), url.path()});
            }
        }
        pickedFiles.reset();
        auto self = shared_from_this();
        batchedReads = BatchedTagReads::start(std::move(files), manager->artworkDirectory(),
            LibraryImport::kConcurrentReads, *owner->m_readPool, [self](QList<BatchedTagReads::Read> batch) {
                if (self->current()) {
                    self->takeBatch(batch);
                }
            });
    }

    void takeBatch(const QList<BatchedTagReads::Read>& batch)
    {
        for (const BatchedTagReads::Read& read : batch) {
            takeResult(owner->storeRead(read.key, read.tags, {.writeHere = false, .artworkWritten = read.artworkWritten}));
            if (!current()) {
                return; // the last result ended the run
            }
        }
    }

    void cancelReads()
    {
        if (const std::shared_ptr<BatchedTagReads> reads = batchedReads.lock()) {
            reads->cancel();
        }
    }

    void takeResult(const LibraryImport::LoadedSongMetadata& loaded)
    {
        ++processed;
        const qint64 total = manager->m_importTotal;
        const qint64 first = total - newFiles.size() + 1;
        const double now = manager->m_clock.monotonicSeconds();
        if (processed == first || processed == total || processed - lastPublished >= stride
            || now - lastPublishedTime >= LibraryImport::kPublicationInterval) {
            manager->setImportCurrent(processed);
            manager->setImportProgress(total >= 1 ? double(processed) / double(total) : 1.0);
            manager->setImportCurrentTitle(QFileInfo(loaded.path).completeBaseName());
            lastPublished = processed;
            lastPublishedTime = now;
        }
        if (loaded.artwork) {
            manager->storeArtwork(loaded.path, *loaded.artwork);
        }
        if (++taken == newFiles.size()) {
            kind == Kind::fullImport ? rebuildLibrary() : appendNewSongs();
        }
    }
};

LibraryImport::LibraryImport(MusicLibraryManager& manager)
    : m_manager(manager)
    , m_readPool(std::make_unique<QThreadPool>())
{
    m_readPool->setMaxThreadCount(kConcurrentReads);
    setFileRead({});
    setFolderWalk({});
}

LibraryImport::~LibraryImport() = default;

LibraryImport::WalkDigest LibraryImport::WalkDigest::of(const QList<QStringList>& pathsPerFolder,
    const QList<bool>& walkedPerFolder, const QList<QStringList>& unlistedPerFolder)
{
    // Two chains of different seeds: 128 bits, so two different walks never share a digest in
    // practice.
    WalkDigest digest;
    digest.first = 0x9E3779B97F4A7C15ull;
    digest.second = 0xC2B2AE3D27D4EB4Full;
    for (qsizetype i = 0; i < pathsPerFolder.size(); ++i) {
        digest.first = ::qHash(int(walkedPerFolder.value(i)), std::size_t(digest.first));
        for (const QString& path : pathsPerFolder.at(i)) {
            digest.first = qHashBits(path.constData(), std::size_t(path.size()) * sizeof(QChar), std::size_t(digest.first));
            digest.second = qHashBits(path.constData(), std::size_t(path.size()) * sizeof(QChar), std::size_t(digest.second)) ^ (digest.second << 1);
            ++digest.files;
        }
        digest.second ^= ::qHash(qint64(-1 - i), std::size_t(digest.second));
        for (const QString& unlisted : unlistedPerFolder.value(i)) {
            digest.second = qHashBits(unlisted.constData(), std::size_t(unlisted.size()) * sizeof(QChar), std::size_t(digest.second)) ^ (digest.second << 3);
        }
    }
    return digest;
}

bool LibraryImport::LastImport::stillHolds(const MusicLibraryManager& manager, const WalkDigest& walk) const
{
    if (!valid || !(digest == walk) || cacheRevision != manager.m_metadataCacheRevision
        || songsRevision != manager.m_songsRevision || manager.m_droppedDuplicatesChanged) {
        return false;
    }
    const auto& remembered = manager.m_droppedDuplicates.files;
    return std::all_of(remembered.cbegin(), remembered.cend(), [](const DroppedDuplicates::File& file) {
        return DroppedDuplicates::isUnchanged(file);
    });
}

void LibraryImport::endRunningScan()
{
    ++m_scanGeneration;
    ++m_clearCount;
    if (const std::shared_ptr<ImportRun> run = std::exchange(m_runningScan, {}).lock()) {
        run->cancelReads();
        run->finish(0);
    }
    m_manager.setIsImporting(false);
    m_manager.setIsScanning(false);
}

void LibraryImport::cancelRunningReads()
{
    if (const std::shared_ptr<ImportRun> run = m_runningScan.lock()) {
        run->cancelReads();
    }
}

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
            continue;
        }
        const auto known = idsByPath.constFind(path);
        songs.append(songFromEntry(url, path, entry.value(), known != idsByPath.constEnd() ? known.value() : QUuid::createUuid()));
    }
    return songs;
}

LibraryImport::DuplicatePlan LibraryImport::planDuplicates(const QHash<QString, SongCache>& cache,
    const QList<QUrl>& files)
{
    struct Candidate {
        QUrl url;
        QString path;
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
        plan.dropped.append({candidate.path, first.value(), DroppedDuplicates::describe(candidate.path, first.value())});
    }
    return plan;
}

void LibraryImport::dropDuplicates(const QList<DuplicatePlan::Dropped>& dropped, bool deleteFilesInBackground)
{
    QStringList artworkFiles;
    for (const DuplicatePlan::Dropped& file : dropped) {
        m_manager.removeCachedArtwork(file.path);
        m_manager.m_metadataCache.remove(file.path);
        artworkFiles.append(m_manager.artworkFileURL(file.path).toLocalFile());
        if (file.file) {
            m_manager.m_droppedDuplicates.files.insert(file.path, *file.file);
            m_manager.m_droppedDuplicatesChanged = true;
        }
    }
    const auto deleteArtworkFiles = [artworkFiles] {
        for (const QString& path : artworkFiles) {
            QFile::remove(path);
        }
    };
    if (deleteFilesInBackground && !artworkFiles.isEmpty()) {
        QThreadPool::globalInstance()->start(deleteArtworkFiles);
    } else {
        deleteArtworkFiles();
    }
    if (!dropped.isEmpty()) {
        emit m_manager.metadataCacheChanged();
    }
}

LibraryImport::DedupeResult LibraryImport::dedupeImportedFiles(const QList<QUrl>& files)
{
    DuplicatePlan plan = planDuplicates(m_manager.m_metadataCache, files);
    dropDuplicates(plan.dropped, false);
    return {std::move(plan.kept), plan.dropped.size()};
}

void LibraryImport::scanMusicFolders(const QList<QUrl>& folders)
{
    if (m_manager.m_isImporting || m_manager.m_isScanning) {
        return;
    }
    QList<QUrl> distinct = distinctUrlsInPathOrder(folders);
    if (distinct.isEmpty()) {
        return;
    }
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
    run->knownPaths.reserve(m_manager.m_songs.size());
    for (const Song& song : std::as_const(m_manager.m_songs)) {
        run->knownPaths.insert(song.url.path());
    }
    run->start();
}

void LibraryImport::publishCachedSongs(const QList<QUrl>& folders)
{
    QStringList prefixes;
    for (const QUrl& folder : distinctUrlsInPathOrder(folders)) {
        prefixes.append(folderPrefix(folder));
    }
    QList<QUrl> files;
    for (auto entry = m_manager.m_metadataCache.constBegin(); entry != m_manager.m_metadataCache.constEnd(); ++entry) {
        if (isUnder(entry.key(), prefixes)) {
            files.append(QUrl::fromLocalFile(entry.key()));
        }
    }
    sortUrlsInPathOrder(files);
    m_manager.setSongs(assembleSongs(files));
    m_manager.incrementContentVersion();
}
void LibraryImport::setFileRead(FileRead read)
{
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

void LibraryImport::loadSongMetadata(const QUrl& url, std::function<void(LoadedSongMetadata)> done)
{
    const QString path = url.path();
    // The import lives as long as the manager.
    QPointer<MusicLibraryManager> manager(&m_manager);
    m_fileRead(url.toLocalFile(), [this, manager, path, clearCount = m_clearCount, done = std::move(done)](AudioFileTags tags) {
        if (!manager) {
            return;
        }
        if (m_clearCount != clearCount) {
            // The library was cleared while the file was read: its entry would come back.
            done({path, std::nullopt});
            return;
        }
        done(storeRead(path, tags, {.writeHere = true, .artworkWritten = false}));
    });
}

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
        record.title = fileNameStem(path);
        record.artist = QStringLiteral("Unknown");
    }
    // The entry as it stands now, after the read: an edit made meanwhile survives.
    const auto previous = m_manager.m_metadataCache.constFind(path);
    if (previous != m_manager.m_metadataCache.constEnd()) {
        keepOperatorFields(record, previous.value());
    }
    if (!record.importedAt) {
        record.importedAt = m_manager.m_clock.now();
    }
    std::optional<QByteArray> artwork = tags.opened ? tags.artwork : std::nullopt;
    if (artwork) {
        // The entry names the file only once it is on disk, so the missing-artwork check still
        // lists a song whose artwork could not be written.
        const QString artworkPath = m_manager.artworkFileURL(path).toLocalFile();
        if (artworkOfRead.writeHere ? bool(writeFileAtomically(artworkPath, *artwork)) : artworkOfRead.artworkWritten) {
            record.artworkPath = artworkPath;
        }
    }
    m_manager.setMetadataCacheEntry(path, std::move(record));
    return {path, std::move(artwork)};
}

Song LibraryImport::songFromEntry(const QUrl& url, const QString& path, const SongCache& record, const QUuid& id)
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
        .albumArt = m_manager.m_artworkMemoryCache.isEmpty() ? std::nullopt : m_manager.cachedArtwork(path),
        .albumArtPath = record.artworkPath,
        .customBucket = record.customBucket,
        .importedAt = record.importedAt,
        .isMetadataLoaded = true,
    };
}

struct LibraryImport::RefreshRun {
    QList<Song> songs; // the songs to read, in library order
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
        if (ids.contains(song.id) && QFileInfo(song.url.toLocalFile()).isFile()) {
            run->songs.append(song);
        }
    }
    if (run->songs.isEmpty()) {
        run->done(0);
        return;
    }
    QSet<QUuid> loading = m_manager.m_loadingIDs;
    for (const Song& song : std::as_const(run->songs)) {
        loading.insert(song.id);
    }
    m_manager.setLoadingIDs(std::move(loading));
    refreshNext(std::move(run));
}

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
        const auto row = std::find_if(m_manager.m_songs.cbegin(), m_manager.m_songs.cend(), [&id](const Song& song) { return song.id == id; });
        if (entry != m_manager.m_metadataCache.constEnd() && row != m_manager.m_songs.cend()) {
            QList<Song> songs = m_manager.m_songs;
            Song& song = songs[row - m_manager.m_songs.cbegin()];
            const QDateTime importedAt = song.importedAt.value_or(QDateTime());
            const bool hadImportDate = song.importedAt.has_value();
            song = songFromEntry(url, path, entry.value(), id);
            song.importedAt = hadImportDate ? std::optional<QDateTime>(importedAt) : std::nullopt;
            m_manager.setSongs(std::move(songs));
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
    QtConcurrent::run([cache = m_manager.m_metadataCache, folders] { return cachedFilesUnder(cache, folders); })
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
        publication->done();
        return;
    }
    const qsizetype count = std::min(kPublicationSlice, publication->files.size() - publication->next);
    publication->songs.append(assembleSongs(publication->files.mid(publication->next, count)));
    publication->next += count;
    if (publication->next < publication->files.size()) {
        m_manager.m_clock.after(0, [this, publication] { publishNextSlice(publication); }, &m_manager);
        return;
    }
    m_manager.setSongs(std::move(publication->songs));
    m_manager.incrementContentVersion();
    publication->done();
}

} // namespace kestovane
