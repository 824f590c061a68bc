#pragma once

#include "library/charts/ChartPageReaders.h"
#include "library/charts/SpotifyPlaylistRecord.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Fetching one public playlist: the product's web service first (only with a bearer token), else
// the playlist page and its embed page at once, the better result filled in from the other.
// Main thread only; completions run later on the main thread; parsing runs on the context's
// worker. Nothing here fails: every failure gives nothing.
namespace kestovane {

inline constexpr char kTop50PlaylistID[] = "37i9dQZEVXbMDoHDwVN2tF";

using PlaylistFetchCompletion = std::function<void(const std::optional<SpotifyPlaylistFetchResult>& result)>;

// The lookup "/api/spotify/playlist?id=<id>" under productWebServiceBaseURL, with exactly the
// headers "Accept: application/json" and "Authorization: Bearer <token>". No request without a
// token. Only status 200 counts; a redirect is never followed, so the token never leaves for
// another address.
void fetchPlaylistFromWebService(const QString& id, const QUrl& pageURL, const std::optional<QString>& bearerToken,
    PlaylistFetchCompletion completion, const ChartFetchContext& context);

// The whole fetch, as the store adds and refreshes playlists.
void fetchPublicPlaylist(const QString& id, const QUrl& pageURL, const std::optional<QString>& bearerToken,
    PlaylistFetchCompletion completion, const ChartFetchContext& context);

// The playlist's public page: the music service's pages + "/playlist/" + id.
QUrl playlistPageURL(const QString& id);
// Its embed page: + "/embed/playlist/" + id.
QUrl playlistEmbedURL(const QString& id);

// The rows of the music service's Top 50 Global playlist, read from its public pages (no token).
void fetchSpotifyTop50Playlist(ChartRowsCompletion completion, const ChartFetchContext& context);

} // namespace kestovane
