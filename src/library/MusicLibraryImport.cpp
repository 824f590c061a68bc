#include "library/MusicLibraryManager.h"

#include "library/BatchedTagReads.h"
#include "library/LibrarySortOrders.h"
#include "library/SongDuplicateKey.h"
#include "platform/foundation/AsyncSemaphore.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/SerialQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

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

} // namespace

// One run of the full import or of the scan for new songs: the folders it walks, the files it
// reads three at a time, and its progress publication. Everything runs on the main thread; walks
// and reads answer there. A run whose generation is no longer the manager's drops what arrives.
struct LibraryImport : std::enable_shared_from_this<LibraryImport> {
    enum class Kind { fullImport, newSongs };

    QPointer<MusicLibraryManager> manager;
    Kind kind = Kind::fullImport;
    quint64 generation = 0;
    QList<QUrl> folders;
    std::function<void(qint64)> completion; // the scan for new songs

    // Discovery.
    int walksPending = 0;
    QList<QStringList> walkedPathsPerFolder; // as each folder's walk gave them
    QList<bool> walkedPerFolder;
    QList<QStringList> unlistedPerFolder; // subfolders that could not be listed
    MusicLibraryManager::WalkDigest walkDigest;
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

    bool current() const { return manager && manager->m_scanGeneration == generation; }

    static std::shared_ptr<LibraryImport> make(MusicLibraryManager* manager, Kind kind, QList<QUrl> folders)
    {
        auto run = std::make_shared<LibraryImport>();
        run->manager = manager;
        run->kind = kind;
        run->generation = ++manager->m_scanGeneration;
        run->folders = std::move(folders);
        run->cacheRevisionAtStart = manager->m_metadataCacheRevision;
        manager->m_runningScan = run;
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
            manager->m_folderWalk(folders.at(i).toLocalFile(), [self, i](AudioFileWalk walk) {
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
        walkDigest = MusicLibraryManager::WalkDigest::of(walkedPathsPerFolder, walkedPerFolder, unlistedPerFolder);
        if (kind == Kind::fullImport && manager->m_lastImport.stillHolds(*manager, walkDigest)) {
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
        const qint64 total = manager->m_lastImport.total;
        manager->setImportTotal(total);
        manager->setImportCurrentTitle(QStringLiteral("Found %1 songs...").arg(total));
        manager->setLastImportNewCount(0);
        manager->setImportCurrent(total);
        manager->setImportProgress(total >= 1 ? 1.0 : 0.0);

        manager->setSongs(manager->m_songs);
        manager->setIsImporting(false);
        manager->setImportCurrentTitle(QString());
        manager->setLastImportDuplicateCount(manager->m_lastImport.duplicates);
        manager->incrementContentVersion();
        manager->m_lastImport.songsRevision = manager->m_songsRevision;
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
        if (found.size() > MusicLibraryManager::kPublicationSlice) {
            planRebuildInBackground();
            return;
        }
        pruneMissingEntries(missingEntries(manager->m_metadataCache, missingTest()));
        manager->pruneArtworkMemoryCache(foundPaths);
        const MusicLibraryManager::DedupeResult deduped = manager->dedupeImportedFiles(found);
        finishRebuild(manager->assembleSongs(deduped.kept), countNewSongs(deduped.kept), deduped.dropped);
        returnFreedMemoryToSystem();
    }

    struct RebuildPlan {
        quint64 cacheRevision = 0;
        QStringList missing;
        MusicLibraryManager::DuplicatePlan duplicates;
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
                plan->duplicates = MusicLibraryManager::planDuplicates(cache, files);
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
        manager->dropDuplicates(plan.duplicates.dropped, true);
        auto assembly = std::make_shared<Assembly>();
        assembly->kept = std::move(plan.duplicates.kept);
        assembly->dropped = plan.duplicates.dropped.size();
        assembly->idsByPath = manager->songIdsByPath();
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
        const qsizetype count = std::min(MusicLibraryManager::kPublicationSlice, assembly->kept.size() - assembly->next);
        const QList<QUrl> slice = assembly->kept.mid(assembly->next, count);
        assembly->songs.append(manager->assembleSongs(slice, assembly->idsByPath));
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
        manager->m_lastImport = {true, walkDigest, manager->m_metadataCacheRevision, manager->m_songsRevision,
            manager->m_importTotal, dropped + qint64(rememberedDuplicates.size())};
        // The scratch memory of tens of thousands of reads and of the assembly goes back (by
        // the caller).
        releaseWorkingSets();
    }

    // The run may outlive its end a while (its readers sync the disk), but not its lists.
    void releaseWorkingSets()
    {
        manager->m_sharedTexts.clear();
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
        QList<Song> added = manager->assembleSongs(newFiles);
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
        if (manager->m_fileReadIsDefault) {
            readNewFilesInBatches();
            return;
        }
        semaphore = std::make_unique<AsyncSemaphore>(MusicLibraryManager::kConcurrentReads);
        auto self = shared_from_this();
        for (const QUrl& url : std::as_const(newFiles)) {
            semaphore->wait([self, url] {
                if (!self->current()) {
                    return;
                }
                self->manager->loadSongMetadata(url, [self](MusicLibraryManager::LoadedSongMetadata loaded) {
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
            MusicLibraryManager::kConcurrentReads, *manager->m_readPool, [self](QList<BatchedTagReads::Read> batch) {
                if (self->current()) {
                    self->takeBatch(batch);
                }
            });
    }

    void takeBatch(const QList<BatchedTagReads::Read>& batch)
    {
        for (const BatchedTagReads::Read& read : batch) {
            takeResult(manager->storeRead(read.key, read.tags, {.writeHere = false, .artworkWritten = read.artworkWritten}));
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

    void takeResult(const MusicLibraryManager::LoadedSongMetadata& loaded)
    {
        ++processed;
        const qint64 total = manager->m_importTotal;
        const qint64 first = total - newFiles.size() + 1;
        const double now = manager->m_clock.monotonicSeconds();
        if (processed == first || processed == total || processed - lastPublished >= stride
            || now - lastPublishedTime >= MusicLibraryManager::kPublicationInterval) {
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

MusicLibraryManager::WalkDigest MusicLibraryManager::WalkDigest::of(const QList<QStringList>& pathsPerFolder,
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

bool MusicLibraryManager::LastImport::stillHolds(const MusicLibraryManager& manager, const WalkDigest& walk) const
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

void MusicLibraryManager::endRunningScan()
{
    ++m_scanGeneration;
    ++m_clearCount;
    if (const std::shared_ptr<LibraryImport> run = std::exchange(m_runningScan, {}).lock()) {
        run->cancelReads();
        run->finish(0);
    }
    setIsImporting(false);
    setIsScanning(false);
}

void MusicLibraryManager::cancelRunningReads()
{
    if (const std::shared_ptr<LibraryImport> run = m_runningScan.lock()) {
        run->cancelReads();
    }
}

QHash<QString, QUuid> MusicLibraryManager::songIdsByPath() const
{
    QHash<QString, QUuid> ids;
    ids.reserve(m_songs.size());
    for (const Song& song : std::as_const(m_songs)) {
        ids.insert(song.url.path(), song.id);
    }
    return ids;
}

QList<Song> MusicLibraryManager::assembleSongs(const QList<QUrl>& files)
{
    return assembleSongs(files, songIdsByPath());
}

QList<Song> MusicLibraryManager::assembleSongs(const QList<QUrl>& files, const QHash<QString, QUuid>& idsByPath)
{
    QList<Song> songs;
    songs.reserve(files.size());
    for (const QUrl& url : files) {
        const QString path = url.path();
        const auto entry = m_metadataCache.constFind(path);
        if (entry == m_metadataCache.constEnd()) {
            continue;
        }
        const auto known = idsByPath.constFind(path);
        // A URL made from the cache's own key holds that key's copy of the path, so a song costs
        // one copy of its path instead of two.
        const QUrl sharingUrl = QUrl::fromLocalFile(entry.key());
        songs.append(songFromEntry(sharingUrl == url ? sharingUrl : url, path, entry.value(),
            known != idsByPath.constEnd() ? known.value() : QUuid::createUuid()));
    }
    return songs;
}

MusicLibraryManager::DuplicatePlan MusicLibraryManager::planDuplicates(const QHash<QString, SongCache>& cache,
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

void MusicLibraryManager::dropDuplicates(const QList<DuplicatePlan::Dropped>& dropped, bool deleteFilesInBackground)
{
    QStringList artworkFiles;
    for (const DuplicatePlan::Dropped& file : dropped) {
        removeCachedArtwork(file.path);
        m_metadataCache.remove(file.path);
        artworkFiles.append(artworkFileURL(file.path).toLocalFile());
        if (file.file) {
            m_droppedDuplicates.files.insert(file.path, *file.file);
            m_droppedDuplicatesChanged = true;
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
        emit metadataCacheChanged();
    }
}

MusicLibraryManager::DedupeResult MusicLibraryManager::dedupeImportedFiles(const QList<QUrl>& files)
{
    DuplicatePlan plan = planDuplicates(m_metadataCache, files);
    dropDuplicates(plan.dropped, false);
    return {std::move(plan.kept), plan.dropped.size()};
}

void MusicLibraryManager::scanMusicFolders(const QList<QUrl>& folders)
{
    if (m_isImporting || m_isScanning) {
        return;
    }
    QList<QUrl> distinct = distinctUrlsInPathOrder(folders);
    if (distinct.isEmpty()) {
        return;
    }
    setIsImporting(true);
    setLastImportNewCount(0);
    setLastImportDuplicateCount(0);
    setImportProgress(0);
    setImportCurrent(0);
    setImportTotal(0);
    setImportCurrentTitle(QStringLiteral("Scanning folder..."));

    LibraryImport::make(this, LibraryImport::Kind::fullImport, std::move(distinct))->start();
}

void MusicLibraryManager::scanForNewSongs(const QList<QUrl>& folders, std::function<void(qint64)> completion)
{
    if (m_isImporting || m_isScanning) {
        completion(0);
        return;
    }
    QList<QUrl> distinct = distinctUrlsInPathOrder(folders);
    if (distinct.isEmpty()) {
        completion(0);
        return;
    }
    setIsScanning(true);
    setImportCurrentTitle(QStringLiteral("Scanning for new songs..."));

    auto run = LibraryImport::make(this, LibraryImport::Kind::newSongs, std::move(distinct));
    run->completion = std::move(completion);
    run->knownPaths.reserve(m_songs.size());
    for (const Song& song : std::as_const(m_songs)) {
        run->knownPaths.insert(song.url.path());
    }
    run->start();
}

void MusicLibraryManager::publishCachedSongs(const QList<QUrl>& folders)
{
    QStringList prefixes;
    for (const QUrl& folder : distinctUrlsInPathOrder(folders)) {
        prefixes.append(folderPrefix(folder));
    }
    QList<QUrl> files;
    for (auto entry = m_metadataCache.constBegin(); entry != m_metadataCache.constEnd(); ++entry) {
        if (isUnder(entry.key(), prefixes)) {
            files.append(QUrl::fromLocalFile(entry.key()));
        }
    }
    sortUrlsInPathOrder(files);
    setSongs(assembleSongs(files));
    incrementContentVersion();
}

} // namespace kestovane
