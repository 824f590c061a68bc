#pragma once

#include "library/Song.h"
#include "library/trackinfo/TrackCatalogInfo.h"
#include "library/trackinfo/TrackInfoError.h"
#include "platform/foundation/Cancellation.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The public catalog search for one library song: the song's title and artist are searched, the
// answers scored against the song, and the best one that is about this song becomes its
// TrackCatalogInfo.
namespace kestovane::TrackInfoService {

inline constexpr double kCatalogTimeoutSeconds = 15;

using CatalogCompletion = std::function<void(const TrackInfoAnswer<TrackCatalogInfo>&)>;

// GETs base + "/search" with "term", "entity" = "song", "media" = "music" and "limit" = "5".
// Fails with `api` for a bad status ("Catalog returned HTTP …"), `transport`, `decoding`, or
// `noCatalogMatch` when no result is about the song. Main thread; see TrackInfoService.h.
void lookupCatalog(const Song& song, CatalogCompletion completion, const CancellationPtr& cancellation);

// The title, trimmed, then a space and the trimmed artist when there is one.
QString catalogSearchTerm(const Song& song);

// Title equal 4, titles containing one another 1.5; with an artist, artists equal 3 and containing
// one another 1; with a song length, up to 2 for a length within 20 s.
double catalogMatchScore(const ITunesTrack& result, const Song& song);

// True when the result is about the song: its title equals or contains the song's (or the other
// way round), and so does its artist when the song has one.
bool isCatalogMatch(const ITunesTrack& result, const Song& song);

// The highest-scoring result that is a match (equal scores keep the service's order); nothing when
// no result is one.
std::optional<ITunesTrack> bestCatalogMatch(const QList<ITunesTrack>& results, const Song& song);

} // namespace kestovane::TrackInfoService
