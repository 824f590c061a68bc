#pragma once

#include "library/charts/MusicChartKind.h"
#include "library/charts/MusicChartTrack.h"
#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/Cancellation.h"

#include <QList>
#include <QRegularExpressionMatch>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The readers of public chart pages: each downloads one page (PageReading's guarded fetch), picks
// its rows out with patterns on a worker, and hands over the usable rows sorted by rank (equal
// ranks in page order). A reader never fails: whatever goes wrong gives an empty list, which the
// chart store treats as no news.
namespace kestovane {

using ChartRows = QList<MusicChartTrack>;
using ChartRowsCompletion = std::function<void(const ChartRows& rows)>;

// What a fetch runs under: the job's cancel flag (which aborts the download) and where the page
// is parsed, off the main thread, so a large or crafted page never stalls the window.
struct ChartFetchContext {
    CancellationPtr cancellation;
    std::shared_ptr<BackgroundTaskRunner> parser = BackgroundTaskRunner::threadPool();
};

// The chart-aggregation site's page of a chart it serves (every kind but the Hot 100), under the
// configured base address.
QString aggregatorPageURL(MusicChartKind kind);
// The aggregation site's page of the music service's global daily chart.
QString spotifyDailyChartPageURL();

// Billboard's Hot 100 page "/charts/hot-100/", ranks 1 to 100. Main thread; the completion runs
// later on the main thread.
void fetchBillboardHot100(ChartRowsCompletion completion, const ChartFetchContext& context);
// One page of the aggregation site; rows ranked 1 to `limit`.
void fetchAggregatorChart(MusicChartKind kind, const QString& pageURL, qint64 limit, ChartRowsCompletion completion,
    const ChartFetchContext& context);
// The aggregation site's global daily chart of the music service, ranks 1 to 50, identified by
// the service's track ids where the page links them.
void fetchSpotifyDailyChart(ChartRowsCompletion completion, const ChartFetchContext& context);

// The parsing halves, pure (any thread).
ChartRows parseBillboardPage(const QString& page);
std::optional<MusicChartTrack> parseBillboardRow(const QString& row);
ChartRows parseAggregatorPage(const QString& page, MusicChartKind kind, qint64 limit);
std::optional<MusicChartTrack> parseAggregatorRow(const QRegularExpressionMatch& match, MusicChartKind kind);
// The daily chart's rows with the service's track id (and its track page) wherever their id or
// track page names one.
ChartRows withServiceTrackIDs(ChartRows rows);

} // namespace kestovane
