/*
 * Empties the library in memory and on disk, in a fixed order. Both public paths end the running
 * scan, clear the manager's songs, caches and remembered import, reset the counts of the last
 * import, and only then delete the saved files. One path also zeroes the progress fields and stops
 * there; the other goes on to import the saved folders into the empty library.
 */
#include "library/manager/LibraryReset.h"

#include "library/MusicFolderBookmarks.h"
#include "library/MusicLibraryManager.h"
#include "library/manager/LibraryImport.h"
#include "platform/foundation/SerialQueue.h"

#include <QDir>
#include <QFile>

namespace kestovane {

LibraryReset::LibraryReset(MusicLibraryManager& manager)
    : m_manager(manager)
{
}

void LibraryReset::forgetSongs()
{
    m_manager.setSongs({});
    m_manager.m_metadataCache.clear();
    emit m_manager.metadataCacheChanged();
    m_manager.m_droppedDuplicates = {};
    m_manager.libraryImport().forgetLastImport();
    m_manager.m_droppedDuplicatesChanged = false;
    m_manager.m_pendingDroppedDuplicates.reset();
    m_manager.m_artworkMemoryCache.clear();
    m_manager.m_artworkMemoryCacheOrder.clear();
    emit m_manager.artworkMemoryCacheChanged();
    m_manager.setLoadingIDs({});
}

void LibraryReset::deleteSongCacheFiles()
{
    // A save still waiting, or one already on the write queue, would write the old library back
    // after the file is gone.
    m_manager.drop(m_manager.m_pendingCacheSave);
    m_manager.m_cacheWriteQueue->waitUntilIdle();
    const QString metadataPath = QDir(m_manager.m_cacheDir).filePath(QStringLiteral("metadata.json"));
    // The result is not looked at here: the test at the end decides, and a file that is still
    // there keeps saving switched off.
    QFile::remove(metadataPath);
    QFile::remove(QDir(m_manager.m_cacheDir).filePath(QStringLiteral("droppedDuplicates.json")));
    QDir(QDir(m_manager.m_cacheDir).filePath(QStringLiteral("artwork"))).removeRecursively();
    // An unreadable file that could not be kept aside is gone now: the next save may write.
    m_manager.m_metadataFileWritable = !QFile::exists(metadataPath);
}

void LibraryReset::clearLibrary()
{
    // Comes before the clearing, so that nothing the scan still delivers can refill what is
    // emptied below.
    m_manager.libraryImport().endRunningScan();
    forgetSongs();
    m_manager.setImportProgress(0);
    m_manager.setImportTotal(0);
    m_manager.setImportCurrent(0);
    m_manager.setImportCurrentTitle(QString());
    m_manager.setLastImportNewCount(0);
    m_manager.setLastImportDuplicateCount(0);
    m_manager.incrementContentVersion();
    deleteSongCacheFiles();
}

void LibraryReset::rebuildLibrary()
{
    m_manager.libraryImport().endRunningScan();
    forgetSongs();
    m_manager.setLastImportNewCount(0);
    m_manager.setLastImportDuplicateCount(0);
    m_manager.incrementContentVersion();
    deleteSongCacheFiles();
    // Comes last: what this import saves would be lost if the files were deleted after it.
    m_manager.scanMusicFolders(resolveMusicFolderBookmarks());
}

} // namespace kestovane
