/*
 * Tries the artwork sources in turn, where a source that is absent, unreadable or undecodable just
 * leads on to the next. The loading variant runs the same search on a worker thread and hands the
 * result back through the main thread's queue.
 */
#include "platform/audio/NowPlayingArtwork.h"

#include "platform/audio/EmbeddedArtwork.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/BoundedFileRead.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QThreadPool>

namespace kestovane {

namespace {

std::optional<QImage> decoded(const QByteArray& bytes)
{
    QImage image;
    // A null image counts as a failure, so callers need only test the optional.
    if (image.loadFromData(bytes) && !image.isNull()) {
        return image;
    }
    return std::nullopt;
}

std::optional<QImage> fromMediaFile(const QUrl& url)
{
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    const bool accessing = Bookmarks::startAccessingSecurityScopedResource(url);
    std::optional<QImage> image;
    for (const QByteArray& picture : readEmbeddedPictures(url.toLocalFile())) {
        // The loop is left with break, not return, so that the access taken above is still given
        // back below.
        if ((image = decoded(picture))) {
            break;
        }
    }
    // Stopping is tied to a successful start, which keeps the two calls paired.
    if (accessing) {
        Bookmarks::stopAccessingSecurityScopedResource(url);
    }
    return image;
}

} // namespace

std::optional<QImage> nowPlayingArtwork(
    const std::optional<QByteArray>& artwork, const std::optional<QString>& artworkPath, const std::optional<QUrl>& mediaURL)
{
    if (artwork) {
        if (auto image = decoded(*artwork)) {
            return image;
        }
    }
    if (artworkPath) {
        if (const std::optional<QByteArray> bytes = readBoundedRegularFile(*artworkPath, kArtworkFileByteLimit)) {
            if (auto image = decoded(*bytes)) {
                return image;
            }
        }
    }
    if (mediaURL) {
        return fromMediaFile(*mediaURL);
    }
    return std::nullopt;
}

void loadNowPlayingArtwork(std::optional<QByteArray> artwork, std::optional<QString> artworkPath,
    std::optional<QUrl> mediaURL, std::function<void(std::optional<QImage>)> done)
{
    // The lambda owns its arguments because it runs after the caller has returned; it is mutable
    // so that `done` can be moved onward.
    workerThreadPool().start([artwork = std::move(artwork), artworkPath = std::move(artworkPath),
                                             mediaURL = std::move(mediaURL), done = std::move(done)]() mutable {
        std::optional<QImage> image = nowPlayingArtwork(artwork, artworkPath, mediaURL);
        // `done` is also called when no image was found, with an empty optional.
        runOnMainThread([done = std::move(done), image = std::move(image)]() mutable { done(std::move(image)); });
    });
}

} // namespace kestovane
