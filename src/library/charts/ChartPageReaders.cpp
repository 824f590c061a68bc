#include "library/charts/ChartPageReaders.h"

#include "library/LibrarySortOrders.h"
#include "library/charts/ChartSlug.h"
#include "library/charts/ChartSourceAddresses.h"
#include "library/charts/PageReading.h"
#include "platform/foundation/ServiceBaseAddress.h"

#include <QRegularExpression>

namespace kestovane {
namespace {

const QString kBillboardRowMarker = QStringLiteral("<div class=\"o-chart-results-list-row-container\">");
const QString kBillboardRankPattern = QStringLiteral("<span class=\"c-label[^\"]*\"[^>]*>\\s*(\\d+)\\s*</span>");
const QString kBillboardTitlePattern = QStringLiteral("<h3[^>]*class=\"[^\"]*c-title[^\"]*\"[^>]*>(.*?)</h3>");
const QString kBillboardArtistPattern = QStringLiteral("<span class=\"[^\"]*a-no-trucate[^\"]*\"[^>]*>(.*?)</span>");
const QString kImageSourcePattern = QStringLiteral("<img[^>]+src=\"([^\"]+)\"");
const QString kAggregatorRowPattern = QStringLiteral(
    "<tr[^>]*>\\s*<td[^>]*>(\\d+)</td>.*?<td class=\"[^\"]*(?:mp text|text mp)[^\"]*\"><div>(.*?)</div></td>");
const QString kTrackLinkPattern = QStringLiteral("track/([A-Za-z0-9]+)(?:\\.html)?");

constexpr qint64 kBillboardLargestRank = 100;
constexpr qint64 kDailyChartLargestRank = 50;

std::optional<qint64> decimal(const QString& digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString pageText(const QString& html)
{
    return decodeHTMLEntities(removeTags(html));
}

void sortByRank(ChartRows& rows)
{
    stableSortByNumber(rows, [](const MusicChartTrack& row) { return row.rank; });
}

// Downloads the page and parses it on the context's worker; the completion gets the rows back on
// the main thread.
void fetchAndParse(const QString& pageURL, std::function<ChartRows(const QString&)> parse,
    ChartRowsCompletion completion, const ChartFetchContext& context)
{
    fetchPageHTML(pageURL, [parse = std::move(parse), completion = std::move(completion), parser = context.parser](
                               const std::optional<QString>& page) {
        if (!page) {
            completion({});
            return;
        }
        parser->start([parse, completion, page = *page] {
            ChartRows rows = parse(page);
            return [completion, rows = std::move(rows)] { completion(rows); };
        });
    }, context.cancellation);
}

} // namespace

QString aggregatorPageURL(MusicChartKind kind)
{
    QString path;
    switch (kind) {
    case MusicChartKind::appleMusicGlobal:
        path = QStringLiteral("/apple_songs/index.html");
        break;
    case MusicChartKind::itunesGlobal:
        path = QStringLiteral("/ww/index.html");
        break;
    case MusicChartKind::shazamGlobal:
        path = QStringLiteral("/charts/shazam/ww.html");
        break;
    case MusicChartKind::spotifyGlobalTop50:
        return spotifyDailyChartPageURL();
    case MusicChartKind::billboardHot100:
        return {};
    }
    return addressUnder(chartAggregatorBaseURL(), path).toString();
}

QString spotifyDailyChartPageURL()
{
    return addressUnder(chartAggregatorBaseURL(), QStringLiteral("/spotify/country/global_daily.html")).toString();
}

void fetchBillboardHot100(ChartRowsCompletion completion, const ChartFetchContext& context)
{
    const QString pageURL = addressUnder(billboardBaseURL(), QStringLiteral("/charts/hot-100/")).toString();
    fetchAndParse(pageURL, parseBillboardPage, std::move(completion), context);
}

void fetchAggregatorChart(MusicChartKind kind, const QString& pageURL, qint64 limit, ChartRowsCompletion completion,
    const ChartFetchContext& context)
{
    fetchAndParse(pageURL, [kind, limit](const QString& page) { return parseAggregatorPage(page, kind, limit); },
        std::move(completion), context);
}

void fetchSpotifyDailyChart(ChartRowsCompletion completion, const ChartFetchContext& context)
{
    fetchAndParse(spotifyDailyChartPageURL(), [](const QString& page) {
        return withServiceTrackIDs(parseAggregatorPage(page, MusicChartKind::spotifyGlobalTop50, kDailyChartLargestRank));
    }, std::move(completion), context);
}

ChartRows parseBillboardPage(const QString& page)
{
    const QStringList pieces = page.split(kBillboardRowMarker);
    ChartRows rows;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (std::optional<MusicChartTrack> row = parseBillboardRow(pieces.at(i))) {
            rows.append(std::move(*row));
        }
    }
    sortByRank(rows);
    return rows;
}

std::optional<MusicChartTrack> parseBillboardRow(const QString& row)
{
    const std::optional<QString> rankText = firstRegexCapture(row, kBillboardRankPattern);
    const std::optional<qint64> rank = rankText ? decimal(*rankText) : std::nullopt;
    if (!rank || *rank < 1 || *rank > kBillboardLargestRank) {
        return std::nullopt;
    }
    const std::optional<QString> titleHTML = firstRegexCapture(row, kBillboardTitlePattern);
    if (!titleHTML) {
        return std::nullopt;
    }
    const QString title = pageText(*titleHTML);
    const QString artist = pageText(firstRegexCapture(row, kBillboardArtistPattern).value_or(QString()));
    if (title.isEmpty() || artist.isEmpty()) {
        return std::nullopt;
    }
    MusicChartTrack track;
    track.rank = *rank;
    track.title = title;
    track.artist = artist;
    track.id = QStringLiteral("billboard-hot-100-%1-").arg(*rank) + chartSlug(artist + u'-' + title);
    if (const std::optional<QString> image = firstRegexCapture(row, kImageSourcePattern)) {
        track.artworkURL = outsideWebAddress(*image);
    }
    return track;
}

ChartRows parseAggregatorPage(const QString& page, MusicChartKind kind, qint64 limit)
{
    const QRegularExpression rowPattern = boundedPattern(kAggregatorRowPattern);
    if (!rowPattern.isValid()) {
        return {};
    }
    ChartRows rows;
    QRegularExpressionMatchIterator matches = rowPattern.globalMatch(page);
    while (matches.hasNext()) {
        std::optional<MusicChartTrack> row = parseAggregatorRow(matches.next(), kind);
        if (row && row->rank >= 1 && row->rank <= limit) {
            rows.append(std::move(*row));
        }
    }
    sortByRank(rows);
    return rows;
}

std::optional<MusicChartTrack> parseAggregatorRow(const QRegularExpressionMatch& match, MusicChartKind kind)
{
    const std::optional<qint64> rank = decimal(match.captured(1));
    if (!rank || match.capturedStart(2) < 0) {
        return std::nullopt;
    }
    const QString cellHTML = match.captured(2);
    const QStringList parts = pageText(cellHTML).split(QStringLiteral(" - "));
    if (parts.size() < 2) {
        return std::nullopt;
    }
    MusicChartTrack track;
    track.rank = *rank;
    track.artist = parts.first().trimmed();
    track.title = parts.mid(1).join(QStringLiteral(" - ")).trimmed();
    if (const std::optional<QString> trackID = firstRegexCapture(cellHTML, kTrackLinkPattern)) {
        track.id = *trackID;
        track.spotifyURL = musicServiceTrackURL(*trackID);
    } else {
        track.id = rawValue(kind) + QStringLiteral("-%1-").arg(*rank) + chartSlug(track.artist + u'-' + track.title);
    }
    return track;
}

ChartRows withServiceTrackIDs(ChartRows rows)
{
    for (MusicChartTrack& row : rows) {
        std::optional<QString> trackID = firstRegexCapture(row.id, kTrackLinkPattern);
        if (!trackID) {
            trackID = firstRegexCapture(row.spotifyURL ? row.spotifyURL->toString() : QString(), kTrackLinkPattern);
        }
        if (trackID) {
            row.id = *trackID;
            row.spotifyURL = musicServiceTrackURL(*trackID);
        }
    }
    return rows;
}

} // namespace kestovane
