#include "library/MusicLibraryManager.h"

#include "library/LibrarySortOrders.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

// Publishing a large cache at once holds the main thread for a good part of a second (50,000
// songs): the paths are picked and put in path order on a worker, from a snapshot of the cache,
// and the songs are then made on the main thread a slice at a time, one slice per clock turn.

namespace kestovane {

namespace {

QList<QUrl> cachedFilesUnder(const QHash<QString, SongCache>& cache, const QList<QUrl>& folders)
{
    QStringList roots;
    for (const QUrl& folder : distinctUrlsInPathOrder(folders)) {
        roots.append(folder.path().endsWith(u'/') ? folder.path() : folder.path() + u'/');
    }
    QList<QUrl> files;
    for (auto entry = cache.constBegin(); entry != cache.constEnd(); ++entry) {
        const QString& path = entry.key();
        if (std::any_of(roots.cbegin(), roots.cend(), [&path](const QString& root) { return path.startsWith(root); })) {
            files.append(QUrl::fromLocalFile(path));
        }
    }
    sortUrlsInPathOrder(files);
    return files;
}

} // namespace

struct MusicLibraryManager::SlicedPublication {
    QList<QUrl> files;
    QList<Song> songs;
    qsizetype next = 0;
    quint64 clearCount = 0;
    std::function<void()> done;
};

void MusicLibraryManager::publishCachedSongsInSlices(const QList<QUrl>& folders, std::function<void()> done)
{
    auto publication = std::make_shared<SlicedPublication>();
    publication->clearCount = m_clearCount;
    publication->done = std::move(done);
    QtConcurrent::run([cache = m_metadataCache, folders] { return cachedFilesUnder(cache, folders); })
        .then(this, [this, publication](QList<QUrl> files) {
            publication->files = std::move(files);
            publication->songs.reserve(publication->files.size());
            publishNextSlice(publication);
        });
}

void MusicLibraryManager::publishNextSlice(const std::shared_ptr<SlicedPublication>& publication)
{
    // An import or a clear that began meanwhile has the last word.
    if (publication->clearCount != m_clearCount || m_isImporting || m_isScanning) {
        publication->done();
        return;
    }
    const qsizetype count = std::min(kPublicationSlice, publication->files.size() - publication->next);
    publication->songs.append(assembleSongs(publication->files.mid(publication->next, count)));
    publication->next += count;
    if (publication->next < publication->files.size()) {
        m_clock.after(0, [this, publication] { publishNextSlice(publication); }, this);
        return;
    }
    setSongs(std::move(publication->songs));
    incrementContentVersion();
    publication->done();
}

} // namespace kestovane
