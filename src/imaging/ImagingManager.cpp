#include "imaging/ImagingManager.h"

#include "platform/foundation/StoredFolderBookmarks.h"

namespace kestovane {

ImagingManager::ImagingManager(QObject* parent)
    : KestovaneObservableModel(parent)
{
}

ImagingManager::~ImagingManager() = default;

void ImagingManager::scanImagingFolders(const QList<QUrl>& folders)
{
    ++m_scanCalls;
    m_lastScannedFolders = folders;
}

void ImagingManager::publishCachedCarts(const QList<QUrl>& folders)
{
    ++m_publishCalls;
    m_lastPublishedFolders = folders;
}

QList<QUrl> resolveImagingFolderBookmarks()
{
    return loadBookmarkedFolderURLs(QStringLiteral("imagingFolderBookmarks"), QStringLiteral("imagingFolderBookmark"));
}

} // namespace kestovane
