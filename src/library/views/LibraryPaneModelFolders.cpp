/*
 * Manages the operator's song folders: opening the editor on a new or existing one, saving,
 * deleting, and assigning the selected songs. The editor works on a copy in editingBucket, filled
 * before sheetsChanged is emitted, and the library changes only when that copy is saved.
 */
#include "library/views/LibraryPaneModel.h"

namespace kestovane {

void LibraryPaneModel::beginNewFolder()
{
    editingBucket = MusicCustomBucket{};
    editingBucket.colorHex = QStringLiteral("#3B82F6");
    editingBucket.iconSymbol = QStringLiteral("folder.fill");
    showBucketEditor = true;
    emit sheetsChanged();
}

void LibraryPaneModel::editFolder(const MusicCustomBucket& bucket)
{
    editingBucket = bucket;
    showBucketEditor = true;
    emit sheetsChanged();
}

void LibraryPaneModel::deleteFolder(const MusicCustomBucket& bucket)
{
    if (m_library) {
        m_library->deleteCustomBucket(bucket.id);
    }
    // The folder filter is held by name, so it is cleared when the deleted folder's name is the
    // one selected.
    if (m_selectedCustomBucket == bucket.name) {
        setSelectedCustomBucket(std::nullopt);
    }
}

bool LibraryPaneModel::saveEditedFolder(const MusicCustomBucket& bucket)
{
    if (!m_library) {
        return false;
    }
    const QList<MusicCustomBucket>& buckets = m_library->customBuckets();
    // The id decides between update and create, so a renamed folder is still updated.
    const bool exists = std::any_of(buckets.cbegin(), buckets.cend(), [&](const auto& each) { return each.id == bucket.id; });
    return exists ? m_library->updateCustomBucket(bucket) : m_library->createCustomBucket(bucket.name, bucket.colorHex, bucket.iconSymbol);
}

void LibraryPaneModel::assignSelectionToFolder(const std::optional<QString>& name)
{
    if (!m_library) {
        return;
    }
    QSet<QUuid> ids;
    for (const Song& song : selectedSongsForAction()) {
        ids.insert(song.id);
    }
    m_library->assignCustomBucket(name, ids);
}

void LibraryPaneModel::clearSongSelection()
{
    setSelection(std::nullopt, {}, std::nullopt);
}

} // namespace kestovane
