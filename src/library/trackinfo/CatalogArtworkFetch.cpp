/*
 * Downloads a picture, decodes it on a worker thread and hands it to the completion. A failed
 * request, a status outside 200 to 299 or bytes that cannot be decoded give a null image. A
 * cancelled fetch makes no call at all, so a caller must not wait for one.
 */
#include "library/trackinfo/CatalogArtworkFetch.h"

#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/GuardedGet.h"

namespace kestovane::TrackInfoService {

void fetchCatalogArtwork(const QUrl& url, std::function<void(const QImage&)> completion, const CancellationPtr& cancellation)
{
    GuardedGetRequest request;
    request.url = url;
    request.timeoutSeconds = 30;
    request.maxBodyBytes = kMaxArtworkBytes;
    guardedGet(request, [completion = std::move(completion), cancellation](const GuardedGetResult& result) {
        if (result.outcome == GuardedGetResult::Outcome::cancelled) {
            return;
        }
        if (!result.isAnswered() || result.status < 200 || result.status > 299) {
            completion(QImage());
            return;
        }
        BackgroundTaskRunner::threadPool()->start([body = result.body, completion, cancellation]() -> BackgroundTaskRunner::Continuation {
            const QImage image = QImage::fromData(body);
            return [image, completion, cancellation] {
                // Tested again because the fetch may be cancelled while the picture is being
                // decoded; without a token the completion is called regardless.
                if (!cancellation || !cancellation->isCancelled()) {
                    completion(image);
                }
            };
        });
    }, cancellation);
}

} // namespace kestovane::TrackInfoService
