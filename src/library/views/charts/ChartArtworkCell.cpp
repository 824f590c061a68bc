/*
 * Serves cover art for chart rows from memory or the web, and paints it. An address given to
 * ChartArtworkLoad is answered from the cache at once, or after a short wait goes to loadImage,
 * which fetches the bytes, has them decoded on a worker, stores the thumbnail and then calls
 * everyone waiting for that address. The cache, the waiting lists and the download count are
 * process-wide statics without a lock, so only the decoding may leave the main thread.
 */
#include "library/views/charts/ChartArtworkCell.h"

#include "library/ArtworkThumbnail.h"
#include "library/views/ArtworkCell.h"
#include "platform/foundation/GuardedGet.h"
#include "platform/foundation/ServiceBaseAddress.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QCache>
#include <QHash>
#include <QPainter>
#include <QPointer>

#include <deque>

namespace kestovane {
namespace ChartArtworkCell {
namespace {

// QCache bounds the cost; the entry count is bounded here, oldest entry first.
struct ImageCache {
    QCache<QString, QImage> images{kCacheCostLimit};
    std::deque<QString> insertionOrder;
};

ImageCache& imageCache()
{
    static ImageCache cache;
    return cache;
}

void storeImage(const QUrl& url, const QImage& image)
{
    ImageCache& cache = imageCache();
    const QString key = url.toString(QUrl::FullyEncoded);
    if (!cache.images.contains(key)) {
        cache.insertionOrder.push_back(key);
    }
    // The cache owns this copy and deletes it on replacement or eviction; an image costing more
    // than the whole limit is deleted at once.
    cache.images.insert(key, new QImage(image), estimatedImageByteCost(image));
    // QCache also evicts by itself when the cost limit is passed, so the order list can name keys
    // whose image is gone; those are shed on reaching the front. A 301st key removes the oldest
    // image and leaves 300.
    while (cache.insertionOrder.size() > std::size_t(kCacheEntryLimit)
        || (!cache.insertionOrder.empty() && !cache.images.contains(cache.insertionOrder.front()))) {
        cache.images.remove(cache.insertionOrder.front());
        cache.insertionOrder.pop_front();
    }
}

// The cells waiting for each address under download.
QHash<QString, QList<ImageCompletion>>& waiting()
{
    static QHash<QString, QList<ImageCompletion>> completions;
    return completions;
}

int& downloadCount()
{
    static int count = 0;
    return count;
}

void finish(const QString& key, const std::optional<QImage>& image)
{
    // Taking the list out first lets a completion ask for the same address again: that starts a
    // new download instead of growing the list being walked.
    const QList<ImageCompletion> completions = waiting().take(key);
    for (const ImageCompletion& completion : completions) {
        completion(image);
    }
}

} // namespace

std::optional<QImage> cachedImage(const QUrl& url)
{
    if (const QImage* image = imageCache().images.object(url.toString(QUrl::FullyEncoded))) {
        return *image;
    }
    return std::nullopt;
}

void clearImageCache()
{
    imageCache().images.clear();
    imageCache().insertionOrder.clear();
}

int downloadsStarted()
{
    return downloadCount();
}

void loadImage(const QUrl& url, ImageCompletion completion, const std::shared_ptr<BackgroundTaskRunner>& decoder)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    // Read before the append, because operator[] creates the entry.
    const bool underWay = waiting().contains(key);
    waiting()[key].append(std::move(completion));
    if (underWay) {
        return;
    }
    GuardedGetRequest request;
    request.url = url;
    request.timeoutSeconds = kDownloadTimeoutSeconds;
    request.maxBodyBytes = kMaxDownloadBytes;
    if (isFetchableWebAddress(url)) {
        ++downloadCount();
    }
    guardedGet(request, [url, key, decoder](const GuardedGetResult& result) {
        if (!result.isAnswered()) {
            finish(key, std::nullopt);
            return;
        }
        // The outer function works on its own copy of the bytes; the one it returns changes the
        // shared state, storing before finishing so that completions already find the image
        // cached.
        decoder->start([url, key, bytes = result.body] {
            std::optional<QImage> image = makeArtworkThumbnail(bytes);
            return [url, key, image = std::move(image)] {
                if (image) {
                    storeImage(url, *image);
                }
                finish(key, image);
            };
        });
    });
}

QRectF placeholderSymbolRect(const QRectF& rect)
{
    // Sized by the width alone: a cell 40 wide gets a symbol of 16.8, inset 11.6 from each side.
    const double side = kPlaceholderSymbolScale * rect.width();
    return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

void paint(QPainter& painter, const QRectF& rect, const std::optional<QImage>& image)
{
    ArtworkCell::paintRoundedArtwork(painter, rect, image, namedColor(NamedColor::secondaryLabel, 0.12), [&rect](QPainter& p) {
        SymbolIcons::paint(p, placeholderSymbolRect(rect), QStringLiteral("music.note"), namedColor(NamedColor::secondaryLabel, 0.7));
    });
}

} // namespace ChartArtworkCell

ChartArtworkLoad::ChartArtworkLoad(QObject* parent)
    : QObject(parent)
{
}

ChartArtworkLoad::~ChartArtworkLoad()
{
    Clock::shared().cancel(m_wait);
}

void ChartArtworkLoad::setURL(const std::optional<QUrl>& url)
{
    // The same address is left alone while its image is shown or its wait runs; after a failure,
    // setting it again makes a new attempt.
    if (url == m_activeURL && (m_image || m_wait != kNoTimer)) {
        return;
    }
    Clock::shared().cancel(m_wait);
    m_wait = kNoTimer;
    m_activeURL = url;
    if (!url) {
        setImage(std::nullopt);
        return;
    }
    if (std::optional<QImage> cached = ChartArtworkCell::cachedImage(*url)) {
        setImage(std::move(cached));
        return;
    }
    setImage(std::nullopt);
    m_wait = Clock::shared().after(
        kLoadDelay,
        [this, address = *url] {
            m_wait = kNoTimer;
            QPointer<ChartArtworkLoad> self(this);
            ChartArtworkCell::loadImage(address, [self, address](const std::optional<QImage>& image) {
                if (self && self->m_activeURL == address && image) {
                    self->setImage(image);
                }
            });
        },
        this);
}

void ChartArtworkLoad::setImage(std::optional<QImage> image)
{
    // Copies of one QImage share a cache key, so setting the same picture again emits nothing. The
    // comparison has to come before the move.
    const bool changed = image.has_value() != m_image.has_value() || (image && image->cacheKey() != m_image->cacheKey());
    m_image = std::move(image);
    if (changed) {
        emit imageChanged();
    }
}

} // namespace kestovane
