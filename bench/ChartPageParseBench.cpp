// Reading a chart page of the aggregation site: the parse of a generated 1 MB page of 200 rows
// (the download left out), against one global match of the bare pattern "<tr" over the same text,
// in the same run. The row pattern's lazy scan and the match limit that guards it must keep the
// parse close to one pass over the page.
//
// Goal: ratio_chart_page_parse_vs_regex_scan (median against median) at most 5.
//
// The hostile Hot 100 page: 7.6 MB whose last row opens "c-title" headings that never close, the
// page a pattern with unbounded start positions held for minutes. Goal: hostile_parse_s_median
// under 2 s on a quiet machine (and its ratio against one scan for "c-title" in the same run).

#include "BenchSupport.h"
#include "library/charts/ChartPageReaders.h"

#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace kestovane;

namespace {

constexpr int kRowCount = 200;
constexpr qsizetype kPageBytes = 1024 * 1024;

// Rows like the site's: a rank cell, a movement cell, the title cell with its links, then a run
// of number cells that pads each row to an equal share of the page.
QString generatedPage()
{
    const qsizetype rowBytes = kPageBytes / kRowCount;
    QString page = QStringLiteral("<html><body><table class=\"sortable\"><tbody>\n");
    for (int rank = 1; rank <= kRowCount; ++rank) {
        QString row = QStringLiteral("<tr><td class=\"np\">%1</td><td class=\"np\">+%2</td>"
                                     "<td class=\"text mp\"><div><a href=\"../artist/a%1.html\">Artist %1</a> - "
                                     "<a href=\"../track/T%1rack.html\">Song &amp; Title %1</a></div></td>")
                          .arg(rank)
                          .arg(rank % 7);
        while (row.size() < rowBytes - 12) {
            row += QStringLiteral("<td>%1,234</td>").arg(row.size() % 1000);
        }
        page += row + QStringLiteral("</tr>\n");
    }
    return page + QStringLiteral("</tbody></table></body></html>");
}

// Times the parse and one global match of `pattern` over the same page in each iteration; the
// parse's time is the iteration's. Returns the rows of the last parse and both medians.
struct ParseTimes {
    qsizetype rows = 0;
    double parseSeconds = 0;
    double scanSeconds = 0;
};

ParseTimes timeParseAgainstScan(benchmark::State& state, const QString& page, const QString& pattern,
    const std::function<ChartRows(const QString&)>& parse)
{
    const QRegularExpression scan(pattern);
    std::vector<double> ours;
    std::vector<double> reference;
    ParseTimes times;
    for (auto _ : state) {
        ours.push_back(bench::secondsOf([&] {
            const ChartRows parsed = parse(page);
            times.rows = parsed.size();
            benchmark::DoNotOptimize(parsed);
        }));
        reference.push_back(bench::secondsOf([&] {
            qsizetype found = 0;
            QRegularExpressionMatchIterator matches = scan.globalMatch(page);
            while (matches.hasNext()) {
                matches.next();
                ++found;
            }
            benchmark::DoNotOptimize(found);
        }));
        state.SetIterationTime(ours.back());
    }
    times.parseSeconds = bench::median(ours);
    times.scanSeconds = bench::median(reference);
    return times;
}

void BM_ChartPageParseVersusRegexScan(benchmark::State& state)
{
    const QString page = generatedPage();
    const ParseTimes times = timeParseAgainstScan(state, page, QStringLiteral("<tr"),
        [](const QString& text) { return parseAggregatorPage(text, MusicChartKind::appleMusicGlobal, kRowCount); });
    if (times.rows != kRowCount) {
        state.SkipWithError("the parse did not give every row of the page");
        return;
    }
    state.counters["page_bytes"] = double(page.toUtf8().size());
    state.counters["parse_ms_median"] = 1000.0 * times.parseSeconds;
    state.counters["regex_scan_ms_median"] = 1000.0 * times.scanSeconds;
    state.counters["ratio_chart_page_parse_vs_regex_scan"] = times.parseSeconds / times.scanSeconds;
}

BENCHMARK(BM_ChartPageParseVersusRegexScan)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

constexpr qsizetype kHostilePageBytes = 7600 * 1024;

QString hostileHot100Page()
{
    const QString marker = QStringLiteral("<div class=\"o-chart-results-list-row-container\">");
    QString page = QStringLiteral("<html><body>");
    for (int rank = 1; rank <= 99; ++rank) {
        page += marker
            + QStringLiteral("<span class=\"c-label a-font-primary-bold-l\">%1</span><h3 class=\"c-title\">Song %1</h3>"
                             "<span class=\"c-label a-no-trucate\">Artist %1</span></div>")
                  .arg(rank);
    }
    page += marker + QStringLiteral("<span class=\"c-label a\">100</span>");
    const QString opening = QStringLiteral("<h3 id=\"t\" class=\"c-title a-no-trucate\">Title ");
    while (page.size() < kHostilePageBytes) {
        page += opening;
    }
    return page;
}

void BM_HostileHot100PageParse(benchmark::State& state)
{
    const QString page = hostileHot100Page();
    const ParseTimes times = timeParseAgainstScan(state, page, QStringLiteral("c-title"), parseBillboardPage);
    if (times.rows != 99) {
        state.SkipWithError("the honest rows of the hostile page were not all read");
        return;
    }
    state.counters["page_bytes"] = double(page.toUtf8().size());
    state.counters["hostile_parse_s_median"] = times.parseSeconds;
    state.counters["ratio_hostile_parse_vs_regex_scan"] = times.parseSeconds / times.scanSeconds;
}

BENCHMARK(BM_HostileHot100PageParse)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
