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
        // Tens of thousands of URLs to make and put in path order: not on the main thread.
        auto self = shared_from_this();
        QThreadPool::globalInstance()->start([self, perFolder = std::exchange(walkedPathsPerFolder, {})] {
            QStringList paths;
            for (const QStringList& folderPaths : perFolder) {
                paths.append(folderPaths);
            }
            // Sorted first and made into URLs after, so the URLs that stay are not strewn among
            // the sort's garbage.
            paths = distinctPathsInPathOrder(paths);
            QList<QUrl> found;
            found.reserve(paths.size());
            for (const QString& path : std::as_const(paths)) {
                found.append(QUrl::fromLocalFile(path));
            }
            runOnMainThread([self, found = std::move(found)]() mutable {
                if (self->current()) {
                    self->takeFound(std::move(found));
                }
            });
        });
    }

    void takeFound(QList<QUrl> files)
    {
        walkedPathsPerFolder.clear();
        found = std::move(files);
        foundPaths.reserve(found.size());
        for (const QUrl& url : std::as_const(found)) {
            foundPaths.insert(url.path());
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
    }

    // --- The full import ---

    void filesFound()
    {
        const qint64 total = found.size();
        manager->setImportTotal(total);
        manager->setImportCurrentTitle(QStringLiteral("Found %1 songs...").arg(total));
        pickNewFiles([this](const QString& path) {
            return !manager->m_metadataCache.contains(path) && !rememberedDuplicates.contains(path);
        });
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

    void rebuildLibrary()
    {
        pruneMissingEntries();
        manager->pruneArtworkMemoryCache(foundPaths);
        const MusicLibraryManager::DedupeResult deduped = manager->dedupeImportedFiles(found);
        QList<Song> songs = manager->assembleSongs(deduped.kept);
        qint64 newSongs = 0;
        for (const QUrl& url : deduped.kept) {
            newSongs += newPaths.contains(url.path()) && manager->m_metadataCache.contains(url.path()) ? 1 : 0;
        }
        // A start that found nothing new writes nothing.
        if (manager->m_metadataCacheRevision != cacheRevisionAtStart || manager->m_droppedDuplicatesChanged) {
            manager->scheduleMetadataCacheSave();
        }

        manager->setSongs(std::move(songs));
        manager->setIsImporting(false);
        manager->setImportCurrent(manager->m_importTotal);
        manager->setImportProgress(1.0);
        manager->setImportCurrentTitle(QString());
        manager->setLastImportDuplicateCount(deduped.dropped + rememberedDuplicates.size());
        manager->setLastImportNewCount(newSongs);
        manager->incrementContentVersion();
        manager->m_lastImport = {true, walkDigest, manager->m_metadataCacheRevision, manager->m_songsRevision,
            manager->m_importTotal, deduped.dropped + qint64(rememberedDuplicates.size())};
        releaseWorkingSets();
        // The scratch memory of tens of thousands of reads and of the assembly goes back.
        returnFreedMemoryToSystem();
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
    void pruneMissingEntries()
    {
        const auto isMissing = [this](const QString& path) {
            if (foundPaths.contains(path) || (isUnder(path, unwalkedPrefixes) && !isUnder(path, walkedPrefixes))) {
                return false;
            }
            return !isUnder(path, walkedPrefixes) || listedFolders.contains(parentFolder(path));
        };
        QHash<QString, DroppedDuplicates::File>& remembered = manager->m_droppedDuplicates.files;
        if (remembered.removeIf([&isMissing](const auto& file) { return isMissing(file.key()); }) > 0) {
            manager->m_droppedDuplicatesChanged = true;
        }
        QStringList removed;
        for (auto entry = manager->m_metadataCache.constBegin(); entry != manager->m_metadataCache.constEnd(); ++entry) {
            if (isMissing(entry.key())) {
                removed.append(entry.key());
            }
        }
        if (removed.isEmpty()) {
            return;
        }
        for (const QString& path : std::as_const(removed)) {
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
        QList<BatchedTagReads::File> files;
        files.reserve(newFiles.size());
        for (const QUrl& url : std::as_const(newFiles)) {
            files.append({url.toLocalFile(), url.path()});
        }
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

QList<Song> MusicLibraryManager::assembleSongs(const QList<QUrl>& files)
{
    QHash<QString, QUuid> ids;
    ids.reserve(m_songs.size());
    for (const Song& song : std::as_const(m_songs)) {
        ids.insert(song.url.path(), song.id);
    }
    QList<Song> songs;
    songs.reserve(files.size());
    for (const QUrl& url : files) {
        const QString path = url.path();
        const auto entry = m_metadataCache.constFind(path);
        if (entry == m_metadataCache.constEnd()) {
            continue;
        }
        const auto known = ids.constFind(path);
        songs.append(songFromEntry(url, path, entry.value(), known != ids.constEnd() ? known.value() : QUuid::createUuid()));
    }
    return songs;
}

MusicLibraryManager::DedupeResult MusicLibraryManager::dedupeImportedFiles(const QList<QUrl>& files)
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
        const auto entry = m_metadataCache.constFind(path);
        if (entry == m_metadataCache.constEnd()) {
            continue;
        }
        const qint64 milliseconds = SongDuplicateKey::millisecondsOf(entry->durationSeconds);
        if (entry->durationSeconds) {
            ++filesPerLength[milliseconds];
        }
        candidates.append({url, std::move(path), &entry.value(), milliseconds});
    }

    DedupeResult result;
    result.kept.reserve(candidates.size());
    QHash<SongDuplicateKey, QString> seen; // each key with the path of the file kept for it
    QList<std::pair<QString, QString>> dropped; // a file left out and the file it repeats
    for (const Candidate& candidate : std::as_const(candidates)) {
        // Without a length there is no telling two recordings apart: such files are all kept.
        if (!candidate.entry->durationSeconds || filesPerLength.value(candidate.milliseconds) < 2) {
            result.kept.append(candidate.url);
            continue;
        }
        const SongDuplicateKey key = SongDuplicateKey::ofStoredTags(*candidate.entry);
        const auto first = seen.constFind(key);
        if (first == seen.constEnd()) {
            seen.insert(key, candidate.path);
            result.kept.append(candidate.url);
            continue;
        }
        dropped.append({candidate.path, first.value()});
    }
    for (const auto& [path, keptPath] : std::as_const(dropped)) {
        removeCachedArtwork(path);
        m_metadataCache.remove(path);
        QFile::remove(artworkFileURL(path).toLocalFile());
        if (std::optional<DroppedDuplicates::File> file = DroppedDuplicates::describe(path, keptPath)) {
            m_droppedDuplicates.files.insert(path, std::move(*file));
            m_droppedDuplicatesChanged = true;
        }
    }
    if (!dropped.isEmpty()) {
        emit metadataCacheChanged();
    }
    result.dropped = dropped.size();
    return result;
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
