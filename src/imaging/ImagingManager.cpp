/*
 * Holds the imaging library in memory, announces changes through signals and saves them to two
 * JSON files after a delay. Loading fills the members first and then rewrites any file that needs
 * repair. A save takes a copy of the state, parks it in a PendingSave behind a timer, and hands it
 * to the write queue when the timer fires or a flush cuts the wait short. The cache is keyed by
 * file path and holds what is kept for each cart, such as its chosen category and segue point, so
 * dropping it loses those too.
 */
#include "imaging/ImagingManager.h"

#include "imaging/ImagingLibraryFiles.h"
#include "imaging/ImagingNames.h"
#include "imaging/ImagingOrder.h"
#include "imaging/ImagingScanRun.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestovane {

ImagingManager::ImagingManager(ImagingMediaReader reader, QObject* parent)
    : KestovaneObservableModel(parent)
    , m_clock(Clock::shared())
    , m_reader(reader ? std::move(reader) : ImagingMediaReader(&readImagingMedia))
    , m_cacheDir(defaultCacheDir())
{
    m_workers.setMaxThreadCount(kConcurrentReads + 1);
    // The folder has to exist before loadFiles(), which may start a repair write straight away.
    QDir().mkpath(m_cacheDir);
    loadFiles();
    // Without an application object there is no quit signal to follow, and the flush in the
    // destructor has to do.
    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &ImagingManager::flushPendingSaves);
    }
    resumeImagingFolderAccess();
}

ImagingManager::~ImagingManager()
{
    m_scanGeneration++;
    // Writes still waiting for their timer would be lost with the object, so they are queued and
    // finished here.
    flushPendingSaves();
}

QString ImagingManager::defaultCacheDir()
{
    return QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("ImagingCache"));
}

QString ImagingManager::filePath(const char* name) const
{
    return QDir(m_cacheDir).filePath(QString::fromLatin1(name));
}

// Sets the members directly instead of through the setters, so loading emits no change signals.
void ImagingManager::loadFiles()
{
    LoadedImagingFile<ImagingMetadataCache> cache = loadImagingMetadataFile(filePath(kImagingMetadataFileName));
    // This has to be set before the repair below, because saveCache() does nothing while writing
    // is not allowed.
    m_mayWriteCache = cache.mayWrite;
    m_metadataCache = std::move(cache.value);

    LoadedImagingFile<ImagingCustomizationStore> customization =
        loadImagingCustomizationFile(filePath(kImagingCustomizationFileName));
    m_mayWriteCustomization = customization.mayWrite;
    ImagingCustomizationStore& store = customization.value;
    // Only the categories are sorted by name; the rule lists and metadata categories keep the
    // order of the file.
    sortByText(store.customCategories, [](const ImagingCustomCategory& category) { return category.name; });
    m_customCategories = std::move(store.customCategories);
    m_categoryRules = std::move(store.categoryRules);
    m_folderCategoryRules = std::move(store.folderCategoryRules);
    m_metadataCategories = std::move(store.metadataCategories);

    // Repairs wait until every member is filled, since saveCustomization() copies all four lists.
    // The save call merely starts the delay; startPendingWrite() then ends it, so the readable
    // entries go to the queue at once.
    if (cache.needsRepair) {
        saveCache();
        startPendingWrite(m_pendingCacheSave);
    }
    if (customization.needsRepair) {
        saveCustomization();
        startPendingWrite(m_pendingCustomizationSave);
    }
}

// --- Observable state -------------------------------------------------------------------------

void ImagingManager::setItems(const QList<ImagingItem>& items)
{
    assignIfChanged(m_items, items, &ImagingManager::itemsChanged);
}

void ImagingManager::setIsImporting(bool value)
{
    assignIfChanged(m_isImporting, value, &ImagingManager::isImportingChanged);
}

void ImagingManager::setLastImportNewCount(int value)
{
    assignIfChanged(m_lastImportNewCount, value, &ImagingManager::lastImportNewCountChanged);
}

void ImagingManager::setImportProgress(double value)
{
    assignIfChanged(m_importProgress, value, &ImagingManager::importProgressChanged);
}

void ImagingManager::setImportTotal(int value)
{
    assignIfChanged(m_importTotal, value, &ImagingManager::importTotalChanged);
}

void ImagingManager::setImportCurrent(int value)
{
    assignIfChanged(m_importCurrent, value, &ImagingManager::importCurrentChanged);
}

void ImagingManager::setImportCurrentTitle(const QString& value)
{
    assignIfChanged(m_importCurrentTitle, value, &ImagingManager::importCurrentTitleChanged);
}

void ImagingManager::setCustomCategories(const QList<ImagingCustomCategory>& value)
{
    assignIfChanged(m_customCategories, value, &ImagingManager::customCategoriesChanged);
}

void ImagingManager::setCategoryRules(const QList<ImagingCategoryRule>& value)
{
    assignIfChanged(m_categoryRules, value, &ImagingManager::categoryRulesChanged);
}

void ImagingManager::setFolderCategoryRules(const QList<ImagingFolderCategoryRule>& value)
{
    assignIfChanged(m_folderCategoryRules, value, &ImagingManager::folderCategoryRulesChanged);
}

void ImagingManager::setMetadataCategories(const QList<ImagingMetadataCategory>& value)
{
    assignIfChanged(m_metadataCategories, value, &ImagingManager::metadataCategoriesChanged);
}

// Changes memory and signals, without comparing with the old entry. The file follows only when
// saveCache() is called, so many entries can share one save.
void ImagingManager::setCacheEntry(const QString& path, const ImagingCache& entry)
{
    m_metadataCache.insert(path, entry);
    emit metadataCacheChanged();
}

// --- Saves ------------------------------------------------------------------------------------

void ImagingManager::saveCache()
{
    if (!m_mayWriteCache) {
        return;
    }
    // The copy is taken now, not when the timer fires, so a change made after this call needs a
    // call of its own to reach the file.
    scheduleWrite(m_pendingCacheSave, filePath(kImagingMetadataFileName),
        [snapshot = m_metadataCache] { return encodeImagingMetadata(snapshot); });
}

void ImagingManager::saveCustomization()
{
    if (!m_mayWriteCustomization) {
        return;
    }
    // One file holds all four lists, so a change to any of them saves them together.
    ImagingCustomizationStore snapshot{m_customCategories, m_categoryRules, m_folderCategoryRules, m_metadataCategories};
    scheduleWrite(m_pendingCustomizationSave, filePath(kImagingCustomizationFileName),
        [snapshot = std::move(snapshot)] { return encodeImagingCustomization(snapshot); });
}

// Replaces a write that is still waiting, both its timer and its content. Three quick changes,
// each within kSaveDelay of the one before, thus end in a single write of the last state.
void ImagingManager::scheduleWrite(PendingSave& pending, const QString& path, std::function<QByteArray()> encode)
{
    m_clock.cancel(pending.timer);
    // The copy travels with the write; encoding and writing happen on the queue.
    pending.write = [this, path, encode = std::move(encode)] {
        // The queued job holds only the path and the encoder, so it touches no member of the
        // manager from the queue's thread.
        m_cacheWriteQueue.async([path, encode] {
            // Every change saves the whole file again, so the next one retries a write that failed.
            if (const FileWriteResult written = writeFileAtomically(path, encode()); !written) {
                std::fputs(QStringLiteral("ImagingManager: could not save %1\n").arg(written.error).toLocal8Bit().constData(), stdout);
                std::fflush(stdout);
            }
        });
    };
    // The record is captured by reference and must outlive the timer. Both callers pass a member
    // of this manager; a local PendingSave would be gone by then.
    pending.timer = m_clock.after(kSaveDelay, [this, &pending] { startPendingWrite(pending); }, this);
}

void ImagingManager::startPendingWrite(PendingSave& pending)
{
    m_clock.cancel(pending.timer);
    pending.timer = kNoTimer;
    // The slot is emptied before the write is called, so a flush after the timer, or a second
    // flush, finds nothing and does not write twice. This only queues the work; waiting for it is
    // up to the caller.
    if (auto write = std::exchange(pending.write, {})) {
        write();
    }
}

// Discards the waiting writes and bars new ones: with both flags cleared, saveCache() and
// saveCustomization() return at once.
void ImagingManager::dropPendingSaves()
{
    for (PendingSave* pending : {&m_pendingCacheSave, &m_pendingCustomizationSave}) {
        m_clock.cancel(pending->timer);
        pending->timer = kNoTimer;
        pending->write = {};
    }
    m_mayWriteCache = false;
    m_mayWriteCustomization = false;
    // A write already on the queue is not cancelled, so it is given time to finish.
    m_cacheWriteQueue.waitUntilIdle();
}

// Queues both writes before waiting, so one wait covers both. The calling thread is blocked until
// the queue is idle.
void ImagingManager::flushPendingSaves()
{
    startPendingWrite(m_pendingCacheSave);
    startPendingWrite(m_pendingCustomizationSave);
    m_cacheWriteQueue.waitUntilIdle();
}

// --- Queries and updates ------------------------------------------------------------------------

QStringList ImagingManager::categoryNamesInUse() const
{
    QStringList names;
    for (const ImagingItem& item : m_items) {
        names.append(imagingCategoryName(item));
    }
    // Adding the custom categories after the carts' names also lists those that no cart uses yet.
    for (const ImagingCustomCategory& category : m_customCategories) {
        names.append(category.name);
    }
    return uniqueNamesInOrder(names);
}

// Unlike categoryNamesInUse(), this starts from the built-in type titles, whether or not a cart
// has that type.
QStringList ImagingManager::allCategoryNames() const
{
    QStringList names;
    for (ImagingType type : allImagingTypes()) {
        names.append(displayName(type));
    }
    for (const ImagingCustomCategory& category : m_customCategories) {
        names.append(category.name);
    }
    return uniqueNamesInOrder(names);
}

QList<ImagingItem> ImagingManager::itemsInCustomCategory(const QString& name) const
{
    QList<ImagingItem> carts;
    for (const ImagingItem& item : m_items) {
        // Takes the name from imagingCategoryName(), as categoryNamesInUse() does, so the two
        // agree on where a cart belongs.
        if (namesMatch(imagingCategoryName(item), name)) {
            carts.append(item);
        }
    }
    sortByText(carts, [](const ImagingItem& item) { return item.title; });
    return carts;
}

// A missing or blank name clears the cart's category, and an unknown id changes nothing. The
// choice goes into the cache entry under the cart's path, not into m_items; reapplyCategoryRules()
// is called afterwards.
void ImagingManager::setCustomCategory(const std::optional<QString>& name, const QUuid& itemId)
{
    const auto item = std::find_if(m_items.cbegin(), m_items.cend(),
        [&itemId](const ImagingItem& held) { return held.id == itemId; });
    if (item == m_items.cend()) {
        return;
    }
    std::optional<QString> value;
    if (name && !trimmedName(*name).isEmpty()) {
        value = trimmedName(*name);
        // A name that is already a built-in type's title needs no custom category of its own.
        const bool isTypeTitle = std::any_of(allImagingTypes().cbegin(), allImagingTypes().cend(),
            [&value](ImagingType type) { return namesMatch(displayName(type), *value); });
        if (!isTypeTitle) {
            addCustomCategory(*value, QStringLiteral("#F59E0B"), QStringLiteral("tag.fill"));
        }
    }
    if (auto entry = m_metadataCache.find(item->url.path()); entry != m_metadataCache.end()) {
        entry->customCategory = value;
        emit metadataCacheChanged();
    }
    saveCache();
    reapplyCategoryRules();
}

std::optional<double> ImagingManager::seguePointSeconds(const ImagingItem& item) const
{
    // An empty result means either that the cart has no cache entry or that its entry has no
    // point; the two are not told apart.
    const auto entry = m_metadataCache.constFind(item.url.path());
    return entry == m_metadataCache.cend() ? std::nullopt : entry->seguePointSeconds;
}

// An empty value clears the point. Without a cache entry, or with a time that is NaN or infinite,
// which JSON numbers cannot express, nothing changes and the result is false.
bool ImagingManager::setSeguePoint(std::optional<double> seconds, const ImagingItem& item)
{
    const auto entry = m_metadataCache.find(item.url.path());
    if (entry == m_metadataCache.end() || (seconds && !std::isfinite(*seconds))) {
        return false;
    }
    entry->seguePointSeconds = seconds;
    emit metadataCacheChanged();
    saveCache();
    return true;
}

// Sets many points with one signal and one save. The result tells the caller which were stored: if
// A is fine, B is NaN and C has no cache entry, it holds only A. Ids that belong to no cart are
// ignored, because the loop runs over the carts.
QSet<QUuid> ImagingManager::applySeguePoints(const QHash<QUuid, double>& points)
{
    QSet<QUuid> written;
    for (const ImagingItem& item : std::as_const(m_items)) {
        const auto point = points.constFind(item.id);
        const auto entry = m_metadataCache.find(item.url.path());
        // The end check must come before the point is dereferenced, so the order of these tests
        // matters.
        if (point == points.cend() || !std::isfinite(*point) || entry == m_metadataCache.end()) {
            continue;
        }
        entry->seguePointSeconds = *point;
        written.insert(item.id);
    }
    if (!written.isEmpty()) {
        emit metadataCacheChanged();
        saveCache();
    }
    return written;
}

// Empties the carts, the cache and the progress fields, but keeps the custom categories and all
// rules, which live in the other file.
void ImagingManager::clearLibrary()
{
    stopScan();
    setItems({});
    dropCache();
    setImportProgress(0.0);
    setImportTotal(0);
    setImportCurrent(0);
    setImportCurrentTitle(QString());
    setLastImportNewCount(0);
}

// Drops the same data as clearLibrary(), then starts a scan of the bookmarked folders, resolved
// afresh from the user defaults.
void ImagingManager::rebuildLibrary()
{
    stopScan();
    setItems({});
    dropCache();
    scanImagingFolders(resolveImagingFolderBookmarks());
}

void ImagingManager::dropCache()
{
    m_metadataCache.clear();
    emit metadataCacheChanged();
    // A write still pending would bring the old entries back after the file is gone.
    m_clock.cancel(m_pendingCacheSave.timer);
    m_pendingCacheSave = {};
    // An earlier save may already be on the queue. Removing the file before it finishes would let
    // that write create it again.
    m_cacheWriteQueue.waitUntilIdle();
    QFile::remove(filePath(kImagingMetadataFileName));
}

} // namespace kestovane
