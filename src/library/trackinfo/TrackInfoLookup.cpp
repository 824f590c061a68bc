/*
 * Runs three lookups for one song and merges their answers into one result. Each callback holds
 * the shared Gathering, stores its part and then counts itself done; the last one calls the
 * completion.
 */
#include "library/trackinfo/TrackInfoLookup.h"

#include "library/trackinfo/TrackCatalogSearch.h"

#include <memory>

namespace kestovane::TrackInfoService {
namespace {

struct Gathering {
    TrackInfoResult result;
    // Must equal the number of lookups started below.
    int pending = 3;
    TrackInfoCompletion completion;

    void oneDone()
    {
        // The plain counter needs no lock as long as the answers arrive on one thread.
        if (--pending == 0) {
            completion(result);
        }
    }
};

} // namespace

void lookup(const Song& song, TrackInfoCompletion completion, const CancellationPtr& cancellation)
{
    auto gathering = std::make_shared<Gathering>();
    gathering->completion = std::move(completion);
    lookupCatalog(song, [gathering](const TrackInfoAnswer<TrackCatalogInfo>& answer) {
        // A failed lookup has no value, so its part stays empty but still counts.
        gathering->result.catalog = answer.value;
        gathering->oneDone();
    }, cancellation);
    lookupLyrics(song, [gathering](const TrackInfoAnswer<TrackLyrics>& answer) {
        gathering->result.lyrics = answer.value;
        gathering->oneDone();
    }, cancellation);
    localTrackStats(song, [gathering](const LocalTrackStats& stats) {
        gathering->result.local = stats;
        gathering->oneDone();
    }, cancellation);
}

} // namespace kestovane::TrackInfoService
