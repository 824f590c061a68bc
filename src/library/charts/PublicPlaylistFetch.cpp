/*
 * Fetches one playlist by trying the web service and, when that gives nothing, downloading two
 * public pages side by side. Each source is parsed in a job on the context's parser, and the job
 * returns a second function that delivers the result. The two downloads share one small record
 * with a countdown; whichever ends last starts the parsing and merging. The Top 50 fetch is the
 * same path without a token, so it goes straight to the pages.
 */
#include "library/charts/PublicPlaylistFetch.h"

#include "library/charts/ChartSourceAddresses.h"
#include "library/charts/PageReading.h"
#include "library/charts/PublicPlaylistParsing.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/GuardedGet.h"
#include "platform/foundation/ServiceBaseAddress.h"

#include <QUrlQuery>

#include <memory>

namespace kestovane {
namespace {

// The two page texts, handed on once both downloads have ended.
struct PagePair {
    // Must equal the number of downloads started in fetchPublicPlaylist: with more, the parsing
    // would never start, with fewer it would start too early. A plain int will do because the
    // download completions run on the main thread.
    int pending = 2;
    std::optional<QString> page;
    std::optional<QString> embed;
};

} // namespace

QUrl playlistPageURL(const QString& id)
{
    return addressUnder(musicServicePagesBaseURL(), QStringLiteral("/playlist/") + id);
}

QUrl playlistEmbedURL(const QString& id)
{
    return addressUnder(musicServicePagesBaseURL(), QStringLiteral("/embed/playlist/") + id);
}

void fetchPlaylistFromWebService(const QString& id, const QUrl& pageURL, const std::optional<QString>& bearerToken,
    PlaylistFetchCompletion completion, const ChartFetchContext& context)
{
    if (!bearerToken || bearerToken->isEmpty()) {
        completion(std::nullopt);
        return;
    }
    GuardedGetRequest request;
    request.url = addressUnder(productWebServiceBaseURL(), QStringLiteral("/api/spotify/playlist"));
    QUrlQuery query;
    // QUrlQuery takes values in encoded form, so the id is encoded first: "a&b" goes out as
    // "a%26b" and cannot start a second parameter.
    query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(id)));
    request.url.setQuery(query);
    request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + bearerToken->toUtf8()}};
    request.timeoutSeconds = kPageTimeoutSeconds;
    request.maxBodyBytes = kMaxPageBytes;
    request.redirects = GuardedGetRequest::Redirects::never;
    guardedGet(request, [id, pageURL, completion = std::move(completion), parser = context.parser](const GuardedGetResult& result) {
        if (!result.isAnswered() || result.status != 200) {
            completion(std::nullopt);
            return;
        }
        // The time is taken when the answer arrives, before the job waits for the worker, and
        // passed in as a value so that the parser needs no clock.
        const QDateTime now = Clock::shared().now();
        parser->start([id, pageURL, completion, now, body = result.body] {
            std::optional<SpotifyPlaylistFetchResult> parsed = parseWebServicePlaylist(body, id, pageURL, now);
            return [completion, parsed = std::move(parsed)] { completion(parsed); };
        });
    }, context.cancellation);
}

void fetchPublicPlaylist(const QString& id, const QUrl& pageURL, const std::optional<QString>& bearerToken,
    PlaylistFetchCompletion completion, const ChartFetchContext& context)
{
    // Captures copies, not references, because it may run long after this function has returned.
    auto readPages = [id, pageURL, completion, context] {
        auto pages = std::make_shared<PagePair>();
        auto bothRead = [id, pageURL, completion, pages, parser = context.parser] {
            // A failed download counts down too, with its text left empty, so one lost page does
            // not hold up the other. The first to end takes 2 to 1 and leaves; the second reaches
            // 0 and goes on.
            if (--pages->pending > 0) {
                return;
            }
            const QDateTime now = Clock::shared().now();
            parser->start([id, pageURL, completion, now, pages] {
                // A page that did not arrive is passed on as no result, which the merge accepts
                // for either side or both.
                const auto fromPage = pages->page ? parseInitialStatePlaylist(*pages->page, id, pageURL, now) : std::nullopt;
                const auto fromEmbed = pages->embed ? parseNextDataPlaylist(*pages->embed, id, pageURL, now) : std::nullopt;
                std::optional<SpotifyPlaylistFetchResult> merged = mergedPlaylistResult(fromPage, fromEmbed);
                return [completion, merged = std::move(merged)] { completion(merged); };
            });
        };
        fetchPageHTML(pageURL.toString(), [pages, bothRead](const std::optional<QString>& text) {
            // The text must be stored before the countdown, since the second call starts a job
            // that reads both texts.
            pages->page = text;
            bothRead();
        }, context.cancellation);
        fetchPageHTML(playlistEmbedURL(id).toString(), [pages, bothRead](const std::optional<QString>& text) {
            pages->embed = text;
            bothRead();
        }, context.cancellation);
    };
    // Without a token the lookup answers nothing at once, so the page downloads start within this
    // call. A status other than 200, an unreadable answer and one without a usable row lead to the
    // pages as well.
    fetchPlaylistFromWebService(id, pageURL, bearerToken,
        [completion, readPages](const std::optional<SpotifyPlaylistFetchResult>& answer) {
            if (answer) {
                completion(answer);
            } else {
                readPages();
            }
        }, context);
}

void fetchSpotifyTop50Playlist(ChartRowsCompletion completion, const ChartFetchContext& context)
{
    const QString id = QString::fromLatin1(kTop50PlaylistID);
    fetchPublicPlaylist(id, playlistPageURL(id), std::nullopt,
        [completion = std::move(completion)](const std::optional<SpotifyPlaylistFetchResult>& result) {
            // A failed fetch and a playlist without rows look the same to the caller: an empty
            // list.
            completion(result ? result->tracks : ChartRows{});
        }, context);
}

} // namespace kestovane
