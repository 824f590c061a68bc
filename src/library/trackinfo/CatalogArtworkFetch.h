#pragma once

#include "platform/foundation/Cancellation.h"

#include <QImage>
#include <QUrl>

#include <functional>

namespace kestovane::TrackInfoService {

inline constexpr qint64 kMaxArtworkBytes = 4 * 1024 * 1024;

// The catalog's artwork: fetched through the guarded GET (https, or http on the loopback; 4 MB at
// most; 30 s) and decoded on a worker. Answers a null image when anything fails; a cancelled job
// never answers. Main thread.
void fetchCatalogArtwork(const QUrl& url, std::function<void(const QImage&)> completion, const CancellationPtr& cancellation);

} // namespace kestovane::TrackInfoService
