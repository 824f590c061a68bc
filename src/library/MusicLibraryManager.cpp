#include "library/MusicLibraryManager.h"

#include "platform/foundation/StoredFolderBookmarks.h"

namespace kestovane {

MusicLibraryManager::MusicLibraryManager(QObject* parent)
    : KestovaneObservableModel(parent)
{
}

MusicLibraryManager::~MusicLibraryManager() = default;

void MusicLibraryManager::scanMusicFolders(const QList<QUrl>& folders)
{
    ++m_scanCalls;
    m_lastScannedFolders = folders;
}

void MusicLibraryManager::publishCachedSongs()
{
    ++m_publishCalls;
}

QList<QUrl> resolveMusicFolderBookmarks()
{
    return loadBookmarkedFolderURLs(QStringLiteral("musicFolderBookmarks"), QStringLiteral("musicFolderBookmark"));
}

} // namespace kestovane
