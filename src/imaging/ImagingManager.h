#pragma once

#include "imaging/ImagingCache.h"
#include "imaging/ImagingCustomizationStore.h"
#include "imaging/ImagingFolderCategorySuggestion.h"
#include "imaging/ImagingFolders.h"
#include "imaging/ImagingItem.h"
#include "imaging/ImagingMediaInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KestovaneObservableModel.h"
#include "platform/foundation/SerialQueue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

// The imaging library: the carts of the operator's imaging folders, the progress of the running
// folder scan, the operator's categories and category rules, and what is known of each file (the
// imaging cache). The application makes one at start-up and keeps it for the life of the process.
//
// Construction reads "imaging_metadata.json" and "imaging_customization.json" from
// "<application data>/ImagingCache" but builds no carts: the first full scan (or
// publishCachedCarts) does. Each file is written 0.12 s after the last of a burst of changes
// (through the Clock), from a copy taken at the last call, on the queue "Kestovane.Imaging.Cache";
// pending writes are flushed when the application quits.
//
// Scans list the folders on a worker, read at most three files at a time on workers, and apply
// every result on the main thread as it comes in. Only one scan runs at a time (isImporting); each
// has a generation number, and results of a scan that was stopped are dropped.
//
// Main thread only.
class ImagingManager final : public KestovaneObservableModel {
    Q_OBJECT
public:
    static constexpr double kSaveDelay = 0.12;
    static constexpr int kConcurrentReads = 3;

    // `reader` reads one file's tags on a worker; the platform's reader when not given.
    explicit ImagingManager(ImagingMediaReader reader = {}, QObject* parent = nullptr);
    // Writes what is still pending.
    ~ImagingManager() override;

    // "<application data>/ImagingCache".
    static QString defaultCacheDir();
    QString cacheDir() const { return m_cacheDir; }

    // --- Observable state ---------------------------------------------------------------------

    const QList<ImagingItem>& items() const { return m_items; }
    bool isImporting() const { return m_isImporting; }
    int lastImportNewCount() const { return m_lastImportNewCount; }
    double importProgress() const { return m_importProgress; }
    int importTotal() const { return m_importTotal; }
    int importCurrent() const { return m_importCurrent; }
    const QString& importCurrentTitle() const { return m_importCurrentTitle; }
    const QList<ImagingCustomCategory>& customCategories() const { return m_customCategories; }
    const QList<ImagingCategoryRule>& categoryRules() const { return m_categoryRules; }
    const QList<ImagingFolderCategoryRule>& folderCategoryRules() const { return m_folderCategoryRules; }
    const QList<ImagingMetadataCategory>& metadataCategories() const { return m_metadataCategories; }
    const ImagingMetadataCache& metadataCache() const { return m_metadataCache; }

    // The published state of the running scan; the scans set it, and the start-up and its views
    // are shown with it by hand in tests.
    void setIsImporting(bool value);
    void setLastImportNewCount(int value);
    void setImportProgress(double value);
    void setImportTotal(int value);
    void setImportCurrent(int value);
    void setImportCurrentTitle(const QString& value);

    // --- Saves ----------------------------------------------------------------------------------

    // Schedules a write of the whole cache (resp. the four customization lists) as they are now.
    void saveCache();
    void saveCustomization();
    // Starts the pending writes at once and waits until every write has reached the disk.
    void flushPendingSaves();
    // Forgets both pending writes, waits for a write under way and writes neither file again in
    // this process (reset and wipe delete them next).
    void dropPendingSaves();

    // --- Scans ----------------------------------------------------------------------------------

    // Replaces the carts with one for every audio file under the folders, reading only the files
    // the cache does not hold. Does nothing while a scan runs or without folders.
    void scanImagingFolders(const QList<QUrl>& folders);
    // Adds carts for the files under the folders that are neither carts nor cached, then sorts
    // all carts by title. `completion` gets the number of carts added (0 when the scan did not
    // start, had no folders or found nothing new), on the main thread, exactly once.
    void scanForNewImaging(const QList<QUrl>& folders, std::function<void(int)> completion);
    // The carts of the cached files under the saved imaging folders (resp. the given ones), in
    // path order, built as a full scan builds them but without reading or listing any file. Does
    // nothing while a scan runs.
    void publishCachedCarts();
    void publishCachedCarts(const QList<QUrl>& folders);
    // Runs the main loop until every piece of work handed to the workers has come back and been
    // applied (a scan therefore runs to its end). For tests; the application never waits.
    void waitForBackgroundWork();
    // The audio files under a folder (hidden files and folders skipped), in walk order; empty when
    // the folder cannot be read. Any thread.
    static QList<QUrl> collectAudioFiles(const QUrl& folder);

    // --- Category rules ---------------------------------------------------------------------------

    // The custom category of a cart: its hand-set category, else the longest applying folder
    // rule, else the first applying keyword rule; trimmed; none when nothing gives a name.
    std::optional<QString> resolveCategory(const QUrl& url, const QString& title,
        const std::optional<QString>& manualCategory) const;
    // Whether carts of the category (a custom category or a type's display title) publish
    // now-playing metadata.
    bool categoryPublishesMetadata(const std::optional<QString>& name) const;
    // Switches the setting of one category, saves, and brings every cart up to date.
    void setCategoryPublishesMetadata(bool publishes, const std::optional<QString>& name);
    // Works out the custom category and the publish flag of every cart again.
    void reapplyCategoryRules();

    // --- Custom categories ----------------------------------------------------------------------

    // Adds a category unless the trimmed name is blank or another category's name matches it;
    // the list stays in name order.
    void addCustomCategory(const QString& name, const QString& colorHex, const QString& iconSymbol);
    // Applies an edited copy of the category with the same id. A rename carries the new name to
    // the carts, their hand-set categories, the rules and the publish setting of the old name. A
    // blank name, an unknown id or a name another category already bears changes nothing.
    void updateCustomCategory(const ImagingCustomCategory& category);
    // Removes the categories of that name with their rules and publish setting; their carts are
    // set to "Uncategorized" by hand.
    void deleteCustomCategory(const QString& name);
    // The colour and symbol of the first custom category of that name; none for a type's title.
    std::optional<QString> categoryColorHex(const std::optional<QString>& name) const;
    std::optional<QString> categoryIconSymbol(const std::optional<QString>& name) const;

    // --- Folder-category suggestions --------------------------------------------------------------

    // The colours given to categories made from suggestions, in turn.
    static const QStringList& suggestionPalette();
    // One suggestion for each direct, visible sub-folder of `folder` that holds audio, in name
    // order. Counted on a worker; `done` gets the list on the main thread (an empty list for a
    // folder that cannot be read).
    void folderCategorySuggestions(const QUrl& folder,
        std::function<void(QList<ImagingFolderCategorySuggestion>)> done);
    // Replaces the folder rules of `parentFolder` and the folders below it by one rule per
    // accepted suggestion, creating the missing categories, then brings the carts up to date.
    void applyFolderCategorySuggestions(const QList<ImagingFolderCategorySuggestion>& suggestions,
        const QUrl& parentFolder);

    // --- Queries and updates ----------------------------------------------------------------------

    // The categories of the carts and the custom categories, each exact text once, in name order.
    QStringList categoryNamesInUse() const;
    // The fifteen type titles and the custom categories, each exact text once, in name order.
    QStringList allCategoryNames() const;
    // The carts listed under the name, in title order.
    QList<ImagingItem> itemsInCustomCategory(const QString& name) const;
    // Sets (or, for none or a blank name, clears) the hand-set category of one cart, creating a
    // custom category for a new name that is no type's title.
    void setCustomCategory(const std::optional<QString>& name, const QUuid& itemId);
    // The segue point kept in the cart's cache entry. Carts without an entry have none and keep
    // none; a point that is not a finite number is not stored.
    std::optional<double> seguePointSeconds(const ImagingItem& item) const;
    // True when the entry was written.
    bool setSeguePoint(std::optional<double> seconds, const ImagingItem& item);
    // Carts without an entry and points that are not finite are skipped; gives the ids of the
    // carts it wrote, so a caller counts only points that were stored.
    QSet<QUuid> applySeguePoints(const QHash<QUuid, double>& points);
    // Stops a running scan, drops every cart and the whole cache (file included, and any cache
    // write still pending). Categories, rules and publish settings stay.
    void clearLibrary();
    // Like clearLibrary, then scans the saved imaging folders afresh.
    void rebuildLibrary();

signals:
    void itemsChanged();
    void isImportingChanged();
    void lastImportNewCountChanged();
    void importProgressChanged();
    void importTotalChanged();
    void importCurrentChanged();
    void importCurrentTitleChanged();
    void customCategoriesChanged();
    void categoryRulesChanged();
    void folderCategoryRulesChanged();
    void metadataCategoriesChanged();
    void metadataCacheChanged();

private:
    struct PendingSave {
        TimerId timer = kNoTimer;
        std::function<void()> write;
    };
    struct ScanRun;

    void setItems(const QList<ImagingItem>& items);
    void setCustomCategories(const QList<ImagingCustomCategory>& value);
    void setCategoryRules(const QList<ImagingCategoryRule>& value);
    void setFolderCategoryRules(const QList<ImagingFolderCategoryRule>& value);
    void setMetadataCategories(const QList<ImagingMetadataCategory>& value);
    void setCacheEntry(const QString& path, const ImagingCache& entry);

    void loadFiles();
    QString filePath(const char* name) const;
    void scheduleWrite(PendingSave& pending, const QString& path, std::function<QByteArray()> encode);
    void startPendingWrite(PendingSave& pending);

    // Runs `work` on a worker; the function it returns is then run on the main thread.
    void runInBackground(std::function<std::function<void()>()> work);

    // The scan machinery shared by the two scans.
    void beginScan(bool full, const QList<QUrl>& folders, std::function<void(int)> completion);
    bool isCurrentScan(quint64 generation) const;
    void discoverFiles();
    void filesDiscovered(quint64 generation, QList<QUrl> files);
    void readFiles(const QList<QUrl>& files, int alreadyDone);
    void loadImagingMetadata(quint64 generation, const QUrl& file);
    void storeMetadata(const QUrl& file, const std::optional<QString>& manualCategory, const ImagingMediaInfo& info);
    void readFinished(const QUrl& file);
    void finishFullScan();
    void finishNewScan();
    ImagingItem makeCart(const QUrl& file, const ImagingCache& entry) const;
    bool isCustomCategoryName(const QString& name, const QUuid& except = {}) const;
    const ImagingCustomCategory* customCategoryNamed(const std::optional<QString>& name) const;
    void renameCategoryOfCarts(const QString& oldName, const QString& newName);
    void renameCategoryInRules(const QString& oldName, const QString& newName);
    // Ends the running scan, if any: its outstanding results are dropped.
    void stopScan();
    void dropCache();

    Clock& m_clock;
    ImagingMediaReader m_reader;
    QString m_cacheDir;

    QList<ImagingItem> m_items;
    bool m_isImporting = false;
    int m_lastImportNewCount = 0;
    double m_importProgress = 0.0;
    int m_importTotal = 0;
    int m_importCurrent = 0;
    QString m_importCurrentTitle;
    QList<ImagingCustomCategory> m_customCategories;
    QList<ImagingCategoryRule> m_categoryRules;
    QList<ImagingFolderCategoryRule> m_folderCategoryRules;
    QList<ImagingMetadataCategory> m_metadataCategories;
    ImagingMetadataCache m_metadataCache;

    // False while a file that could not be read is still in place: it is never written over.
    bool m_mayWriteCache = true;
    bool m_mayWriteCustomization = true;
    PendingSave m_pendingCacheSave;
    PendingSave m_pendingCustomizationSave;

    int m_backgroundWork = 0; // pieces of work not yet back on the main thread
    quint64 m_scanGeneration = 0;
    std::unique_ptr<ScanRun> m_scan;

    SerialQueue m_cacheWriteQueue{QStringLiteral("Kestovane.Imaging.Cache")};
    // Declared last so that it is destroyed first: its destructor waits for running reads,
    // whose results are then dropped with the events of this object.
    QThreadPool m_workers;
};

} // namespace kestovane
