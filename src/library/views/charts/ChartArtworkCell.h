#pragma once

#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/Clock.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace kestovane {

// The cover art of chart and playlist rows that the library does not hold. Its addresses come
// from outside pages, so only what the guarded GET accepts is fetched (https; http only on the
// loopback, for tests): `file:`, `data:` and any other address show the placeholder and make no
// request. An answer is read up to 4 MB within 15 s, whatever its status, and decoded into a
// thumbnail on a worker. Each address is downloaded once at a time, however many cells wait for
// it, and kept in one process-wide cache (300 images, 48 MiB of estimated cost) for chart cells
// only. Main thread only.
namespace ChartArtworkCell {

inline constexpr int kCacheEntryLimit = 300;
inline constexpr qint64 kCacheCostLimit = 48 * 1024 * 1024;
inline constexpr double kDownloadTimeoutSeconds = 15;
inline constexpr qint64 kMaxDownloadBytes = 4 * 1024 * 1024;
inline constexpr double kPlaceholderSymbolScale = 0.42;

std::optional<QImage> cachedImage(const QUrl& url);
void clearImageCache();

using ImageCompletion = std::function<void(const std::optional<QImage>& image)>;
// Downloads and decodes the address, or joins the download of it already under way; the
// completion gets the image, or nothing for a refused address, a failure or bytes that are no
// image (nothing is cached then).
void loadImage(const QUrl& url, ImageCompletion completion,
    const std::shared_ptr<BackgroundTaskRunner>& decoder = BackgroundTaskRunner::threadPool());
// Downloads started since the process began (tests count them).
int downloadsStarted();

// The cell's picture in `rect`: a rounded square of radius 6, the placeholder (the secondary
// colour at 12 % with a music note 0.42 of the edge high at 70 %), the image over it, cropped to
// fill.
void paint(QPainter& painter, const QRectF& rect, const std::optional<QImage>& image);
// Where the placeholder's symbol lies in a cell of `rect`.
QRectF placeholderSymbolRect(const QRectF& rect);

} // namespace ChartArtworkCell

// What one chart artwork cell shows: served at once from the cache, else loaded after a 65 ms wait
// on the Clock (so rows that scroll past cost nothing). A result is shown only while its address
// is still the cell's; a finished download fills the cache either way.
class ChartArtworkLoad final : public QObject {
    Q_OBJECT
public:
    static constexpr double kLoadDelay = 0.065;

    explicit ChartArtworkLoad(QObject* parent = nullptr);
    ~ChartArtworkLoad() override;

    void setURL(const std::optional<QUrl>& url);
    const std::optional<QUrl>& activeURL() const { return m_activeURL; }
    const std::optional<QImage>& image() const { return m_image; }

signals:
    void imageChanged();

private:
    void setImage(std::optional<QImage> image);

    std::optional<QUrl> m_activeURL;
    std::optional<QImage> m_image;
    TimerId m_wait = kNoTimer;
};

} // namespace kestovane
