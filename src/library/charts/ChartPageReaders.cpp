/*
 * Turns public chart pages into rows sorted by rank. Each fetch function pairs a page address with
 * a parse function and gives both to fetchAndParse, which downloads, parses on the context's
 * worker and passes the rows to the completion. Both page parsers cut the page at a row marker,
 * read each piece on its own, skip the pieces that give no usable row and sort at the end.
 * Billboard rows are read tag by tag, aggregator rows with one pattern.
 */
#include "library/charts/ChartPageReaders.h"

#include "library/LibrarySortOrders.h"
#include "library/charts/ChartSlug.h"
#include "library/charts/ChartSourceAddresses.h"
#include "library/charts/HtmlTagScanner.h"
#include "library/charts/PageReading.h"
#include "platform/foundation/BoundedText.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/ServiceBaseAddress.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestovane {
namespace {

// Searched for as literal text, so a row whose opening tag differs in even one attribute is not
// found.
const QString kBillboardRowMarker = QStringLiteral("<div class=\"o-chart-results-list-row-container\">");
// parseAggregatorRow reads the groups by number: 1 is the rank, 2 the inner HTML of the artist and
// title cell.
const QString kAggregatorRowPattern = QStringLiteral(
    "<tr[^>]*>\\s*<td[^>]*>(\\d+)</td>.*?<td class=\"[^\"]*(?:mp text|text mp)[^\"]*\"><div>(.*?)</div></td>");
// The captured id stops at the dot, so "track/abc123.html" and "track/abc123" both give "abc123".
const QString kTrackLinkPattern = QStringLiteral("track/([A-Za-z0-9]+)(?:\\.html)?");

constexpr qint64 kBillboardLargestRank = 100;
constexpr qint64 kDailyChartLargestRank = 50;

std::optional<qint64> decimal(const QString& digits)
{
    // Digits too many for a qint64 make the conversion fail, which gives no value instead of a
    // wrong one.
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString pageText(const QString& html)
{
    // Tags go before entities are decoded: an escaped "&lt;" in a title would otherwise turn into
    // "<" and could be taken for the start of a tag.
    return decodeHTMLEntities(removeTags(html));
}

// A row's title or artist as the row keeps it.
QString rowText(const QString& text)
{
    return boundedText(text, MusicChartTrack::kLongestText);
}

// The rank of a row: the digits alone inside the first span of class "c-label…" that holds nothing
// else before its "</span>".
std::optional<qint64> billboardRank(QStringView row)
{
    std::optional<qint64> rank;
    forEachHtmlTag(row, [&](const HtmlTag& tag) {
        const std::optional<QStringView> classes = tag.is(u"span") ? tag.attribute(u"class") : std::nullopt;
        if (!classes || !classes->startsWith(u"c-label")) {
            return true;
        }
        // Without a further "<" no closing tag can follow, so the walk ends here with no rank.
        const qsizetype next = row.indexOf(u'<', tag.end);
        if (next < 0) {
            return false;
        }
        const QStringView digits = row.mid(tag.end, next - tag.end).trimmed();
        // The empty case is ruled out first, because all_of is true for an empty range. Only 0 to
        // 9 count, not the digits of other scripts.
        const bool allDigits = !digits.isEmpty()
            && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // "<span class="c-label"> 7 </span>" gives 7. A label holding a word is passed over and
        // the next span is tried; once a number is found, later labels are not read.
        if (allDigits && row.mid(next).startsWith(u"</span>")) {
            rank = decimal(digits.toString());
            return false;
        }
        return true;
    });
    return rank;
}

// The first image's non-empty "src".
std::optional<QString> firstImageSource(QStringView row)
{
    std::optional<QString> source;
    forEachHtmlTag(row, [&](const HtmlTag& tag) {
        const std::optional<QStringView> src = tag.is(u"img") ? tag.attribute(u"src") : std::nullopt;
        // An image with a missing or empty "src" is passed over, and the next one is tried.
        if (src && !src->isEmpty()) {
            source = src->toString();
            return false;
        }
        return true;
    });
    return source;
}

// One line when a page held more rows than its chart has: the rows past the chart's size are
// left out, so a crafted page cannot fill the chart (and its cache) without bound.
void printChartCut(const QString& page, qint64 size)
{
    printDiagnosticLine(QStringLiteral("Charts: %1 held more than %2 rows; only the first %2 were read").arg(page).arg(size));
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
    // The worker is captured as a shared pointer of its own, since the caller's context may be
    // gone by the time the page arrives.
    fetchPageHTML(pageURL, [parse = std::move(parse), completion = std::move(completion), parser = context.parser](
                               const std::optional<QString>& page) {
        // A failed download still runs the completion, with no rows, so the caller is not left
        // waiting.
        if (!page) {
            completion({});
            return;
        }
        // The outer function runs on the worker; the one it returns carries the finished rows back
        // to the main thread.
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
    // The aggregation site serves no Hot 100, so the address is empty; fetchBillboardHot100 builds
    // its own.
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
    // kind and limit are captured by value, because the parsing runs after this function has
    // returned.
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
    // The rows are found by their marker and each is read on its own, in linear time: a page of
    // many rows (or one row of many "c-title" openings) costs what its length costs.
    ChartRows rows;
    // Views cut out the rows without copying the page; only the text of one row at a time is
    // copied.
    const QStringView text(page);
    qsizetype at = text.indexOf(kBillboardRowMarker);
    while (at >= 0) {
        const qsizetype rowStart = at + kBillboardRowMarker.size();
        const qsizetype next = text.indexOf(kBillboardRowMarker, rowStart);
        // Counts accepted rows, so unusable ones do not use up the limit. The check comes after a
        // marker is found, so the line is printed only when something follows the hundredth
        // accepted row. The cut goes by page order, since sorting comes later.
        if (rows.size() == kBillboardLargestRank) {
            printChartCut(QStringLiteral("the Hot 100 page"), kBillboardLargestRank);
            break;
        }
        // A length of -1 takes everything to the end of the page, for the last row.
        const QStringView row = text.mid(rowStart, next < 0 ? -1 : next - rowStart);
        if (std::optional<MusicChartTrack> parsed = parseBillboardRow(row.toString())) {
            rows.append(std::move(*parsed));
        }
        at = next;
    }
    sortByRank(rows);
    return rows;
}

std::optional<MusicChartTrack> parseBillboardRow(const QString& row)
{
    const std::optional<qint64> rank = billboardRank(row);
    if (!rank || *rank < 1 || *rank > kBillboardLargestRank) {
        return std::nullopt;
    }
    const std::optional<QString> titleHTML = firstElementText(row, u"h3", u"c-title", u"</h3>");
    if (!titleHTML) {
        return std::nullopt;
    }
    const QString title = rowText(pageText(*titleHTML));
    // A missing artist element becomes an empty text, which the check below turns away like an
    // empty artist.
    const QString artist = rowText(pageText(firstElementText(row, u"span", u"a-no-trucate", u"</span>").value_or(QString())));
    if (title.isEmpty() || artist.isEmpty()) {
        return std::nullopt;
    }
    MusicChartTrack track;
    track.rank = *rank;
    track.title = title;
    track.artist = artist;
    // The rank is part of the id, so the same song at another rank gets another id.
    track.id = QStringLiteral("billboard-hot-100-%1-").arg(*rank) + chartSlug(artist + u'-' + title);
    if (const std::optional<QString> image = firstImageSource(row)) {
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
    // Each row is matched once, from its own "<tr" and within itself, so that no position of the
    // page is the start of a scan over the rest of it.
    ChartRows rows;
    const QString marker = QStringLiteral("<tr");
    qsizetype at = page.indexOf(marker);
    while (at >= 0) {
        const qsizetype next = page.indexOf(marker, at + marker.size());
        if (rows.size() == limit) {
            printChartCut(QStringLiteral("the %1 page").arg(rawValue(kind)), limit);
            break;
        }
        // Anchored at the piece's start, so a piece that does not match is given up at once and
        // not tried again from each later position.
        const QRegularExpressionMatch match = rowPattern.match(page.mid(at, next < 0 ? -1 : next - at), 0,
            QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        // A heading row has no leading cell of digits, so it fails the pattern and is skipped.
        std::optional<MusicChartTrack> row = match.hasMatch() ? parseAggregatorRow(match, kind) : std::nullopt;
        if (row && row->rank >= 1 && row->rank <= limit) {
            rows.append(std::move(*row));
        }
        at = next;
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
    // Without " - " nothing tells the artist from the title, so the row is dropped.
    if (parts.size() < 2) {
        return std::nullopt;
    }
    MusicChartTrack track;
    track.rank = *rank;
    track.artist = rowText(parts.first().trimmed());
    // Only the first " - " separates: "A - B - Live" gives the artist "A" and the title "B -
    // Live".
    track.title = rowText(parts.mid(1).join(QStringLiteral(" - ")).trimmed());
    // Looked for in the cell's HTML, because the link's address is gone from the text once the
    // tags are removed.
    if (const std::optional<QString> trackID = firstRegexCapture(cellHTML, kTrackLinkPattern)) {
        track.id = *trackID;
        track.spotifyURL = musicServiceTrackURL(*trackID);
    } else {
        // Without a link the id is made from chart, rank, artist and title, and the row keeps no
        // track page.
        track.id = rawValue(kind) + QStringLiteral("-%1-").arg(*rank) + chartSlug(track.artist + u'-' + track.title);
    }
    return track;
}

ChartRows withServiceTrackIDs(ChartRows rows)
{
    for (MusicChartTrack& row : rows) {
        // The id is tried first, then the track page. A bare id holds no "track/", so it does not
        // match; a row where neither matches stays as it was.
        std::optional<QString> trackID = firstRegexCapture(row.id, kTrackLinkPattern);
        if (!trackID) {
            trackID = firstRegexCapture(row.spotifyURL ? row.spotifyURL->toString() : QString(), kTrackLinkPattern);
        }
        // Both fields are set from the same id, so they name the same track.
        if (trackID) {
            row.id = *trackID;
            row.spotifyURL = musicServiceTrackURL(*trackID);
        }
    }
    return rows;
}

} // namespace kestovane
