/*
 * Creates, changes and removes the library's folders and files songs in them. A song refers to its
 * folder by name and not by id, so a rename or removal also rewrites the name in the filed songs
 * and in their cache entries. Each change works on a copy of the manager's list, hands it back
 * through the manager's setter and then schedules the saves. The manager owns all this state; the
 * class holds only a reference to it.
 */
#include "library/manager/CustomFolders.h"

#include "library/LibrarySortOrders.h"
#include "library/LibraryText.h"
#include "library/MusicLibraryManager.h"

namespace kestovane {

namespace {

const QString kDefaultBucketColor = QStringLiteral("#3B82F6");
const QString kDefaultBucketSymbol = QStringLiteral("folder.fill");

// Folder names match ignoring letter case only, the same in every locale.
bool sameBucketName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// A song without a folder is in none, whatever the name.
bool isInBucket(const std::optional<QString>& customBucket, const QString& name)
{
    return customBucket && sameBucketName(*customBucket, name);
}

} // namespace

CustomFolders::CustomFolders(MusicLibraryManager& manager)
    : m_manager(manager)
{
}

// Only the argument needs trimming, since the names are stored trimmed. The folder found is
// returned as a copy, so changing it does not change the list.
std::optional<MusicCustomBucket> CustomFolders::customBucketNamed(const QString& name) const
{
    const QString trimmed = trimmedText(name);
    for (const MusicCustomBucket& bucket : m_manager.m_customBuckets) {
        if (sameBucketName(bucket.name, trimmed)) {
            return bucket;
        }
    }
    return std::nullopt;
}

// Entries are looked up by the path of the song's URL; a song without one changes in the list
// alone. Saving and raising the content version are left to the callers.
void CustomFolders::refileSongs(const QString& name, const std::optional<QString>& newName)
{
    QList<Song> songs = m_manager.m_songs;
    for (Song& song : songs) {
        if (!isInBucket(song.customBucket, name)) {
            continue;
        }
        song.customBucket = newName;
        if (auto entry = m_manager.m_metadataCache.find(song.url.path()); entry != m_manager.m_metadataCache.end()) {
            entry->customBucket = newName;
        }
    }
    m_manager.setSongs(std::move(songs));
    emit m_manager.metadataCacheChanged();
}

bool CustomFolders::createCustomBucket(const QString& name, const QString& colorHex, const QString& iconSymbol)
{
    const QString trimmed = trimmedText(name);
    // With "Rock" in the list, " rock " is refused: it is trimmed first and then compared ignoring
    // case.
    if (trimmed.isEmpty() || customBucketNamed(trimmed)) {
        return false;
    }
    MusicCustomBucket bucket;
    bucket.name = trimmed;
    bucket.colorHex = colorHex;
    bucket.iconSymbol = iconSymbol;
    QList<MusicCustomBucket> buckets = m_manager.m_customBuckets;
    buckets.append(bucket);
    sortBucketsByName(buckets);
    m_manager.setCustomBuckets(std::move(buckets));
    m_manager.scheduleCustomizationSave();
    return true;
}

bool CustomFolders::updateCustomBucket(const MusicCustomBucket& changed)
{
    const QString newName = trimmedText(changed.name);
    if (newName.isEmpty()) {
        return false;
    }
    QList<MusicCustomBucket> buckets = m_manager.m_customBuckets;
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
    // Kept before the new name overwrites it: refileSongs() finds the songs by the name they still
    // bear.
    const QString oldName = found->name;
    found->name = newName;
    found->colorHex = changed.colorHex;
    found->iconSymbol = changed.iconSymbol;
    m_manager.setCustomBuckets(std::move(buckets));
    // A change of letter case alone, such as "jazz" to "Jazz", moves no songs: they are matched
    // ignoring case, so those filed under the old spelling still belong.
    if (sameBucketName(oldName, newName)) {
        m_manager.scheduleCustomizationSave();
        return true;
    }
    refileSongs(oldName, newName);
    m_manager.scheduleMetadataCacheSave();
    m_manager.incrementContentVersion();
    m_manager.scheduleCustomizationSave();
    return true;
}

bool CustomFolders::deleteCustomBucket(const QUuid& id)
{
    const auto found = std::find_if(m_manager.m_customBuckets.cbegin(), m_manager.m_customBuckets.cend(), [&](const auto& bucket) { return bucket.id == id; });
    if (found == m_manager.m_customBuckets.cend()) {
        return false;
    }
    // Copied now, because `found` points into the list that setCustomBuckets() replaces.
    const QString name = found->name;
    QList<MusicCustomBucket> buckets = m_manager.m_customBuckets;
    buckets.removeIf([&](const MusicCustomBucket& bucket) { return bucket.id == id; });
    m_manager.setCustomBuckets(std::move(buckets));
    refileSongs(name, std::nullopt);
    m_manager.scheduleCustomizationSave();
    m_manager.scheduleMetadataCacheSave();
    m_manager.incrementContentVersion();
    return true;
}

// Only the song's id is used; the result is false when the library holds no song of that id.
bool CustomFolders::assignCustomBucket(const std::optional<QString>& name, const Song& song)
{
    return assignCustomBucket(name, QSet<QUuid>{song.id}) > 0;
}

qint64 CustomFolders::assignCustomBucket(const std::optional<QString>& name, const QSet<QUuid>& ids)
{
    std::optional<QString> bucket;
    if (name && !trimmedText(*name).isEmpty()) {
        bucket = trimmedText(*name);
    }
    // One copy of the list and one announcement for the whole selection: a copy per song held the
    // window for seconds in a large library.
    QList<Song> songs = m_manager.m_songs;
    qint64 filed = 0;
    bool cacheChanged = false;
    for (Song& song : songs) {
        if (!ids.contains(song.id)) {
            continue;
        }
        song.customBucket = bucket;
        // Songs taken out of a folder count too, as do those that were in the named folder
        // already.
        ++filed;
        if (auto entry = m_manager.m_metadataCache.find(song.url.path()); entry != m_manager.m_metadataCache.end()) {
            entry->customBucket = bucket;
            cacheChanged = true;
        }
    }
    // Ids that match no song end here, before a folder is made that nothing would be filed in.
    if (filed == 0) {
        return 0;
    }
    m_manager.setSongs(std::move(songs));
    if (bucket) {
        // A name already taken is refused there, so an existing folder keeps its colour and symbol
        // and the defaults reach only a new one.
        createCustomBucket(*bucket, kDefaultBucketColor, kDefaultBucketSymbol);
    }
    if (cacheChanged) {
        emit m_manager.metadataCacheChanged();
    }
    m_manager.scheduleMetadataCacheSave();
    m_manager.incrementContentVersion();
    return filed;
}

} // namespace kestovane
