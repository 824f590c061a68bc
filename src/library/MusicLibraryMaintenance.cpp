/*
 * Empties or rebuilds the music library and keeps the user's custom folders in step with the songs
 * filed in them. A song refers to its folder by name rather than by id, so a rename or delete has
 * to rewrite the matching songs as well as the folder list. That folder name is held both in the
 * song list and in the metadata cache, which is looked up by the path of the song's URL, and the
 * methods here change the two together. Edits are made on a copy of a list, which is then handed
 * to its setter, and saves are scheduled rather than written on the spot.
 */
#include "library/MusicLibraryManager.h"

#include "library/LibrarySortOrders.h"
#include "library/LibraryText.h"
#include "library/MusicFolderBookmarks.h"
#include "platform/foundation/SerialQueue.h"

#include <QDir>
#include <QFile>

namespace kestovane {

namespace {

// The look given to a folder that comes into being because songs were assigned to a name not yet
// in use.
const QString kDefaultBucketColor = QStringLiteral("#3B82F6");
const QString kDefaultBucketSymbol = QStringLiteral("folder.fill");

// Folder names match ignoring letter case only, the same in every locale.
bool sameBucketName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// A song without a folder matches no name, not even an empty one.
bool isInBucket(const std::optional<QString>& customBucket, const QString& name)
{
    return customBucket && sameBucketName(*customBucket, name);
}

} // namespace

// --- Clearing and rebuilding ---

void MusicLibraryManager::forgetSongs()
{
    // Only state held in memory is reset here, and the custom folder list is left alone. Callers
    // delete the files on disk separately through deleteSongCacheFiles.
    setSongs({});
    m_metadataCache.clear();
    emit metadataCacheChanged();
    m_droppedDuplicates = {};
    m_lastImport = {};
    m_droppedDuplicatesChanged = false;
    m_pendingDroppedDuplicates.reset();
    m_artworkMemoryCache.clear();
    m_artworkMemoryCacheOrder.clear();
    emit artworkMemoryCacheChanged();
    setLoadingIDs({});
}

void MusicLibraryManager::deleteSongCacheFiles()
{
    // A save still waiting, or one already on the write queue, would write the old library back
    // after the file is gone.
    drop(m_pendingCacheSave);
    // Waiting comes after the drop, so the dropped save cannot join the queue once it has drained.
    // This blocks the calling thread until writes in progress are done.
    m_cacheWriteQueue->waitUntilIdle();
    const QString metadataPath = QDir(m_cacheDir).filePath(QStringLiteral("metadata.json"));
    QFile::remove(metadataPath);
    QFile::remove(QDir(m_cacheDir).filePath(QStringLiteral("droppedDuplicates.json")));
    QDir(QDir(m_cacheDir).filePath(QStringLiteral("artwork"))).removeRecursively();
    // An unreadable file that could not be kept aside is gone now: the next save may write.
    m_metadataFileWritable = !QFile::exists(metadataPath);
}

// The import counters are zeroed here because no scan follows, and the songs stay gone until
// something imports them again.
void MusicLibraryManager::clearLibrary()
{
    endRunningScan();
    forgetSongs();
    setImportProgress(0);
    setImportTotal(0);
    setImportCurrent(0);
    setImportCurrentTitle(QString());
    setLastImportNewCount(0);
    setLastImportDuplicateCount(0);
    incrementContentVersion();
    deleteSongCacheFiles();
}

void MusicLibraryManager::rebuildLibrary()
{
    endRunningScan();
    forgetSongs();
    setLastImportNewCount(0);
    setLastImportDuplicateCount(0);
    incrementContentVersion();
    deleteSongCacheFiles();
    // The scan must come last: started any earlier, its results would be wiped by the reset or its
    // cache files deleted.
    scanMusicFolders(resolveMusicFolderBookmarks());
}

// --- Custom folders ---

std::optional<MusicCustomBucket> MusicLibraryManager::customBucketNamed(const QString& name) const
{
    const QString trimmed = trimmedText(name);
    for (const MusicCustomBucket& bucket : m_customBuckets) {
        if (sameBucketName(bucket.name, trimmed)) {
            return bucket;
        }
    }
    return std::nullopt;
}

// Moves the songs of one folder to another name, or out of any folder when newName is nullopt. It
// schedules no save and leaves the content version alone, so callers do both.
void MusicLibraryManager::refileSongs(const QString& name, const std::optional<QString>& newName)
{
    QList<Song> songs = m_songs;
    for (Song& song : songs) {
        if (!isInBucket(song.customBucket, name)) {
            continue;
        }
        song.customBucket = newName;
        if (auto entry = m_metadataCache.find(song.url.path()); entry != m_metadataCache.end()) {
            entry->customBucket = newName;
        }
    }
    setSongs(std::move(songs));
    emit metadataCacheChanged();
}

bool MusicLibraryManager::createCustomBucket(const QString& name, const QString& colorHex, const QString& iconSymbol)
{
    const QString trimmed = trimmedText(name);
    // The lookup ignores case, so with "Jazz" present a request for " jazz " is refused.
    if (trimmed.isEmpty() || customBucketNamed(trimmed)) {
        return false;
    }
    MusicCustomBucket bucket;
    bucket.name = trimmed;
    bucket.colorHex = colorHex;
    bucket.iconSymbol = iconSymbol;
    QList<MusicCustomBucket> buckets = m_customBuckets;
    buckets.append(bucket);
    sortBucketsByName(buckets);
    setCustomBuckets(std::move(buckets));
    scheduleCustomizationSave();
    return true;
}

bool MusicLibraryManager::updateCustomBucket(const MusicCustomBucket& changed)
{
    const QString newName = trimmedText(changed.name);
    if (newName.isEmpty()) {
        return false;
    }
    QList<MusicCustomBucket> buckets = m_customBuckets;
    // The iterator points into the local copy, so writing through it leaves m_customBuckets
    // unchanged until the setter runs. The name check below uses cbegin and cend, which do not
    // detach the list and so keep the iterator valid.
    const auto found = std::find_if(buckets.begin(), buckets.end(), [&](const auto& bucket) { return bucket.id == changed.id; });
    if (found == buckets.end()) {
        return false;
    }
    // Two folders of one name would show the same songs, and deleting either would empty both.
    const bool nameTaken = std::any_of(buckets.cbegin(), buckets.cend(),
        [&](const auto& bucket) { return bucket.id != changed.id && sameBucketName(bucket.name, newName); });
    if (nameTaken) {
        return false;
    }
    const QString oldName = found->name;
    found->name = newName;
    found->colorHex = changed.colorHex;
    found->iconSymbol = changed.iconSymbol;
    setCustomBuckets(std::move(buckets));
    // A change of colour, symbol or letter case ends here. After "Jazz" becomes "JAZZ", songs
    // still filed under "Jazz" match the folder, so none need rewriting.
    if (sameBucketName(oldName, newName)) {
        scheduleCustomizationSave();
        return true;
    }
    refileSongs(oldName, newName);
    scheduleMetadataCacheSave();
    incrementContentVersion();
    scheduleCustomizationSave();
    return true;
}

bool MusicLibraryManager::deleteCustomBucket(const QUuid& id)
{
    const auto found = std::find_if(m_customBuckets.cbegin(), m_customBuckets.cend(), [&](const auto& bucket) { return bucket.id == id; });
    if (found == m_customBuckets.cend()) {
        return false;
    }
    // The name is copied out because the iterator points into m_customBuckets, which the setter is
    // about to replace, and refileSongs still needs it afterwards.
    const QString name = found->name;
    QList<MusicCustomBucket> buckets = m_customBuckets;
    buckets.removeIf([&](const MusicCustomBucket& bucket) { return bucket.id == id; });
    setCustomBuckets(std::move(buckets));
    refileSongs(name, std::nullopt);
    scheduleCustomizationSave();
    scheduleMetadataCacheSave();
    incrementContentVersion();
    return true;
}

// Only the song's id is used: the library's own entry changes, not the object passed in. The
// result is false when no song in the library has that id.
bool MusicLibraryManager::assignCustomBucket(const std::optional<QString>& name, const Song& song)
{
    return assignCustomBucket(name, QSet<QUuid>{song.id}) > 0;
}

qint64 MusicLibraryManager::assignCustomBucket(const std::optional<QString>& name, const QSet<QUuid>& ids)
{
    std::optional<QString> bucket;
    // A missing or blank name takes the songs out of their folder, while " Jazz " files them under
    // "Jazz".
    if (name && !trimmedText(*name).isEmpty()) {
        bucket = trimmedText(*name);
    }
    // One copy of the list and one announcement for the whole selection: a copy per song held the
    // window for seconds in a large library.
    QList<Song> songs = m_songs;
    qint64 filed = 0;
    bool cacheChanged = false;
    for (Song& song : songs) {
        if (!ids.contains(song.id)) {
            continue;
        }
        song.customBucket = bucket;
        // Counts songs found, including those already in this folder, so the result can exceed the
        // number that really changed.
        ++filed;
        if (auto entry = m_metadataCache.find(song.url.path()); entry != m_metadataCache.end()) {
            entry->customBucket = bucket;
            cacheChanged = true;
        }
    }
    // When none of the ids are in the library, nothing is announced or saved and no folder is
    // created.
    if (filed == 0) {
        return 0;
    }
    setSongs(std::move(songs));
    if (bucket) {
        // The result can be ignored: if the folder exists, the call returns false and its colour
        // and symbol stay as they are. A new folder schedules its own customization save.
        createCustomBucket(*bucket, kDefaultBucketColor, kDefaultBucketSymbol);
    }
    if (cacheChanged) {
        emit metadataCacheChanged();
    }
    scheduleMetadataCacheSave();
    incrementContentVersion();
    return filed;
}

} // namespace kestovane
