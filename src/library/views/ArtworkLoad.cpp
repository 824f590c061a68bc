/*
 * Gets a cell's thumbnail from a process-wide cache, or decodes it on a worker after a short wait.
 * Setting a source records its load key and either shows the cached image or starts the timer; the
 * timer starts the decode, whose continuation stores the result. The load key ties these steps
 * together: a late result reaches the cell only if the key has not changed meanwhile.
 */
#include "library/views/ArtworkLoad.h"

#include "library/ArtworkThumbnail.h"
#include "platform/foundation/BoundedFileRead.h"

#include <QCache>
#include <QPointer>

#include <deque>

namespace kestovane {
namespace {

// QCache bounds the cost; the entry count is bounded here, oldest entry first.
struct ThumbnailCache {
    QCache<QString, QImage> images{ArtworkLoad::kCacheCostLimit};
    // Keys in the order they were added. It can still name images that QCache has already evicted
    // for their cost.
    std::deque<QString> insertionOrder;
};

ThumbnailCache& thumbnailCache()
{
    static ThumbnailCache cache;
    return cache;
}

} // namespace

ArtworkLoad::ArtworkLoad(std::shared_ptr<BackgroundTaskRunner> runner, QObject* parent)
    : QObject(parent)
    , m_runner(std::move(runner))
    , m_clock(Clock::shared())
{
}

ArtworkLoad::~ArtworkLoad()
{
    m_clock.cancel(m_wait);
}

std::optional<QImage> ArtworkLoad::cachedThumbnail(const QString& key)
{
    if (const QImage* image = thumbnailCache().images.object(key)) {
        return *image;
    }
    return std::nullopt;
}

void ArtworkLoad::storeThumbnail(const QString& key, const QImage& image)
{
    ThumbnailCache& cache = thumbnailCache();
    const qint64 cost = estimatedImageByteCost(image);
    if (!cache.images.contains(key)) {
        cache.insertionOrder.push_back(key);
    }
    cache.images.insert(key, new QImage(image), cost);
    // The loop stops once the count fits and the oldest key still has its image. Keys evicted by
    // cost are dropped as they reach the front.
    while (cache.insertionOrder.size() > std::size_t(kCacheEntryLimit)
        || (!cache.insertionOrder.empty() && !cache.images.contains(cache.insertionOrder.front()))) {
        cache.images.remove(cache.insertionOrder.front());
        cache.insertionOrder.pop_front();
    }
}

void ArtworkLoad::clearThumbnailCache()
{
    thumbnailCache().images.clear();
    thumbnailCache().insertionOrder.clear();
}

void ArtworkLoad::setSource(const std::optional<QByteArray>& albumArt, const std::optional<QString>& albumArtPath,
    const std::optional<QString>& cacheKey)
{
    const bool hasArtwork = albumArt || albumArtPath;
    const QString key = artworkLoadKey(albumArt, albumArtPath, cacheKey);
    // The same key is left alone while its image is shown or its wait is running. Once the wait
    // has ended without an image, another call starts the load again.
    if (hasArtwork && m_activeCacheKey == key && (m_image || m_wait != kNoTimer)) {
        return;
    }
    m_clock.cancel(m_wait);
    m_wait = kNoTimer;
    if (!hasArtwork) {
        // Clearing the key also makes a decode still under way miss its match, so its picture
        // cannot appear in a cell without artwork.
        m_activeCacheKey.reset();
        setImage(std::nullopt);
        return;
    }
    m_albumArt = albumArt;
    m_albumArtPath = albumArtPath;
    m_activeCacheKey = key;
    if (std::optional<QImage> cached = cachedThumbnail(key)) {
        setImage(std::move(cached));
        return;
    }
    setImage(std::nullopt);
    // A new source within the 45 ms cancels this timer, so of several quick changes only the last
    // is decoded.
    m_wait = m_clock.after(
        kDecodeDelay,
        [this, key] {
            m_wait = kNoTimer;
            decode(key);
        },
        this);
}

void ArtworkLoad::decode(const QString& key)
{
    QPointer<ArtworkLoad> self(this);
    // The worker gets copies of the sources and never looks at the object. The guarded pointer is
    // tested only in the continuation, as the cell may be destroyed during the decode.
    m_runner->start([albumArt = m_albumArt, path = m_albumArtPath, key, self]() -> BackgroundTaskRunner::Continuation {
        std::optional<QByteArray> bytes = albumArt;
        if (!bytes && path) {
            bytes = readBoundedRegularFile(*path, kArtworkFileByteLimit);
        }
        std::optional<QImage> thumbnail = bytes ? makeArtworkThumbnail(*bytes) : std::nullopt;
        return [self, key, thumbnail = std::move(thumbnail)] {
            if (thumbnail) {
                storeThumbnail(key, *thumbnail);
            }
            if (self && self->m_activeCacheKey == key) {
                self->setImage(thumbnail);
            }
        };
    });
}

void ArtworkLoad::setImage(std::optional<QImage> image)
{
    // Equal QImage cache keys mean the same shared pixels, so setting the same image again causes
    // no repaint. The comparison must come before the move, which empties the argument.
    const bool changed = image.has_value() != m_image.has_value() || (image && image->cacheKey() != m_image->cacheKey());
    m_image = std::move(image);
    if (changed) {
        emit imageChanged();
    }
}

} // namespace kestovane
