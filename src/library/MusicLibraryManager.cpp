/*
 * Holds the application's songs, song cache, custom folders and artwork memory on the main thread,
 * and writes the cache, the custom folders and the list of dropped duplicates to JSON files.
 * Loading the cache or the custom folders keeps the readable records and decides whether the file
 * may be written again. Setters change a member and announce it by a signal. A requested save
 * copies the state, waits out a short delay and then runs on one serial queue, so writes follow
 * each other in order. Imports, resets and edits go to part objects that are made with the manager
 * itself.
 */
#include "library/MusicLibraryManager.h"

#include "library/ArtworkFileName.h"
#include "library/LibrarySortOrders.h"
#include "library/LibraryWorkers.h"
#include "library/MetadataCacheFile.h"
#include "library/MusicCustomizationStore.h"
#include "library/MusicFolderBookmarks.h"
#include "library/manager/CustomFolders.h"
#include "library/manager/LibraryImport.h"
#include "library/manager/LibraryReset.h"
#include "library/manager/LibraryTools.h"
#include "library/manager/SongEdits.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/SettledMemoryReturn.h"

#include <QCoreApplication>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

namespace kestovane {

namespace {

const QString kMetadataFileName = QStringLiteral("metadata.json");
const QString kCustomizationFileName = QStringLiteral("customBuckets.json");
const QString kDroppedDuplicatesFileName = QStringLiteral("droppedDuplicates.json");

// After a load that skipped records: the file that also held them is moved aside and the readable
// records are written back. False when the file could be moved neither: it is never written over.
// Keeps a copy of a file some records of which could not be read; the file itself stays in place
// until the write of the readable records replaces it, so a process killed in between finds it
// again at the next start. False when no copy could be made: the file must then not be written.
bool keepSkippedRecordsAside(const QString& path, int skipped, const QString& firstError, const char* records)
{
    // The number is filled in first and the two texts together in one pass, so a percent sign in
    // the error text is not taken for a placeholder. With 3 skipped song records the reason begins
    // "3 song record(s) could not be read".
    const QString reason = QStringLiteral("%1 %2 could not be read (%3)").arg(skipped).arg(QLatin1String(records), firstError);
    // Callers store this answer as the file's writable flag.
    return !keepCopyAside(path, reason).isEmpty();
}

// Every change saves the whole file again, so the next one retries a write that failed.
void reportFailedSave(const FileWriteResult& result)
{
    // A failure is only printed: the state in memory stays as it is and no new save is scheduled
    // here.
    if (!result) {
        printDiagnosticLine(QStringLiteral("MusicLibrary: could not save %1").arg(result.error));
    }
}

void makeFinite(OptionalSeconds& seconds)
{
    // Catches NaN and both infinities. An absent value stays absent, and zero or negative numbers
    // pass unchanged.
    if (seconds && !std::isfinite(*seconds)) {
        seconds.reset();
    }
}

void removeEvery(QStringList& list, const QString& key)
{
    list.removeAll(key);
}

} // namespace

MusicLibraryManager::MusicLibraryManager(QObject* parent)
    : MusicLibraryManager(AppPaths::musicLibraryCache(), parent)
{
}

// Without a mode the song cache is read before the constructor returns.
MusicLibraryManager::MusicLibraryManager(const QString& cacheDirectory, QObject* parent)
    : MusicLibraryManager(cacheDirectory, CacheRead::atOnce, parent)
{
}

// Members are initialised in the order the class declares them, so the five parts are made before
// m_songs, m_metadataCache and the other data members exist. A part's constructor may keep the
// reference it gets but must not touch those members. In the same way the parts are destroyed
// after them.
MusicLibraryManager::MusicLibraryManager(const QString& cacheDirectory, CacheRead read, QObject* parent)
    : KestovaneObservableModel(parent)
    , m_clock(Clock::shared())
    , m_cacheDir(cacheDirectory)
    , m_cacheWriteQueue(std::make_unique<SerialQueue>(QStringLiteral("Kestovane.MusicLibrary.Cache")))
    , m_import(std::make_unique<LibraryImport>(*this))
    , m_reset(std::make_unique<LibraryReset>(*this))
    , m_customFolders(std::make_unique<CustomFolders>(*this))
    , m_songEdits(std::make_unique<SongEdits>(*this))
    , m_tools(std::make_unique<LibraryTools>(*this))
{
    QDir().mkpath(m_cacheDir);
    // The song cache's writes are bulk work too: the queue's thread is the manager's alone.
    m_cacheWriteQueue->async(enterBackgroundPriority);
    // Slots run in the order they were connected, so one connected to the finished manager sees
    // the revision already raised.
    connect(this, &MusicLibraryManager::metadataCacheChanged, this, [this] { ++m_metadataCacheRevision; });
    if (read == CacheRead::atOnce) {
        // Marks the read as started, so a later readMetadataCacheNow does not load the file a
        // second time. With whenAsked neither branch runs and the flag stays false until that
        // call.
        m_cacheReadStarted = true;
        loadMetadataCache();
    } else if (read == CacheRead::inBackground) {
        readMetadataCacheNow();
    }
    // Both lists are read here in every mode, so they are in place when the constructor returns,
    // even while a worker still reads the song cache.
    loadDroppedDuplicates();
    loadCustomBuckets();
    resumeMusicFolderAccess();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // The process may end without destroying the manager; a waiting save must not be lost.
        connect(application, &QCoreApplication::aboutToQuit, this, &MusicLibraryManager::flushPendingSaves);
    }
}

MusicLibraryManager::~MusicLibraryManager()
{
    // The read works on the file only; what it read is dropped.
    m_cacheRead.waitForFinished();
    // Reads are ended first and the flush comes last: it waits until the queue is idle, with the
    // members still alive.
    m_import->cancelRunningReads();
    flushPendingSaves();
}

// --- Loading ---

void MusicLibraryManager::loadMetadataCache()
{
    const QString path = QDir(m_cacheDir).filePath(kMetadataFileName);
    removeStaleTemporaryFiles(path);
    // False because the constructor calls this before an entry can have been written: the file's
    // entries simply replace the empty cache.
    takeMetadataCache(loadStoredFile(path, MetadataCacheFile::decodeMakingSongs), false);
}

void MusicLibraryManager::readMetadataCacheNow()
{
    // The flag is set before the worker starts, so a second call made while the first read is
    // still running starts nothing.
    if (!std::exchange(m_cacheReadStarted, true)) {
        readMetadataCacheInBackground();
    }
}

// The file is read and decoded on a worker; the entries are taken in on the main thread.
void MusicLibraryManager::readMetadataCacheInBackground()
{
    // The path is captured by value and the manager is not captured at all, so the worker shares
    // no member with the main thread.
    m_cacheRead = LibraryWorkers::run([path = QDir(m_cacheDir).filePath(kMetadataFileName)] {
        removeStaleTemporaryFiles(path);
        return std::make_shared<LoadResult<MetadataCacheFile>>(loadStoredFile(path, MetadataCacheFile::decodeMakingSongs));
    });
    // The continuation gets the result as a const reference; the shared pointer still lets it move
    // the large contents out instead of copying them. The future's result is hollow afterwards and
    // must not be read again.
    m_cacheRead.then(this, [this](const std::shared_ptr<LoadResult<MetadataCacheFile>>& loaded) {
        takeMetadataCache(std::move(*loaded), true);
    });
}

// Entries written while the file was read (an import that could not wait) are newer than the
// file's and are kept over them.
void MusicLibraryManager::takeMetadataCache(LoadResult<MetadataCacheFile> loaded, bool keepNewerEntries)
{
    const QString path = QDir(m_cacheDir).filePath(kMetadataFileName);
    m_metadataFileWritable = loaded.mayWrite();
    // True only when a background read comes in after entries were already stored, which is the
    // one case that needs merging.
    const bool hadEntries = keepNewerEntries && !m_metadataCache.isEmpty();
    if (hadEntries) {
        for (auto entry = loaded.value.entries.cbegin(); entry != loaded.value.entries.cend(); ++entry) {
            if (!m_metadataCache.contains(entry.key())) {
                m_metadataCache.insert(entry.key(), entry.value());
            }
        }
        // The order and the songs describe the file alone and no longer fit a merged cache. If an
        // import stored A while the file held older records of A and B, the cache keeps the new A
        // and adds B, but a song made from the file would still show the old A.
        m_metadataCacheFileOrder.clear();
        m_songsOfCacheFile = {};
    } else {
        m_metadataCache = std::move(loaded.value.entries);
        m_metadataCacheFileOrder = std::move(loaded.value.order);
        m_songsOfCacheFile = std::move(loaded.value.songsMadeWithIt);
    }
    // Has to be set before the save below, because scheduleMetadataCacheSave only notes the wish
    // while this is false.
    m_hasReadMetadataCache = true;
    // Decoding a large cache leaves its parse tree and scratch strewn over several threads' heaps.
    // They go back to the system once the songs are on screen: until then the first rows are built
    // in that memory, where giving it back first would have them fault in fresh pages, and the
    // trim would hold each heap's lock against the threads building them.
    whenSongsOnScreen([this] { returnFreedMemoryInBackground(); });
    const bool repaired = loaded.outcome == LoadOutcome::Read && loaded.value.skipped > 0;
    // When no copy can be made the flag turns false. The save asked for below then returns without
    // setting a timer, the flush finds nothing waiting, and the file with the unread records stays
    // untouched.
    if (repaired) {
        m_metadataFileWritable = keepSkippedRecordsAside(path, loaded.value.skipped, loaded.value.firstError, "song record(s)");
    }
    // Three reasons to write after a read: a save was asked for meanwhile, the merged cache
    // differs from the file, or the file held records that were skipped. The noted wish is cleared
    // in the same step.
    if (std::exchange(m_saveWhenCacheRead, false) || hadEntries || repaired) {
        scheduleMetadataCacheSave();
    }
    if (repaired) {
        flush(m_pendingCacheSave); // the repair is written at once
    }
    // A read at once happens inside the constructor and is not announced. For a background read
    // the signal also raises the revision, through the constructor's connection, so it has to come
    // before the revision is recorded below.
    if (keepNewerEntries) {
        emit metadataCacheChanged();
    }
    // The file's order holds for the cache as read; those told of the read may use it.
    m_metadataCacheFileOrderRevision = m_metadataCacheRevision;
    // Sent last, so that a callback given to whenMetadataCacheRead finds the two revisions equal
    // and can still take the file's order.
    if (keepNewerEntries) {
        emit metadataCacheRead();
    }
}

MusicLibraryManager::CacheFileOrder MusicLibraryManager::takeMetadataCacheFileOrder()
{
    // Both members are emptied before the revisions are compared, so an outdated order frees its
    // memory too, and a second call gets nothing.
    CacheFileOrder order{std::exchange(m_metadataCacheFileOrder, {}), std::exchange(m_songsOfCacheFile, {})};
    return m_metadataCacheRevision == m_metadataCacheFileOrderRevision ? order : CacheFileOrder();
}

void MusicLibraryManager::whenMetadataCacheRead(QObject* context, std::function<void()> done)
{
    // Here `done` runs before this method returns, so a caller must have finished its own
    // preparations first.
    if (m_hasReadMetadataCache) {
        done();
        return;
    }
    // The slot needs its own connection to undo it, but that is known only once connect returns;
    // the shared pointer is filled in afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &MusicLibraryManager::metadataCacheRead, context, [connection, done = std::move(done)] {
        QObject::disconnect(*connection);
        done();
    });
}

// --- Songs on screen ---

void MusicLibraryManager::addSongsView(QObject* view)
{
    // The list holds QPointers, which turn null when their view is destroyed; clearing them here
    // keeps the list from growing.
    m_songsViews.removeAll(nullptr);
    m_songsViews.append(view);
}

void MusicLibraryManager::songsOnScreen()
{
    // The list is emptied before the callbacks run, so one that registers a new callback adds it
    // to a fresh list and not to the one being walked.
    for (const std::function<void()>& then : std::exchange(m_whenSongsOnScreen, {})) {
        then();
    }
}

void MusicLibraryManager::whenSongsOnScreen(std::function<void()> then)
{
    m_songsViews.removeAll(nullptr);
    // With no view alive nothing would ever report songs on screen, so the callback runs now,
    // before this method returns.
    if (m_songsViews.isEmpty()) {
        then();
        return;
    }
    // The callback is shared by the waiting list and the timer. Whichever comes first takes it out
    // and runs it; the other finds an empty function and does nothing. If the timer fires after 2
    // seconds, the list keeps that spent entry until songsOnScreen is next called.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    auto once = [pending] {
        if (std::function<void()> run = std::exchange(*pending, {})) {
            run();
        }
    };
    m_whenSongsOnScreen.push_back(once);
    m_clock.after(kShownSongsCheckWaitsAtMost, once, this);
}

void MusicLibraryManager::loadDroppedDuplicates()
{
    // Only a list of files not to read again: an unreadable one is moved aside and they are read.
    LoadResult<DroppedDuplicates> loaded =
        loadStoredFile(QDir(m_cacheDir).filePath(kDroppedDuplicatesFileName), DroppedDuplicates::decode);
    m_droppedDuplicates = std::move(loaded.value);
}

void MusicLibraryManager::loadCustomBuckets()
{
    const QString path = QDir(m_cacheDir).filePath(kCustomizationFileName);
    removeStaleTemporaryFiles(path);
    LoadResult<MusicCustomizationStore::Decoded> loaded = loadStoredFile(path, MusicCustomizationStore::fromJson);
    m_customizationFileWritable = loaded.mayWrite();
    QList<MusicCustomBucket> buckets = std::move(loaded.value.buckets);
    // Sorted before it is stored, so a repair below also writes the folders in name order.
    sortBucketsByName(buckets);
    m_customBuckets = std::move(buckets);
    if (loaded.outcome == LoadOutcome::Read && loaded.value.skipped > 0) {
        m_customizationFileWritable =
            keepSkippedRecordsAside(path, loaded.value.skipped, loaded.value.firstError, "custom folder(s)");
        // The save copies m_customBuckets at this moment, so the loaded folders must already be in
        // place. When no copy could be kept aside, this call returns early and the flush has
        // nothing to write.
        scheduleCustomizationSave();
        flush(m_pendingCustomizationSave);
    }
}

// --- Observable fields ---

void MusicLibraryManager::setSongs(QList<Song> songs)
{
    // These belong to the list about to be replaced. setSongsWithTheirLookups relies on this and
    // stores its own only after this method has returned.
    m_lookupsMadeWithSongs = {};
    m_songs = std::move(songs);
    m_songsOfCacheFile = {}; // the songs shown are decided; the file's are no longer wanted
    // Raised before the signal, so a slot that compares revisions sees the new one.
    ++m_songsRevision;
    emit songsChanged();
}

void MusicLibraryManager::setSongsWithTheirLookups(QList<Song> songs, SongLookups made)
{
    // Copying the list shares its data with the original; that sharing is what later proves the
    // lookups belong to these very songs.
    LookupsMadeWithSongs kept{songs, std::move(made)};
    setSongs(std::move(songs));
    // A slot of songsChanged may have replaced or altered the songs by now. The list then no
    // longer shares its data with the copy, and the lookups are dropped.
    if (kept.made.servesAll(m_songs.size()) && kept.songs.isSharedWith(m_songs)) {
        m_lookupsMadeWithSongs = std::move(kept);
    }
}

SongLookups MusicLibraryManager::takeLookupsMadeWith(const QList<Song>& songs)
{
    // Taken out whatever the comparison says: asking with another list also uses up the lookups.
    LookupsMadeWithSongs kept = std::exchange(m_lookupsMadeWithSongs, {});
    // Sharing is tested by the identity of the data, not by comparing songs, so an equal list
    // built separately gets empty lookups.
    return kept.songs.isSharedWith(songs) && kept.songs.isSharedWith(m_songs) ? std::move(kept.made) : SongLookups();
}

void MusicLibraryManager::setMetadataCacheEntry(const QString& path, SongCache record)
{
    // A seconds field added to the record belongs in this list too, or its non-finite values would
    // reach the cache.
    for (OptionalSeconds* seconds : {&record.durationSeconds, &record.silenceTrimStart, &record.silenceTrimEnd,
             &record.seguePointSeconds, &record.defaultTrimStartSeconds, &record.defaultTrimEndSeconds,
             &record.introPointSeconds}) {
        makeFinite(*seconds);
    }
    // An existing entry keeps its key and only gets the new record. The signal goes out in both
    // cases, even when the record is the same as before.
    const auto entry = m_metadataCache.find(path);
    if (entry != m_metadataCache.end()) {
        *entry = std::move(record);
    } else {
        // The key is kept as long as the library: a copy of its own, without the spare room of a
        // path made by appending.
        m_metadataCache.insert(SharedTexts::compactCopy(path), std::move(record));
    }
    emit metadataCacheChanged();
}

void MusicLibraryManager::removeMetadataCacheEntry(const QString& path)
{
    // Removing an unknown path emits nothing, so the revision stays put and no needless save
    // follows from it.
    if (m_metadataCache.remove(path)) {
        emit metadataCacheChanged();
    }
}

void MusicLibraryManager::setCustomBuckets(QList<MusicCustomBucket> buckets)
{
    // The order is taken as given; only loading sorts the folders by name here.
    assignIfChanged(m_customBuckets, buckets, &MusicLibraryManager::customBucketsChanged);
}

void MusicLibraryManager::incrementContentVersion()
{
    ++m_contentVersion;
    emit contentVersionChanged();
}

void MusicLibraryManager::setIsScanning(bool value)
{
    assignIfChanged(m_isScanning, value, &MusicLibraryManager::isScanningChanged);
}

void MusicLibraryManager::setIsImporting(bool value)
{
    assignIfChanged(m_isImporting, value, &MusicLibraryManager::isImportingChanged);
    // Runs even when the flag was false already, so the end of an import cannot leave the check of
    // the shown songs marked as running.
    if (!value) {
        setIsCheckingShownSongs(false);
    }
}

void MusicLibraryManager::setIsCheckingShownSongs(bool value)
{
    assignIfChanged(m_isCheckingShownSongs, value, &MusicLibraryManager::isCheckingShownSongsChanged);
}

void MusicLibraryManager::setLastImportNewCount(qint64 value)
{
    assignIfChanged(m_lastImportNewCount, value, &MusicLibraryManager::lastImportNewCountChanged);
}

void MusicLibraryManager::setImportProgress(double value)
{
    assignIfChanged(m_importProgress, value, &MusicLibraryManager::importProgressChanged);
}

void MusicLibraryManager::setImportTotal(qint64 value)
{
    assignIfChanged(m_importTotal, value, &MusicLibraryManager::importTotalChanged);
}

void MusicLibraryManager::setImportCurrent(qint64 value)
{
    assignIfChanged(m_importCurrent, value, &MusicLibraryManager::importCurrentChanged);
}

void MusicLibraryManager::setImportCurrentTitle(const QString& value)
{
    assignIfChanged(m_importCurrentTitle, value, &MusicLibraryManager::importCurrentTitleChanged);
}

void MusicLibraryManager::setLastImportDuplicateCount(qint64 value)
{
    assignIfChanged(m_lastImportDuplicateCount, value, &MusicLibraryManager::lastImportDuplicateCountChanged);
}

void MusicLibraryManager::setLoadingIDs(QSet<QUuid> ids)
{
    assignIfChanged(m_loadingIDs, ids, &MusicLibraryManager::loadingIDsChanged);
}

// --- Saving ---

void MusicLibraryManager::schedule(PendingSave& save, std::function<void()> write)
{
    // Each new request restarts the delay and replaces the waiting write, so a burst gives one
    // write with the newest state. Requests at 0, 0.05 and 0.10 s lead to one write queued at
    // about 0.22 s.
    if (save.timer != kNoTimer) {
        m_clock.cancel(save.timer);
    }
    save.write = std::move(write);
    save.timer = m_clock.after(
        kSaveDelay,
        [this, &save] {
            // Cleared before the write is handed over, because the timer id is the only sign that
            // a save is waiting. The captured reference holds because both PendingSave objects are
            // members of the manager.
            save.timer = kNoTimer;
            m_cacheWriteQueue->async(std::exchange(save.write, {}));
        },
        this);
}

void MusicLibraryManager::flush(PendingSave& save)
{
    // No timer means no write is waiting; one whose delay has run out is already on the queue.
    if (save.timer == kNoTimer) {
        return;
    }
    m_clock.cancel(save.timer);
    save.timer = kNoTimer;
    // Queued, not written yet: a caller that needs the file on disk has to wait for the queue, as
    // flushPendingSaves does.
    m_cacheWriteQueue->async(std::exchange(save.write, {}));
}

void MusicLibraryManager::drop(PendingSave& save)
{
    if (save.timer == kNoTimer) {
        return;
    }
    m_clock.cancel(save.timer);
    save.timer = kNoTimer;
    save.write = {};
}

void MusicLibraryManager::dropPendingSaves()
{
    drop(m_pendingCacheSave);
    drop(m_pendingCustomizationSave);
    // A write already on the queue cannot be taken back, so the call waits for it. Deleting the
    // files before that could let the write create them again.
    m_cacheWriteQueue->waitUntilIdle();
}

void MusicLibraryManager::flushPendingSaves()
{
    // A save asked for before the song cache was read in has no timer yet, so it is not written
    // here.
    flush(m_pendingCacheSave);
    flush(m_pendingCustomizationSave);
    m_cacheWriteQueue->waitUntilIdle();
}

void MusicLibraryManager::scheduleMetadataCacheSave()
{
    if (!m_hasReadMetadataCache) {
        m_saveWhenCacheRead = true; // never a part written over the whole
        return;
    }
    if (!m_metadataFileWritable) {
        return;
    }
    // The work item holds the snapshots and the locations only, never the manager. The list of
    // dropped duplicates goes with it when it changed since the last save.
    std::optional<DroppedDuplicates> dropped;
    // A changed list goes with this save and clears the flag. Otherwise, if a save is still
    // waiting, its list is carried over, because scheduling replaces that write. Say the list
    // changes and a song is edited 0.05 s later: the second save finds the flag false but the
    // timer set, and takes over the first one's list.
    if (std::exchange(m_droppedDuplicatesChanged, false)) {
        dropped = m_droppedDuplicates;
    } else if (m_pendingCacheSave.timer != kNoTimer) {
        dropped = std::move(m_pendingDroppedDuplicates);
    }
    // Kept for the next request that replaces this save; it becomes empty when this save carries
    // no list.
    m_pendingDroppedDuplicates = dropped;
    schedule(m_pendingCacheSave,
        [snapshot = m_metadataCache, path = QDir(m_cacheDir).filePath(kMetadataFileName), dropped = std::move(dropped),
            droppedPath = QDir(m_cacheDir).filePath(kDroppedDuplicatesFileName)] {
            {
                // The inner scope frees the encoded bytes before memory is asked back below.
                int failed = 0;
                const QByteArray json = MetadataCacheFile::encode(snapshot, &failed);
                // Failed records are only counted and reported; the encoded rest is still written.
                if (failed > 0) {
                    printDiagnosticLine(QStringLiteral("MusicLibrary: %1 song record(s) could not be written to %2").arg(failed).arg(path));
                }
                reportFailedSave(writeFileAtomically(path, json));
                if (dropped) {
                    reportFailedSave(writeFileAtomically(droppedPath, dropped->encode()));
                }
            }
            // Encoding a large library's cache takes tens of megabytes of scratch for a moment:
            // they go back to the system rather than stay with the process.
            if (snapshot.size() >= kLargeLibrarySongs) {
                SettledMemoryReturn::shared().request();
            }
        });
}

void MusicLibraryManager::returnFreedMemoryInBackground(std::shared_ptr<void> scratch)
{
    // For a smaller library the scratch is simply released as this call ends, on the calling
    // thread.
    if (m_metadataCache.size() >= kLargeLibrarySongs) {
        // The queue is serial, so this runs behind the writes already queued. The scratch is let
        // go of before the request, so its memory can be part of what is returned.
        m_cacheWriteQueue->async([scratch = std::move(scratch)]() mutable {
            scratch.reset();
            SettledMemoryReturn::shared().request();
        });
    }
}

void MusicLibraryManager::scheduleCustomizationSave()
{
    if (!m_customizationFileWritable) {
        return;
    }
    // The folders and the path are copied into the work item, so later changes on the main thread
    // do not reach a write under way.
    schedule(m_pendingCustomizationSave,
        [store = MusicCustomizationStore{m_customBuckets}, path = QDir(m_cacheDir).filePath(kCustomizationFileName)] {
            if (const std::optional<QByteArray> json = MusicCustomizationStore::toJson(store)) {
                reportFailedSave(writeFileAtomically(path, *json));
            } else {
                // Nothing is written in this case, so the previous file stays as it was.
                printDiagnosticLine(QStringLiteral("MusicLibrary: the custom folders could not be encoded; %1 was not saved").arg(path));
            }
        });
}

// --- The parts' calls the application makes ---

void MusicLibraryManager::clearLibrary()
{
    // This and the calls below only forward. The parts are made in the constructor, so their
    // pointers are used without a check.
    m_reset->clearLibrary();
}

void MusicLibraryManager::rebuildLibrary()
{
    m_reset->rebuildLibrary();
}

bool MusicLibraryManager::createCustomBucket(const QString& name, const QString& colorHex, const QString& iconSymbol)
{
    return m_customFolders->createCustomBucket(name, colorHex, iconSymbol);
}

bool MusicLibraryManager::updateCustomBucket(const MusicCustomBucket& bucket)
{
    return m_customFolders->updateCustomBucket(bucket);
}

bool MusicLibraryManager::deleteCustomBucket(const QUuid& id)
{
    return m_customFolders->deleteCustomBucket(id);
}

bool MusicLibraryManager::assignCustomBucket(const std::optional<QString>& name, const Song& song)
{
    return m_customFolders->assignCustomBucket(name, song);
}

qint64 MusicLibraryManager::assignCustomBucket(const std::optional<QString>& name, const QSet<QUuid>& ids)
{
    return m_customFolders->assignCustomBucket(name, ids);
}

void MusicLibraryManager::applySilenceTrims(const QHash<QUuid, SilenceScanResult>& results)
{
    m_songEdits->applySilenceTrims(results);
}

bool MusicLibraryManager::setSeguePoint(std::optional<double> seconds, const Song& song)
{
    return m_songEdits->setSeguePoint(seconds, song);
}

QSet<QUuid> MusicLibraryManager::applySeguePoints(const QHash<QUuid, double>& points)
{
    return m_songEdits->applySeguePoints(points);
}

void MusicLibraryManager::applyTrackEdits(const TrackLibraryEdits& edits, const QUuid& songID,
    std::optional<double> analysedDurationSeconds)
{
    m_songEdits->applyTrackEdits(edits, songID, analysedDurationSeconds);
}

QList<LibraryToolResult> MusicLibraryManager::runLibraryTools() const
{
    // A unique_ptr does not pass its constness on, so const here does not by itself keep the part
    // from changing the library.
    return m_tools->runLibraryTools();
}

void MusicLibraryManager::runLibraryTools(std::function<void(QList<LibraryToolResult>)> done) const
{
    m_tools->runLibraryTools(std::move(done));
}

qint64 MusicLibraryManager::removeSongsFromLibrary(const QSet<QUuid>& ids)
{
    return m_tools->removeSongsFromLibrary(ids);
}

qint64 MusicLibraryManager::inferMetadataFromFilenames(const QSet<QUuid>& ids)
{
    return m_tools->inferMetadataFromFilenames(ids);
}

void MusicLibraryManager::scanMusicFolders(const QList<QUrl>& folders)
{
    m_import->scanMusicFolders(folders);
}

void MusicLibraryManager::scanForNewSongs(const QList<QUrl>& folders, std::function<void(qint64)> completion)
{
    m_import->scanForNewSongs(folders, std::move(completion));
}

void MusicLibraryManager::publishCachedSongsInSlices(const QList<QUrl>& folders, std::function<void()> done)
{
    m_import->publishCachedSongsInSlices(folders, std::move(done));
}

void MusicLibraryManager::refreshMetadata(const QSet<QUuid>& ids, std::function<void(qint64)> done)
{
    m_import->refreshMetadata(ids, std::move(done));
}

// --- Artwork ---

QString MusicLibraryManager::artworkDirectory() const
{
    const QString folder = QDir(m_cacheDir).filePath(QStringLiteral("artwork"));
    QDir().mkpath(folder);
    return folder;
}

QUrl MusicLibraryManager::artworkFileURL(const QString& key) const
{
    // Asking for the location also creates the artwork folder, though not the file.
    return QUrl::fromLocalFile(QDir(artworkDirectory()).filePath(artworkFileName(key)));
}

std::optional<QByteArray> MusicLibraryManager::cachedArtwork(const QString& key)
{
    const auto found = m_artworkMemoryCache.constFind(key);
    if (found == m_artworkMemoryCache.constEnd()) {
        return std::nullopt;
    }
    // Copied before the key is touched: touching emits a signal, and a slot that changes the cache
    // would make the iterator invalid.
    QByteArray bytes = found.value();
    touchArtworkCacheKey(key);
    return bytes;
}

void MusicLibraryManager::removeCachedArtwork(const QString& key)
{
    // Both containers are cleaned, since touchArtworkCacheKey can list a key that has no bytes.
    // The signal goes out once if either held it.
    const bool removed = m_artworkMemoryCache.remove(key);
    const bool wasOrdered = m_artworkMemoryCacheOrder.removeAll(key) > 0;
    if (removed || wasOrdered) {
        emit artworkMemoryCacheChanged();
    }
}

void MusicLibraryManager::touchArtworkCacheKey(const QString& key)
{
    // Repeated hits on the newest key end here, without searching the list or emitting a signal.
    if (!m_artworkMemoryCacheOrder.isEmpty() && m_artworkMemoryCacheOrder.constLast() == key) {
        return;
    }
    // The old position goes first, which keeps each key in the list once.
    removeEvery(m_artworkMemoryCacheOrder, key);
    m_artworkMemoryCacheOrder.append(key);
    emit artworkMemoryCacheChanged();
}

void MusicLibraryManager::trimArtworkMemoryCache()
{
    // The excess is counted on the order list, whose front holds the least recently used keys.
    // With 258 keys it is 2, and the keys at 0 and 1 are evicted.
    const qsizetype excess = m_artworkMemoryCacheOrder.size() - kArtworkMemoryCacheLimit;
    if (excess <= 0) {
        return;
    }
    for (qsizetype i = 0; i < excess; ++i) {
        m_artworkMemoryCache.remove(m_artworkMemoryCacheOrder.at(i));
    }
    // Done after the loop, which still needs the positions to find the bytes to remove.
    m_artworkMemoryCacheOrder.remove(0, excess);
    emit artworkMemoryCacheChanged();
}

void MusicLibraryManager::pruneArtworkMemoryCache(const QSet<QString>& keys)
{
    m_artworkMemoryCache.removeIf([&keys](const auto& entry) { return !keys.contains(entry.key()); });
    QStringList order;
    order.reserve(m_artworkMemoryCacheOrder.size());
    for (const QString& key : std::as_const(m_artworkMemoryCacheOrder)) {
        // A key must be wanted and still have bytes, so this also clears out keys that were
        // touched without being stored. The surviving keys keep their relative order.
        if (keys.contains(key) && m_artworkMemoryCache.contains(key)) {
            order.append(key);
        }
    }
    m_artworkMemoryCacheOrder = std::move(order);
    emit artworkMemoryCacheChanged();
}

void MusicLibraryManager::storeArtwork(const QString& key, const QByteArray& bytes)
{
    m_artworkMemoryCache.insert(key, bytes);
    // Touching comes before trimming: the new key is then at the end of the list and is not among
    // those evicted from the front.
    touchArtworkCacheKey(key);
    trimArtworkMemoryCache();
    // Needed even after the calls above: replacing the bytes of the newest key makes neither of
    // them emit.
    emit artworkMemoryCacheChanged();
}

} // namespace kestovane
