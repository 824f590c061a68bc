/*
 * Searches the catalog for one song and picks the result that fits it best. lookupCatalog sends
 * the request, decodes the answer, and lets bestCatalogMatch filter with isCatalogMatch before
 * ranking with catalogMatchScore. Filter and score are separate on purpose: a close length adds
 * points but cannot make a result with a foreign title or artist acceptable. Each path through the
 * answer handler calls the completion once.
 */
#include "library/trackinfo/TrackCatalogSearch.h"

#include "library/trackinfo/QueryEncoding.h"
#include "library/trackinfo/TrackInfoAddresses.h"
#include "library/trackinfo/TrackInfoService.h"
#include "platform/foundation/ServiceBaseAddress.h"

#include <algorithm>
#include <cmath>

namespace kestovane::TrackInfoService {
namespace {

// Containment counts only between non-empty texts.
bool eitherContains(const QString& a, const QString& b)
{
    // QString::contains is true for an empty argument, so without these guards an empty text would
    // match everything.
    return !a.isEmpty() && !b.isEmpty() && (a.contains(b) || b.contains(a));
}

// Both sides go through lookupMatchText, so filter and score compare texts prepared in the same
// way.
struct MatchTexts {
    QString resultTitle, songTitle, resultArtist, songArtist;

    MatchTexts(const ITunesTrack& result, const Song& song)
        : resultTitle(lookupMatchText(result.trackName))
        , songTitle(lookupMatchText(song.title))
        , resultArtist(lookupMatchText(result.artistName))
        , songArtist(lookupMatchText(song.artist))
    {
    }
};

double durationScore(const ITunesTrack& result, double songSeconds)
{
    // With 215000 ms against 210 s the two are 5 s apart, which scores 2.0 - 0.5 = 1.5. A gap of
    // 20 s or more scores 0. A result without a length counts as 0 s long.
    const double resultSeconds = double(result.trackTimeMillis.value_or(0)) / 1000.0;
    const double apart = std::abs(resultSeconds - songSeconds);
    return std::max(0.0, 2.0 - std::min(apart, 20.0) / 10.0);
}

} // namespace

QString catalogSearchTerm(const Song& song)
{
    const QString title = song.title.trimmed();
    const QString artist = song.artist.trimmed();
    return artist.isEmpty() ? title : title + u' ' + artist;
}

double catalogMatchScore(const ITunesTrack& result, const Song& song)
{
    const MatchTexts texts(result, song);
    double score = 0;
    if (texts.resultTitle == texts.songTitle) {
        score += 4.0;
    }
    // Equal non-empty titles contain one another too, so they earn both amounts, 5.5 in all; equal
    // artists likewise earn 4.0. With a perfect length the highest score is 11.5.
    if (eitherContains(texts.resultTitle, texts.songTitle)) {
        score += 1.5;
    }
    // A song without an artist gains nothing here, and isCatalogMatch then lets any artist
    // through.
    if (!texts.songArtist.isEmpty()) {
        if (texts.resultArtist == texts.songArtist) {
            score += 3.0;
        }
        if (eitherContains(texts.resultArtist, texts.songArtist)) {
            score += 1.0;
        }
    }
    if (song.durationSeconds) {
        score += durationScore(result, *song.durationSeconds);
    }
    return score;
}

bool isCatalogMatch(const ITunesTrack& result, const Song& song)
{
    const MatchTexts texts(result, song);
    const bool titles = texts.resultTitle == texts.songTitle || eitherContains(texts.resultTitle, texts.songTitle);
    const bool artists = texts.songArtist.isEmpty() || texts.resultArtist == texts.songArtist
        || eitherContains(texts.resultArtist, texts.songArtist);
    return titles && artists;
}

std::optional<ITunesTrack> bestCatalogMatch(const QList<ITunesTrack>& results, const Song& song)
{
    std::optional<ITunesTrack> best;
    double bestScore = 0;
    for (const ITunesTrack& result : results) {
        if (!isCatalogMatch(result, song)) {
            continue;
        }
        // Strictly higher only: of equal scores the one the service listed first stays.
        const double score = catalogMatchScore(result, song);
        // The first match is taken through `!best`, whatever its score; bestScore means something
        // only from then on.
        if (!best || score > bestScore) {
            best = result;
            bestScore = score;
        }
    }
    return best;
}

void lookupCatalog(const Song& song, CatalogCompletion completion, const CancellationPtr& cancellation)
{
    ServiceRequest request;
    request.url = addressUnder(catalogSearchBaseURL(), QStringLiteral("/search"));
    request.url.setQuery(encodedQuery({
        {QStringLiteral("term"), catalogSearchTerm(song)},
        {QStringLiteral("entity"), QStringLiteral("song")},
        {QStringLiteral("media"), QStringLiteral("music")},
        {QStringLiteral("limit"), QStringLiteral("5")},
    }));
    request.timeoutSeconds = kCatalogTimeoutSeconds;
    request.serviceLabel = QStringLiteral("Catalog");
    // The song is captured by value because the answer can come after the caller's reference has
    // ended.
    fetchServiceAnswer(request, [song, completion = std::move(completion)](const TrackInfoAnswer<QByteArray>& answer) {
        if (!answer.ok()) {
            completion(TrackInfoAnswer<TrackCatalogInfo>::failure(answer.error));
            return;
        }
        // Dereferencing the value relies on the ok() check above.
        const std::variant<QList<ITunesTrack>, QString> decoded = decodeITunesSearchResponse(*answer.value);
        if (const QString* error = std::get_if<QString>(&decoded)) {
            completion(TrackInfoAnswer<TrackCatalogInfo>::failure(TrackInfoError::decoding(*error)));
            return;
        }
        const std::optional<ITunesTrack> best = bestCatalogMatch(std::get<QList<ITunesTrack>>(decoded), song);
        if (!best) {
            // Reached both when the list is empty and when no result passed the filter.
            completion(TrackInfoAnswer<TrackCatalogInfo>::failure(TrackInfoError::of(TrackInfoError::Case::noCatalogMatch)));
            return;
        }
        completion(TrackInfoAnswer<TrackCatalogInfo>::success(makeCatalogInfo(*best)));
    }, cancellation);
}

} // namespace kestovane::TrackInfoService
