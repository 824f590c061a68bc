/*
 * Lists the audio files under the folders, reads those the cache lacks and turns cache entries
 * into carts. Both scans run through beginScan, discoverFiles and filesDiscovered; if files need
 * reading, each goes through loadImagingMetadata, storeMetadata and readFinished, and the last
 * read calls the scan's finish method. Workers get copies and hand back a closure for the main
 * thread, so the cache, carts and m_scan need no locks. The closures of a scan check its
 * generation before they use m_scan. publishCachedCarts goes straight from cache to carts.
 */
#include "imaging/ImagingManager.h"

#include "imaging/ImagingImportThrottle.h"
#include "imaging/ImagingNames.h"
#include "imaging/ImagingOrder.h"
#include "imaging/ImagingScanRun.h"
#include "platform/audio/AudioFileEnumeration.h"
#include "platform/foundation/AsyncSemaphore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>

// The two folder scans, the carts built from the cache, and the reading of one file.
namespace kestovane {

namespace {

QString baseName(const QUrl& file)
{
    // Cuts only the last suffix: "ID 1.2.wav" gives "ID 1.2".
    return QFileInfo(file.path()).completeBaseName();
}

// "%d:%02d" of the whole seconds; none for a length that is not positive and finite.
std::optional<QString> durationText(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) {
        return std::nullopt;
    }
    // Fractions are cut, not rounded, and minutes are not split into hours: 125.9 gives "2:05",
    // 3725 gives "62:05" and 0.4 gives "0:00".
    const auto whole = static_cast<long long>(std::trunc(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace


// --- Scans ------------------------------------------------------------------------------------

void ImagingManager::scanImagingFolders(const QList<QUrl>& folders)
{
    if (m_isImporting) {
        return;
    }
    const QList<QUrl> list = uniqueUrlsInPathOrder(folders);
    if (list.isEmpty()) {
        return;
    }
    // Set before any work is handed out, since this flag is what turns away a second scan.
    setIsImporting(true);
    setLastImportNewCount(0);
    setImportProgress(0.0);
    setImportCurrent(0);
    setImportTotal(0);
    setImportCurrentTitle(QStringLiteral("Scanning folder..."));
    beginScan(true, list, {});
}

void ImagingManager::scanForNewImaging(const QList<QUrl>& folders, std::function<void(int)> completion)
{
    const QList<QUrl> list = uniqueUrlsInPathOrder(folders);
    if (m_isImporting || list.isEmpty()) {
        // A scan that cannot start reports at once, before this call returns; otherwise the count
        // comes later from the main loop.
        if (completion) {
            completion(0);
        }
        return;
    }
    setIsImporting(true);
    setImportCurrentTitle(QStringLiteral("Scanning for new imaging..."));
    beginScan(false, list, std::move(completion));
}

void ImagingManager::beginScan(bool full, const QList<QUrl>& folders, std::function<void(int)> completion)
{
    m_scan = std::make_unique<ScanRun>();
    m_scan->generation = ++m_scanGeneration;
    m_scan->full = full;
    m_scan->folders = folders;
    m_scan->completion = std::move(completion);
    if (!full) {
        // Only the scan for new files leaves out existing carts. For a full scan the set stays
        // empty, so that the cache alone decides what is read.
        for (const ImagingItem& item : std::as_const(m_items)) {
            m_scan->knownPaths.insert(item.url.path());
        }
    }
    // Access is held from before the listing until the scan ends; each way out (both finish
    // methods, the nothing-new exit and stopScan) must give it back.
    m_scan->access = startImagingFolderAccess(folders);
    discoverFiles();
}

void ImagingManager::runInBackground(std::function<std::function<void()>()> work)
{
    ++m_backgroundWork;
    m_workers.start([this, work = std::move(work)] {
        // `work` runs on the worker and must not touch members that change; what it learns travels
        // in the closure it returns. That closure is posted with this object as its context, so it
        // runs on the main thread and is dropped if the manager is gone.
        std::function<void()> apply = work();
        QMetaObject::invokeMethod(
            this,
            [this, apply = std::move(apply)] {
                // Lowered before `apply`, which may raise it again by starting more work: the
                // listing's closure starts the reads. waitForBackgroundWork looks at the count
                // again only after the event is handled, so it doesn't stop between the two.
                --m_backgroundWork;
                apply();
            },
            Qt::QueuedConnection);
    });
}

void ImagingManager::waitForBackgroundWork()
{
    while (m_backgroundWork > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool ImagingManager::isCurrentScan(quint64 generation) const
{
    return m_scan && m_scan->generation == generation;
}

void ImagingManager::discoverFiles()
{
    const quint64 generation = m_scan->generation;
    // The folders are copied into the closure because m_scan may be reset on the main thread while
    // the worker is still listing.
    runInBackground([this, generation, folders = m_scan->folders]() -> std::function<void()> {
        QList<QUrl> files;
        files.reserve(1000);
        for (const QUrl& folder : folders) {
            files.append(collectAudioFiles(folder));
        }
        return [this, generation, files = std::move(files)]() mutable { filesDiscovered(generation, std::move(files)); };
    });
}

void ImagingManager::filesDiscovered(quint64 generation, QList<QUrl> found)
{
    if (!isCurrentScan(generation)) {
        return;
    }
    // A folder given together with one of its sub-folders lists the same file twice; the doubles
    // go here, before anything is counted.
    const QList<QUrl> files = uniqueUrlsInPathOrder(found);
    QList<QUrl> toRead;
    for (const QUrl& file : files) {
        const QString path = file.path();
        if (!m_metadataCache.contains(path) && !m_scan->knownPaths.contains(path)) {
            toRead.append(file);
        }
    }

    if (m_scan->full) {
        m_scan->files = files;
        // Cached files count as done from the start: 10 files with 7 in the cache give a total of
        // 10, 3 new, current 7 and progress 0.7.
        const int cached = int(files.size() - toRead.size());
        setImportTotal(int(files.size()));
        setImportCurrentTitle(QStringLiteral("Found %1 files...").arg(files.size()));
        setLastImportNewCount(int(toRead.size()));
        setImportCurrent(cached);
        setImportProgress(files.isEmpty() ? 0.0 : double(cached) / double(files.size()));
        readFiles(toRead, cached);
        return;
    }

    m_scan->files = toRead;
    setImportTotal(int(toRead.size()));
    setImportCurrent(0);
    setImportProgress(toRead.isEmpty() ? 1.0 : 0.0);
    if (toRead.isEmpty()) {
        // The run is moved out first, so m_scan is empty and isImporting false when the completion
        // runs; it may therefore start another scan. The local `run` keeps the completion and the
        // access alive until the end.
        std::unique_ptr<ScanRun> run = std::move(m_scan);
        setIsImporting(false);
        setImportCurrentTitle(QString());
        if (run->completion) {
            run->completion(0);
        }
        endSecurityScopedAccess(run->access);
        return;
    }
    readFiles(toRead, 0);
}

void ImagingManager::readFiles(const QList<QUrl>& files, int alreadyDone)
{
    m_scan->throttle.emplace(alreadyDone, int(files.size()));
    m_scan->readsLeft = int(files.size());
    // Only a full scan gets here with nothing to read, when all its files are cached or none were
    // found; the scan for new files has already ended in filesDiscovered.
    if (files.isEmpty()) {
        finishFullScan();
        return;
    }
    m_scan->semaphore = std::make_unique<AsyncSemaphore>(kConcurrentReads);
    const quint64 generation = m_scan->generation;
    for (const QUrl& file : files) {
        // Each file waits for one of the slots, and readFinished frees one per file. Results come
        // back as queued events, so none is applied while this loop is still using m_scan.
        m_scan->semaphore->wait([this, generation, file] { loadImagingMetadata(generation, file); });
    }
}

void ImagingManager::loadImagingMetadata(quint64 generation, const QUrl& file)
{
    // A waiting file may get its slot after its scan was stopped; it then starts no read.
    if (!isCurrentScan(generation)) {
        return;
    }
    // The hand-set category as it stands when the read begins; the segue point as it stands when
    // the read ends.
    std::optional<QString> manualCategory;
    if (auto entry = m_metadataCache.constFind(file.path()); entry != m_metadataCache.cend()) {
        manualCategory = entry->customCategory;
    }
    // The reader is copied too, so that the worker calls its own copy and not the member.
    runInBackground([this, generation, file, manualCategory, reader = m_reader]() -> std::function<void()> {
        const ImagingMediaInfo info = reader(file.path());
        return [this, generation, file, manualCategory, info] {
            // The scan may have ended during the read. Beyond this check m_scan is used without a
            // null test, by storeMetadata for the folders and by readFinished for the counters.
            if (!isCurrentScan(generation)) {
                return;
            }
            storeMetadata(file, manualCategory, info);
            readFinished(file);
        };
    });
}

void ImagingManager::storeMetadata(const QUrl& file, const std::optional<QString>& manualCategory,
    const ImagingMediaInfo& info)
{
    const QString path = file.path();
    ImagingCache entry;
    // An unreadable file gets an entry as well, with its base name as title and no duration. It
    // thus becomes a cart, and later scans find it in the cache and do not read it again.
    entry.title = info.readable && info.title ? *info.title : baseName(file);
    entry.duration = info.readable ? durationText(info.durationSeconds) : std::nullopt;
    entry.type = inferredImagingType(file, m_scan->folders);
    entry.customCategory = manualCategory;
    // The new entry replaces the held one as a whole, so a segue point set while the file was
    // being read has to be carried over.
    if (auto held = m_metadataCache.constFind(path); held != m_metadataCache.cend()) {
        entry.seguePointSeconds = held->seguePointSeconds;
    }
    setCacheEntry(path, entry);
}

void ImagingManager::readFinished(const QUrl& file)
{
    ScanRun& run = *m_scan;
    // Every finished read is counted, but the published values change only when the throttle says
    // so, which spares the views a signal per file.
    if (run.throttle->finishOne(m_clock.monotonicSeconds())) {
        const int completed = run.throttle->completed();
        setImportCurrent(completed);
        // Measured against all files of the scan, not just those read: 8 completed of 10 give 0.8.
        // A total of zero counts as done instead of dividing by it.
        setImportProgress(m_importTotal >= 1 ? double(completed) / double(m_importTotal) : 1.0);
        setImportCurrentTitle(baseName(file));
    }
    // Copied before the slot is freed: signal can set off the next waiting file, and `run` must
    // not be used afterwards unless the scan is still the current one.
    const quint64 generation = run.generation;
    run.semaphore->signal();
    // The order of the test matters: the counter is lowered only if m_scan is still this scan. The
    // read that brings it to 0 goes on to finish.
    if (!isCurrentScan(generation) || --m_scan->readsLeft > 0) {
        return;
    }
    if (m_scan->full) {
        finishFullScan();
    } else {
        finishNewScan();
    }
}

void ImagingManager::finishFullScan()
{
    // Takes the run out of m_scan before the signals below, while its file list and access stay
    // usable to the end of this method.
    std::unique_ptr<ScanRun> run = std::move(m_scan);
    saveCache();
    QList<ImagingItem> carts;
    // The carts follow the path order of the list, and those of files no longer found are dropped.
    // Cached files get their cart here too, although nothing was read for them.
    for (const QUrl& file : std::as_const(run->files)) {
        if (auto entry = m_metadataCache.constFind(file.path()); entry != m_metadataCache.cend()) {
            carts.append(makeCart(file, *entry));
        }
    }
    setItems(carts);
    setIsImporting(false);
    // Set outright, since the throttle may have held back the last steps.
    setImportCurrent(m_importTotal);
    setImportProgress(1.0);
    setImportCurrentTitle(QString());
    endSecurityScopedAccess(run->access);
}

void ImagingManager::finishNewScan()
{
    std::unique_ptr<ScanRun> run = std::move(m_scan);
    saveCache();
    // Existing carts are kept as they are; run->files holds just the newly found files, so no cart
    // is doubled.
    QList<ImagingItem> carts = m_items;
    int added = 0;
    for (const QUrl& file : std::as_const(run->files)) {
        if (auto entry = m_metadataCache.constFind(file.path()); entry != m_metadataCache.cend()) {
            carts.append(makeCart(file, *entry));
            ++added;
        }
    }
    sortByText(carts, [](const ImagingItem& item) { return item.title; });
    setItems(carts);
    setLastImportNewCount(added);
    setIsImporting(false);
    setImportCurrent(m_importTotal);
    setImportProgress(1.0);
    setImportCurrentTitle(QString());
    // Called once the carts and the flag are final, so the callback sees the new library and can
    // start the next scan.
    if (run->completion) {
        run->completion(added);
    }
    endSecurityScopedAccess(run->access);
}

ImagingItem ImagingManager::makeCart(const QUrl& file, const ImagingCache& entry) const
{
    ImagingItem cart;
    cart.url = file;
    cart.title = entry.title;
    cart.duration = entry.duration;
    cart.type = entry.type;
    cart.customCategory = resolveCategory(file, entry.title, entry.customCategory);
    cart.isMetadataLoaded = true;
    // Without a custom category the publish setting of the type's title applies.
    cart.publishMetadata = categoryPublishesMetadata(cart.customCategory.value_or(displayName(entry.type)));
    return cart;
}

QList<QUrl> ImagingManager::collectAudioFiles(const QUrl& folder)
{
    // Uses no member, which is what lets discoverFiles call it on a worker.
    return enumerateAudioFiles(folder.toLocalFile()).files;
}

void ImagingManager::publishCachedCarts()
{
    publishCachedCarts(resolveImagingFolderBookmarks());
}

void ImagingManager::publishCachedCarts(const QList<QUrl>& folders)
{
    if (m_isImporting) {
        return;
    }
    QStringList roots;
    for (const QUrl& folder : folders) {
        roots.append(standardizedPath(folder.path()));
    }
    QList<QUrl> files;
    for (auto it = m_metadataCache.cbegin(); it != m_metadataCache.cend(); ++it) {
        const QString path = standardizedPath(it.key());
        // Both sides are standardized before the comparison, and an entry for the root path itself
        // is left out: only what lies below a folder counts.
        const bool underAFolder = std::any_of(roots.cbegin(), roots.cend(),
            [&path](const QString& root) { return pathIsInFolder(path, root) && path != root; });
        if (underAFolder) {
            // Built from the key as stored, not from the standardized path, so that the look-up by
            // file.path() below finds the entry again.
            files.append(QUrl::fromLocalFile(it.key()));
        }
    }
    QList<ImagingItem> carts;
    for (const QUrl& file : uniqueUrlsInPathOrder(files)) {
        carts.append(makeCart(file, m_metadataCache.value(file.path())));
    }
    setItems(carts);
}

void ImagingManager::stopScan()
{
    if (!m_scan) {
        return;
    }
    std::unique_ptr<ScanRun> run = std::move(m_scan);
    // Reads already handed out still run to their end on the workers; their closures then fail the
    // check in isCurrentScan and change nothing.
    ++m_scanGeneration;
    setIsImporting(false);
    endSecurityScopedAccess(run->access);
}

// --- Folder-category suggestions ----------------------------------------------------------------

void ImagingManager::folderCategorySuggestions(const QUrl& folder,
    std::function<void(QList<ImagingFolderCategorySuggestion>)> done)
{
    // Begun before the worker lists the folder and given back on the main thread after the
    // counting, so both closures carry it along.
    const QList<ImagingFolderAccess> access = startImagingFolderAccess({folder});
    runInBackground([folder, access, done = std::move(done)]() -> std::function<void()> {
        QList<ImagingFolderCategorySuggestion> suggestions;
        const QDir dir(folder.toLocalFile());
        // Without QDir::Hidden, hidden sub-folders are not listed.
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
            const QUrl subfolder = QUrl::fromLocalFile(entry.absoluteFilePath());
            // A sub-folder without audio gives no suggestion. Its plain name becomes the suggested
            // category.
            if (const int count = countImagingAudioFiles(subfolder); count > 0) {
                suggestions.append({subfolder, entry.fileName(), count});
            }
        }
        return [access, suggestions = std::move(suggestions), done]() mutable {
            // Sorted here by category name, which is why the listing above asks for no order. The
            // closure is mutable so that it can sort its own list and then move it into `done`.
            sortByText(suggestions, [](const ImagingFolderCategorySuggestion& s) { return s.categoryName; });
            endSecurityScopedAccess(access);
            done(std::move(suggestions));
        };
    });
}

} // namespace kestovane
