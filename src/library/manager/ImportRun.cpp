/*
 * Carries one import or scan of the music folders from the walks to the published song list. A
 * full import may first show songs from the cache; then the folders are walked, the files compared
 * with the cache and the remembered duplicates, the unknown ones read, and the list rebuilt. A
 * scan for new songs only adds to the list. Workers get copies of the tables and post their
 * answers to the main thread, where current() is checked before they are used. Revision numbers of
 * the cache and the song list tell whether such an answer still fits.
 */
#include "library/manager/ImportRun.h"

#include "library/LibrarySortOrders.h"
#include "library/LibraryWorkers.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/SettledMemoryReturn.h"

#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>

namespace kestovane {

namespace {

// The closing slash keeps a folder from matching its neighbours: "/music/Rock/" is no prefix of
// "/music/Rockabilly/a.mp3", while "/music/Rock" would be.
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

// "/m/a.mp3" gives "/m". A slash at position 0, as in "/a.mp3", or no slash at all gives the root
// instead of an empty path.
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

} // namespace

// Raises the owner's generation, gives the run that number and puts it in the place of the running
// scan. The cache revision noted here lets finishRebuild() tell whether the import changed
// anything worth saving.
std::shared_ptr<ImportRun> ImportRun::make(LibraryImport& owner, Kind kind, QList<QUrl> folders)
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

void ImportRun::start()
{
    walksPending = int(folders.size());
    // The lists per folder get their full size before a walk starts, because takeWalk() writes to
    // them by folder index, in whatever order the walks end.
    walkedPathsPerFolder.resize(folders.size());
    walkedPerFolder.resize(folders.size());
    unlistedPerFolder.resize(folders.size());
    if (showsCachedSongsFirst()) {
        showCachedSongsThenWalk();
        return;
    }
    startWalks();
}

// A list that already has songs is not replaced by cached ones; start() then goes straight to the
// walks. The same holds while the cache is unread or empty.
bool ImportRun::showsCachedSongsFirst() const
{
    return kind == Kind::fullImport && manager->m_songs.isEmpty() && manager->m_hasReadMetadataCache
        && !manager->m_metadataCache.isEmpty() && manager->m_artworkMemoryCache.isEmpty();
}

void ImportRun::showCachedSongsThenWalk()
{
    // The library as last known is on screen without waiting for the disk; the walks come after,
    // so that on a busy machine they do not compete with the first rows.
    MusicLibraryManager::CacheFileOrder fileOrder = manager->takeMetadataCacheFileOrder();
    // Noted before the songs are made, so that showCachedSongs() can tell whether the cache or the
    // song list changed while a worker was busy.
    const quint64 cacheRevision = manager->m_metadataCacheRevision;
    const quint64 songsRevision = manager->m_songsRevision;
    if (LibraryImport::songsMadeWithTheFileHold(manager->m_metadataCache, folders, fileOrder.paths, fileOrder.songs)) {
        // Songs made as the file was decoded need no worker: a trip there and back only costs a
        // busy machine its wait for a thread and for this one.
        showCachedSongs(std::move(fileOrder.songs), cacheRevision, songsRevision);
        return;
    }
    auto self = shared_from_this();
    // The cache is an implicitly shared QHash, so this copy is cheap, and the worker goes on
    // reading the state captured here even when the main thread changes its own table.
    LibraryWorkers::start([self, cache = manager->m_metadataCache, folders = folders, fileOrder = std::move(fileOrder),
                                 cacheRevision, songsRevision]() mutable {
        auto cached = std::make_shared<LibraryImport::CachedSongs>(
            LibraryImport::cachedSongsUnder(cache, folders, fileOrder.paths, std::move(fileOrder.songs)));
        runOnMainThread([self, cached, cacheRevision, songsRevision] {
            if (self->current()) {
                self->showCachedSongs(std::move(*cached), cacheRevision, songsRevision);
            }
        });
    });
}

// Shows the cached songs if nothing has changed since the revisions were taken, and otherwise
// drops them. In both cases the import goes on to startWalks(), either at once or when the songs
// are on screen.
void ImportRun::showCachedSongs(LibraryImport::CachedSongs cached, quint64 cacheRevision, quint64 songsRevision)
{
    MusicLibraryManager& library = *manager;
    // An edit or a song list that came meanwhile is left to the import to reconcile.
    if (library.m_metadataCacheRevision == cacheRevision && library.m_songsRevision == songsRevision
        && library.m_artworkMemoryCache.isEmpty()) {
        library.setSongsWithTheirLookups(std::move(cached.songs), std::move(cached.made));
        library.incrementContentVersion();
        // The song revision is read after the list was set, so it is that of the list now shown.
        // The cache revision is the one the songs were made from. rebuildKeepsShownSongs()
        // compares both with the state after the walks.
        shownFromCache = ShownFromCache{std::move(cached.files), cacheRevision, library.m_songsRevision, {}};
        library.setIsCheckingShownSongs(true);
    }
    if (shownFromCache) {
        checkShownSongsOnceOnScreen();
    } else {
        startWalks();
    }
}

void ImportRun::checkShownSongsOnceOnScreen()
{
    auto self = shared_from_this();
    manager->whenSongsOnScreen([self] {
        if (self->current() && self->shownFromCache) {
            self->startWalks();
            self->planShownDuplicatesInBackground();
        }
    });
}

// Decides the duplicates among the shown files while the walks are under way. If the answer is
// there in time, planRebuildInBackground() uses it; if not, the plan is simply made there.
void ImportRun::planShownDuplicatesInBackground()
{
    auto self = shared_from_this();
    LibraryWorkers::start([self, cache = manager->m_metadataCache, files = shownFromCache->files] {
        auto plan = std::make_shared<LibraryImport::DuplicatePlan>(LibraryImport::planDuplicates(cache, files));
        runOnMainThread([self, plan] {
            if (self->current() && self->shownFromCache) {
                self->shownFromCache->duplicates = std::move(*plan);
            }
        });
    });
}

void ImportRun::startWalks()
{
    auto self = shared_from_this();
    for (qsizetype i = 0; i < folders.size(); ++i) {
        owner->m_folderWalk(folders.at(i).toLocalFile(), [self, i](AudioFileWalk walk) {
            if (self->current()) {
                self->takeWalk(i, std::move(walk));
            }
        });
    }
}

std::optional<ImportRun::ShownFilesFound> ImportRun::shownFilesFound(const QList<QStringList>& perFolder,
    const QHash<QString, SongCache>& cache, const QHash<QString, DroppedDuplicates::File>& remembered,
    const QList<QUrl>& shownFiles)
{
    // The files shown are every cached file under the folders, so walked files that are all
    // cached (or remembered duplicates, which have no cache entry), distinct and as many are the
    // same files.
    ShownFilesFound walked;
    walked.paths.reserve(shownFiles.size());
    for (const QStringList& paths : perFolder) {
        for (const QString& path : paths) {
            if (!cache.contains(path)) {
                if (!remembered.contains(path)) {
                    return std::nullopt;
                }
                ++walked.remembered;
            }
            walked.paths.insert(path);
        }
    }
    // With 10 files shown, 12 distinct walked paths of which 2 are remembered duplicates give 12 -
    // 2 = 10, the same files. If one cached file is gone, 11 - 2 = 9 and the answer is nothing. A
    // duplicate walked twice, through overlapping folders, is counted twice but stored once, which
    // also gives nothing and leads to the full sorting.
    return walked.paths.size() - walked.remembered == shownFiles.size() ? std::optional<ShownFilesFound>(std::move(walked))
                                                                        : std::nullopt;
}

// Puts one folder's result in its place and goes on once the last walk has come in. A walk that
// failed counts as come in too, or the import would wait forever; its prefix is remembered apart
// so that MissingTest does not take the files under it as gone.
void ImportRun::takeWalk(qsizetype folderIndex, AudioFileWalk walk)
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
    // A walk may give URLs in place of paths. The paths are then made from them, for the digest
    // and the comparisons, and the URLs are collected so that allWalked() can use them directly.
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

void ImportRun::allWalked()
{
    // Made before the paths are moved to the worker, as finishRebuild() still needs the digest to
    // record this import.
    walkDigest = LibraryImport::WalkDigest::of(walkedPathsPerFolder, walkedPerFolder, unlistedPerFolder);
    if (kind == Kind::fullImport && owner->m_lastImport.stillHolds(*manager, walkDigest)) {
        republishUnchanged();
        return;
    }
    qsizetype walkedCount = 0;
    for (const QStringList& paths : std::as_const(walkedPathsPerFolder)) {
        walkedCount += paths.size();
    }
    // Equal counts mean that all the files came as URLs, or that there are none at all. With 3
    // URLs from one folder and 5 paths from another, 3 is compared with 8 and the worker builds
    // the whole list from the paths, which include those of the 3 URLs.
    if (collected.size() == walkedCount) {
        takeFound(distinctUrlsInPathOrder(std::exchange(collected, {})));
        return;
    }
    // Tens of thousands of URLs to make and put in path order, and of files to pick out for
    // reading: not on the main thread.
    auto self = shared_from_this();
    // A full import also checks the remembered duplicates there: a stat of each, thousands in a
    // large library.
    const bool pickHere = kind == Kind::fullImport;
    const QList<QUrl> shownFiles = shownFromCache ? shownFromCache->files : QList<QUrl>();
    // The cache, the remembered duplicates and the revision are captured in one go on the main
    // thread, so the picks belong to exactly that revision. takeFound() uses them only while it is
    // still the current one.
    LibraryWorkers::start([self, perFolder = std::exchange(walkedPathsPerFolder, {}),
                                             cache = pickHere || !shownFiles.isEmpty() ? manager->m_metadataCache : QHash<QString, SongCache>(),
                                             remembered = pickHere ? manager->m_droppedDuplicates.files : QHash<QString, DroppedDuplicates::File>(),
                                             revision = manager->m_metadataCacheRevision, pickHere, shownFiles] {
        // The same files as shown: their order and URLs are those of the songs on screen, and
        // their paths, the cache's keys, are the walked ones. Remembered duplicates found beside
        // them that are still as they were are left out of the list, as they are of the songs:
        // the files found then need no sorting, no URLs made again and no new duplicate plan.
        std::optional<ShownFilesFound> shown =
            shownFiles.isEmpty() ? std::nullopt : shownFilesFound(perFolder, cache, remembered, shownFiles);
        std::optional<RememberedCheck> rememberedCheck;
        if (shown && pickHere) {
            rememberedCheck = checkRememberedDuplicates(remembered, shown->paths, cache);
        }
        // Each remembered duplicate met on the walk must be unchanged. With 3 met and 2 unchanged,
        // the third has to be listed and read again, so the shown list cannot serve as the list of
        // files found.
        if (shown && (!rememberedCheck || rememberedCheck->unchanged.size() == shown->remembered)) {
            auto files = std::make_shared<FoundFiles>();
            // This has to stay the very list shown, sharing its data: planRebuildInBackground()
            // recognises it by isSharedWith(), which a separate list of equal URLs would not pass.
            files->found = shownFiles;
            files->paths = std::move(shown->paths);
            files->leftOutOfFound = shown->remembered;
            // The picks are made present though empty, because takeFound() goes by their presence
            // to tell that the checks were done here.
            if (pickHere) {
                // Every file found is cached or stays left out: none to read.
                files->picked.emplace();
                files->remembered = std::move(rememberedCheck);
                files->pickedAtRevision = revision;
            }
            runOnMainThread([self, files] {
                if (self->current()) {
                    self->takeFound(std::move(*files));
                }
            });
            return;
        }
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
        if (pickHere) {
            files->picked.emplace();
            files->picked->reserve(paths.size());
            files->pickedAtRevision = revision;
        }
        // One pass makes the URLs and picks the files to read, each path worked out once.
        for (const QString& walkedPath : std::as_const(paths)) {
            QUrl url = QUrl::fromLocalFile(walkedPath);
            QString path = url.path();
            if (files->picked && !cache.contains(path)) {
                files->picked->add(url, path);
            }
            files->paths.insert(path);
            files->found.append(std::move(url));
        }
        if (pickHere) {
            // The check waits until all paths are in, because a duplicate may stay left out only
            // if the file kept in its place was found as well.
            files->remembered = rememberedCheck ? std::move(*rememberedCheck) : checkRememberedDuplicates(remembered, files->paths, cache);
            // The picks above went by the cache alone, and a remembered duplicate has no entry
            // there. Those still unchanged are taken out again, or they would be read as new
            // files.
            if (!files->remembered->unchanged.isEmpty()) {
                files->picked->leaveOut(files->remembered->unchanged);
            }
        }
        runOnMainThread([self, files] {
            if (self->current()) {
                self->takeFound(std::move(*files));
            }
        });
    });
}

// For files that came as URLs. No picks are passed on, so the duplicates are checked and the new
// files chosen on the main thread.
void ImportRun::takeFound(QList<QUrl> files)
{
    FoundFiles whole;
    whole.found = std::move(files);
    whole.paths.reserve(whole.found.size());
    for (const QUrl& url : std::as_const(whole.found)) {
        whole.paths.insert(url.path());
    }
    takeFound(std::move(whole));
}

// Takes the files found and settles which remembered duplicates still hold, by the worker's check
// or by a new one. The table is compared by isSharedWith() and not by content: the worker's answer
// holds a share of it, so a write to the manager's table in the meantime has detached the two and
// the answer is put aside.
void ImportRun::takeFound(FoundFiles files)
{
    walkedPathsPerFolder.clear();
    found = std::move(files.found);
    foundPaths = std::move(files.paths);
    foundLeftOut = files.leftOutOfFound;
    // Picked and checked beside the walk's results, which still holds while the song cache and the
    // remembered duplicates are as they were then.
    const bool checkedBeside = files.picked && files.remembered && manager->m_metadataCacheRevision == files.pickedAtRevision
        && manager->m_droppedDuplicates.files.isSharedWith(files.remembered->checked);
    if (!checkedBeside && foundLeftOut > 0) {
        // Checked again here, the files left out may be read after all: every file found is listed.
        QList<QUrl> every;
        every.reserve(foundPaths.size());
        for (const QString& path : std::as_const(foundPaths)) {
            every.append(QUrl::fromLocalFile(path));
        }
        found = distinctUrlsInPathOrder(every);
        foundLeftOut = 0;
    }
    if (checkedBeside) {
        pickedFiles = std::move(files.picked);
        takeRememberedDuplicates(*files.remembered);
    } else {
        takeRememberedDuplicates(checkRememberedDuplicates(manager->m_droppedDuplicates.files, foundPaths, manager->m_metadataCache));
    }
    kind == Kind::fullImport ? filesFound() : newSongFilesFound();
}

// Ends a full import whose walks match the last one: the progress jumps to its end and the same
// songs are set again, with nothing read, pruned or planned.
void ImportRun::republishUnchanged()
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
    // The list was just set again, so the record of the last import takes the revision as it is
    // now and goes on describing the list in place.
    owner->m_lastImport.songsRevision = manager->m_songsRevision;
    walkedPathsPerFolder = {};
    manager->returnFreedMemoryInBackground(takeWorkingSets());
}

void ImportRun::filesFound()
{
    // Files left out of the list still count as found: 95 listed and 5 left out are reported as
    // 100.
    const qint64 total = found.size() + foundLeftOut;
    manager->setImportTotal(total);
    manager->setImportCurrentTitle(QStringLiteral("Found %1 songs...").arg(total));
    // Only the URLs and paths are taken from the picks here; their list of reads stays behind for
    // readNewFilesInBatches().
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
    // Files already known count as done: with 100 found and 8 to read, the progress begins at 92
    // of 100, or 0.92.
    manager->setImportCurrent(total - newCount);
    manager->setImportProgress(total >= 1 ? double(total - newCount) / double(total) : 0.0);
    // Without a file to read no result would ever arrive to set off the rebuild, so it is started
    // here.
    if (newCount == 0) {
        rebuildLibrary();
        return;
    }
    readNewFiles(total - newCount);
}

// Up to one publication slice of files is rebuilt in a single step on the main thread. A longer
// list is planned on a worker and assembled in slices, so the window is not held up.
void ImportRun::rebuildLibrary()
{
    if (found.size() > LibraryImport::kPublicationSlice) {
        planRebuildInBackground();
        return;
    }
    pruneMissingEntries(missingEntries(manager->m_metadataCache, missingTest()));
    manager->pruneArtworkMemoryCache(foundPaths);
    const LibraryImport::DedupeResult deduped = owner->dedupeImportedFiles(found);
    finishRebuild(owner->assembleSongs(deduped.kept), countNewSongs(deduped.kept), deduped.dropped);
    // A small library's lists are let go of here, at once.
    static_cast<void>(takeWorkingSets());
    SettledMemoryReturn::shared().request();
}

void ImportRun::planRebuildInBackground()
{
    // The duplicates of the files shown from the cache are decided already when the walks found
    // those very files and the cache is as it was.
    std::optional<LibraryImport::DuplicatePlan> planned;
    // A plan that has not come back yet counts as none, and the worker below makes its own.
    if (shownFromCache && shownFromCache->duplicates && found.isSharedWith(shownFromCache->files)
        && manager->m_metadataCacheRevision == shownFromCache->cacheRevision) {
        planned = shownFromCache->duplicates;
    }
    auto self = shared_from_this();
    LibraryWorkers::start(
        [self, cache = manager->m_metadataCache, files = found, isMissing = missingTest(),
            revision = manager->m_metadataCacheRevision, planned = std::move(planned),
            shownFiles = shownFromCache ? shownFromCache->files : QList<QUrl>()] {
            auto plan = std::make_shared<RebuildPlan>();
            plan->cacheRevision = revision;
            plan->missing = missingEntries(cache, isMissing);
            plan->duplicates = planned ? *planned : LibraryImport::planDuplicates(cache, files);
            // The comparison takes in the order as well as the files. It is done here because two
            // long lists may have to be gone through to the end.
            plan->keepsShownFiles = plan->duplicates.kept == shownFiles;
            runOnMainThread([self, plan] {
                if (self->current()) {
                    self->applyRebuildPlan(std::move(*plan));
                }
            });
        });
}

void ImportRun::applyRebuildPlan(RebuildPlan plan)
{
    // The cache changed while the plan was made (an edit): decide again on what it is now.
    if (manager->m_metadataCacheRevision != plan.cacheRevision) {
        planRebuildInBackground();
        return;
    }
    // Nothing is gone, dropped or new, so the songs on screen stay, and the absent list tells
    // finishRebuild() to leave them alone.
    if (rebuildKeepsShownSongs(plan)) {
        // The plan's list is empty here, but the call still forgets remembered duplicates whose
        // files are gone.
        pruneMissingEntries(plan.missing);
        manager->pruneArtworkMemoryCache(foundPaths);
        finishRebuild(std::nullopt, 0, 0);
        manager->returnFreedMemoryInBackground(takeWorkingSets());
        return;
    }
    pruneMissingEntries(plan.missing);
    manager->pruneArtworkMemoryCache(foundPaths);
    owner->dropDuplicates(plan.duplicates.dropped, true);
    // Kept alive from slice to slice. Its cache revision is taken by the first slice, after the
    // pruning and dropping above, so those changes are not mistaken for an edit made during the
    // assembly. The ids are collected once and serve all slices.
    auto assembly = std::make_shared<Assembly>();
    assembly->kept = std::move(plan.duplicates.kept);
    assembly->dropped = plan.duplicates.dropped.size();
    assembly->idsByPath = owner->songIdsByPath();
    assembleNextSlice(assembly);
}

// The files still left out as remembered duplicates have no cache entry, so they are not among
// the kept files: they leave the songs shown as they are.
bool ImportRun::rebuildKeepsShownSongs(const RebuildPlan& plan) const
{
    // The revisions are those noted when the cached songs were shown, so an edit of the cache or
    // the list since then leads to a full rebuild even if the files are the same.
    return shownFromCache && plan.missing.isEmpty() && plan.duplicates.dropped.isEmpty() && newFiles.isEmpty() && !manager->m_droppedDuplicatesChanged
        && manager->m_metadataCacheRevision == shownFromCache->cacheRevision
        && manager->m_songsRevision == shownFromCache->songsRevision && plan.keepsShownFiles;
}

void ImportRun::assembleNextSlice(const std::shared_ptr<Assembly>& assembly)
{
    // Asked at each slice, since a queued call can arrive after another run has taken over.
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
    // The last slice is whatever remains: if a slice were 4 files, 10 kept files would go as 4, 4
    // and 2. With no file kept the count is 0, and the run finishes at once with an empty list.
    const qsizetype count = std::min(LibraryImport::kPublicationSlice, assembly->kept.size() - assembly->next);
    const QList<QUrl> slice = assembly->kept.mid(assembly->next, count);
    assembly->songs.append(owner->assembleSongs(slice, assembly->idsByPath));
    assembly->newSongs += countNewSongs(slice);
    assembly->next += count;
    if (assembly->next < assembly->kept.size()) {
        // Queued and not called directly, so that the event loop can handle input and painting
        // between two slices. The captured pointers keep the run and the assembly alive until
        // then.
        QMetaObject::invokeMethod(
            manager, [self = shared_from_this(), assembly] { self->assembleNextSlice(assembly); }, Qt::QueuedConnection);
        return;
    }
    finishRebuild(std::move(assembly->songs), assembly->newSongs, assembly->dropped);
    // Comes after finishRebuild(), which still counts the remembered duplicates that this call
    // empties. The long lists are handed on so that they need not be freed here on the main
    // thread.
    const std::shared_ptr<WorkingSets> scratch = takeWorkingSets();
    scratch->assembled = std::exchange(assembly->kept, {});
    scratch->idsByPath = std::exchange(assembly->idsByPath, {});
    manager->returnFreedMemoryInBackground(scratch);
}

// Counts the files read in this run that ended up as songs. Of 8 files read, 2 dropped as
// duplicates and 1 left without a cache entry give 5, so the number can be lower than the one
// announced in filesFound().
qint64 ImportRun::countNewSongs(const QList<QUrl>& kept) const
{
    qint64 count = 0;
    for (const QUrl& url : kept) {
        const QString path = url.path();
        count += newPaths.contains(path) && manager->m_metadataCache.contains(path) ? 1 : 0;
    }
    return count;
}

// Brings a full import to its end. An absent list leaves the songs on screen as they are, whereas
// an empty one would clear them.
void ImportRun::finishRebuild(std::optional<QList<Song>> songs, qint64 newSongs, qint64 dropped)
{
    // A start that found nothing new writes nothing.
    if (manager->m_metadataCacheRevision != cacheRevisionAtStart || manager->m_droppedDuplicatesChanged) {
        manager->scheduleMetadataCacheSave();
    }

    if (songs) {
        manager->setSongs(std::move(*songs));
    }
    manager->setIsImporting(false);
    manager->setImportCurrent(manager->m_importTotal);
    manager->setImportProgress(1.0);
    manager->setImportCurrentTitle(QString());
    // Duplicates dropped just now and those left out from earlier imports are counted together: 2
    // and 5 give 7. The latter were never planned, so none is counted twice.
    manager->setLastImportDuplicateCount(dropped + rememberedDuplicates.size());
    manager->setLastImportNewCount(newSongs);
    // Songs shown from the cache and kept as they are were announced when they were shown.
    if (songs) {
        manager->incrementContentVersion();
    }
    // Recorded after the cache and the list have reached their final state, so that the next full
    // import can compare with it and end in republishUnchanged() if nothing has changed.
    owner->m_lastImport = {true, walkDigest, manager->m_metadataCacheRevision, manager->m_songsRevision,
        manager->m_importTotal, dropped + qint64(rememberedDuplicates.size())};
    // The callers let go of the working sets (takeWorkingSets()) and give the freed memory back.
}

// Moves the run's large lists into one object and leaves its members empty, so a callback that
// still holds the run does not hold their memory. The lists live as long as the returned pointer:
// a caller that ignores it frees them on the spot.
std::shared_ptr<ImportRun::WorkingSets> ImportRun::takeWorkingSets()
{
    auto sets = std::make_shared<WorkingSets>();
    sets->sharedTexts = owner->m_sharedTexts.take();
    sets->found = std::exchange(found, {});
    sets->foundPaths = std::exchange(foundPaths, {});
    sets->newFiles = std::exchange(newFiles, {});
    sets->newPaths = std::exchange(newPaths, {});
    sets->rememberedDuplicates = std::exchange(rememberedDuplicates, {});
    sets->knownPaths = std::exchange(knownPaths, {});
    return sets;
}

ImportRun::RememberedCheck ImportRun::checkRememberedDuplicates(const QHash<QString, DroppedDuplicates::File>& remembered,
    const QSet<QString>& foundPaths, const QHash<QString, SongCache>& cache)
{
    RememberedCheck check;
    check.checked = remembered;
    for (auto file = remembered.cbegin(); file != remembered.cend(); ++file) {
        // A duplicate that was not found goes in neither list. Its folder may just have been out
        // of reach, and pruneMissingEntries() decides whether it is gone.
        if (!foundPaths.contains(file.key())) {
            continue;
        }
        const QString& kept = file->keptPath;
        // The duplicate is left out only while the file kept in its place is both found and
        // cached; otherwise the song could vanish from the library with both its files. The check
        // of the file itself comes last because it has to ask the disk.
        if (foundPaths.contains(kept) && cache.contains(kept) && DroppedDuplicates::isUnchanged(*file)) {
            check.unchanged.insert(file.key());
        } else {
            check.forgotten.append(file.key());
        }
    }
    return check;
}

// Forgotten duplicates leave the table, so they are treated as ordinary new files again. The flag
// makes finishRebuild() save the table even when the cache did not change.
void ImportRun::takeRememberedDuplicates(const RememberedCheck& check)
{
    rememberedDuplicates = check.unchanged;
    if (check.forgotten.isEmpty()) {
        return;
    }
    for (const QString& path : check.forgotten) {
        manager->m_droppedDuplicates.files.remove(path);
    }
    manager->m_droppedDuplicatesChanged = true;
}

// Only collects the keys, so it can run on a worker over a shared copy; the entries are removed on
// the main thread by pruneMissingEntries().
QStringList ImportRun::missingEntries(const QHash<QString, SongCache>& cache, const MissingTest& isMissing)
{
    QStringList missing;
    for (auto entry = cache.constBegin(); entry != cache.constEnd(); ++entry) {
        if (isMissing(entry.key())) {
            missing.append(entry.key());
        }
    }
    return missing;
}

bool ImportRun::MissingTest::operator()(const QString& path) const
{
    // Not found is not yet gone: a file under a folder that could not be walked keeps its entry,
    // unless it also lies under one that was walked.
    if (foundPaths.contains(path) || (isUnder(path, unwalkedPrefixes) && !isUnder(path, walkedPrefixes))) {
        return false;
    }
    // A path under none of the run's folders is gone from the library. Under a walked folder "/m",
    // the absent "/m/b/y.mp3" is gone if "/m/b" was listed, but "/m/a/x.mp3" is kept if "/m/a" was
    // not, since nothing is known of what it holds.
    return !isUnder(path, walkedPrefixes) || listedFolders.contains(parentFolder(path));
}

void ImportRun::pruneMissingEntries(const QStringList& missing)
{
    const MissingTest isMissing = missingTest();
    QHash<QString, DroppedDuplicates::File>& remembered = manager->m_droppedDuplicates.files;
    // Done before the empty list is tested below, because remembered duplicates have no cache
    // entry and `missing` does not speak of them.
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

// Goes on with a scan for new songs. Files known when it began are passed over in addition to
// those in the cache and the remembered duplicates, and nothing is pruned.
void ImportRun::newSongFilesFound()
{
    pickNewFiles([this](const QString& path) {
        return !knownPaths.contains(path) && !manager->m_metadataCache.contains(path)
            && !rememberedDuplicates.contains(path);
    });
    const qint64 newCount = newFiles.size();
    // Only the new files make up the total here, so the progress runs from 0, unlike a full
    // import, where the known files count as done.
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

// Adds the songs read to those in the library and sorts the whole list again. The existing songs
// are neither assembled anew nor checked for duplicates.
void ImportRun::appendNewSongs()
{
    manager->scheduleMetadataCacheSave();
    QList<Song> added = owner->assembleSongs(newFiles);
    // Counted from the songs made and not from the files read, as this is the number given to
    // whoever waits for the scan.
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
    manager->returnFreedMemoryInBackground(takeWorkingSets());
    // Comes last, so that the completion finds the new list published and the scan marked as
    // ended.
    finish(count);
}

void ImportRun::finish(qint64 count)
{
    if (completion) {
        // Taken out of the member before it is called, so it runs at most once, even if the call
        // leads back here.
        std::exchange(completion, {})(count);
    }
}

// Keeps the order of `found` in newFiles; the set of paths beside it serves the lookups in
// countNewSongs(). What counts as new is the caller's to say, as a full import and a scan differ
// in it.
template <typename IsNew>
void ImportRun::pickNewFiles(IsNew isNew)
{
    for (const QUrl& url : std::as_const(found)) {
        const QString path = url.path();
        if (isNew(path)) {
            newFiles.append(url);
            newPaths.insert(path);
        }
    }
}

void ImportRun::readNewFiles(qint64 alreadyCounted)
{
    const qint64 newCount = newFiles.size();
    processed = alreadyCounted;
    lastPublished = alreadyCounted;
    lastPublishedTime = 0;
    // Gives about 120 updates by count: 600 files publish after each 5th, 50 files after each one.
    // Without the first case 50 / 120 would be 0 in whole numbers.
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
                // Given back before the result is used, and also when the run is no longer
                // current, so that the reads still waiting get their turn.
                self->semaphore->signal();
                if (self->current()) {
                    self->takeResult(loaded);
                }
            });
        });
    }
}

void ImportRun::readNewFilesInBatches()
{
    // Room for every entry the reads will add, so the cache does not grow step by step.
    manager->m_metadataCache.reserve(manager->m_metadataCache.size() + newFiles.size());
    QList<BatchedTagReads::File> files;
    // The picks already hold the reads that belong to newFiles. They are absent when the choice
    // was made on the main thread, and the list is then built here.
    if (pickedFiles) {
        files = std::exchange(pickedFiles->reads, {});
    } else {
        files.reserve(newFiles.size());
        for (const QUrl& url : std::as_const(newFiles)) {
            // The first is the path on disk; the second is the key that comes back with the tags
            // and is passed to storeRead().
            files.append({url.toLocalFile(), url.path()});
        }
    }
    pickedFiles.reset();
    auto self = shared_from_this();
    // The reads hold the run through their callback, so the run keeps only a weak pointer to them;
    // a strong one would make the two keep each other alive.
    batchedReads = BatchedTagReads::start(std::move(files), manager->artworkDirectory(),
        LibraryImport::kConcurrentReads, *owner->m_readPool, [self](QList<BatchedTagReads::Read> batch) {
            if (self->current()) {
                self->takeBatch(batch);
            }
        });
}

void ImportRun::takeBatch(const QList<BatchedTagReads::Read>& batch)
{
    for (const BatchedTagReads::Read& read : batch) {
        takeResult(owner->storeRead(read.key, read.tags, {.writeHere = false, .artworkWritten = read.artworkWritten}));
        if (!current()) {
            return; // the last result ended the run
        }
    }
}

// Does nothing when the weak pointer has no reads to give, either before they began or after they
// were let go.
void ImportRun::cancelReads()
{
    if (const std::shared_ptr<BatchedTagReads> reads = batchedReads.lock()) {
        reads->cancel();
    }
}

// Takes in one file's result. `processed` starts at the files already known and drives the
// progress, while `taken` counts the results alone and tells when the last one is in.
void ImportRun::takeResult(const LibraryImport::LoadedSongMetadata& loaded)
{
    ++processed;
    const qint64 total = manager->m_importTotal;
    // The number the first result gets: with 100 files of which 8 are new, 100 - 8 + 1 = 93. In a
    // scan for new songs the total equals the new files and this is 1.
    const qint64 first = total - newFiles.size() + 1;
    const double now = manager->m_clock.monotonicSeconds();
    // The first and the last result are shown without fail. Between them the stride spares the
    // window an update per file when reads are fast, and the time limit keeps the progress moving
    // when they are slow.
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
    // Has to stay the last step, since either call may publish the list and empty newFiles and the
    // run's other lists.
    if (++taken == newFiles.size()) {
        kind == Kind::fullImport ? rebuildLibrary() : appendNewSongs();
    }
}

} // namespace kestovane
