#pragma once

#include "library/Song.h"
#include "library/trackinfo/LocalTrackStats.h"
#include "library/trackinfo/TrackCatalogInfo.h"
#include "library/trackinfo/TrackLyricsLookup.h"
#include "platform/foundation/Cancellation.h"

#include <functional>
#include <optional>

namespace kestovane {

// What the three lookups found for one song: a failed catalog or lyrics lookup leaves its part
// empty; the local facts are always there.
struct TrackInfoResult {
    std::optional<TrackCatalogInfo> catalog;
    std::optional<TrackInfoService::TrackLyrics> lyrics;
    LocalTrackStats local;
};

namespace TrackInfoService {

using TrackInfoCompletion = std::function<void(const TrackInfoResult&)>;

// Starts the catalog search, the lyrics lookup and the local facts side by side and answers once
// all three have, so the slowest sets the pace. Cancelling the job cancels the three, and then
// nothing answers. Main thread; the answer comes on the main thread.
void lookup(const Song& song, TrackInfoCompletion completion, const CancellationPtr& cancellation);

} // namespace TrackInfoService

} // namespace kestovane
