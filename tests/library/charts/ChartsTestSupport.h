#pragma once

// Trimmed chart pages and the wait for a reader's rows, shared by the chart tests.

#include "EventLoopWait.h"
#include "library/charts/ChartPageReaders.h"
#include "library/charts/ChartSourceAddresses.h"
#include "library/charts/MusicChartTrack.h"
#include "platform/foundation/UserDefaults.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace kestovane::test {

// One row of the aggregation site's table: rank cell, another cell, the title cell.
inline QByteArray aggregatorRow(int rank, const QByteArray& cellHTML)
{
    return "<tr>\n  <td class=\"np\">" + QByteArray::number(rank) + "</td><td class=\"np\">=</td>\n"
        + "  <td class=\"text mp\"><div>" + cellHTML + "</div></td><td>1,234</td>\n</tr>\n";
}

inline QByteArray aggregatorPage(const QByteArray& rows)
{
    return "<html><body><table class=\"sortable\"><thead><tr><th>Pos</th></tr></thead><tbody>\n" + rows
        + "</tbody></table></body></html>";
}

inline QByteArray billboardRow(const QByteArray& rank, const QByteArray& title, const QByteArray& artistSpan)
{
    return "<div class=\"o-chart-results-list-row-container\"><ul class=\"o-chart-results-list-row\">"
           "<li><span class=\"c-label a-font-primary-bold-l u-font-size-32\">\n\t"
        + rank + "\n</span></li><li><img class=\"c-lazy-image__img\" src=\"https://img.example/" + rank
        + ".jpg\"/></li><li><h3 id=\"title-of-a-story\" class=\"c-title a-no-trucate a-font-primary-bold-s\">\n\t\t" + title
        + "\n</h3>" + artistSpan + "</li></ul></div>\n";
}

inline QByteArray artistSpan(const QByteArray& artist)
{
    return "<span class=\"c-label a-no-trucate a-font-primary-s\">\n\t" + artist + "\n</span>";
}

// A chart row with the id "row-<rank>".
inline MusicChartTrack chartRow(qint64 rank, const QString& title, const QString& artist, std::optional<qint64> durationMS = {})
{
    MusicChartTrack track;
    track.id = QStringLiteral("row-%1").arg(rank);
    track.rank = rank;
    track.title = title;
    track.artist = artist;
    track.durationMS = durationMS;
    return track;
}

// Points the three page addresses at `base` (the test's server).
inline void useChartPagesAt(const QString& base)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(QString::fromLatin1(kChartAggregatorAddressKey), base);
    defaults.setString(QString::fromLatin1(kBillboardAddressKey), base);
    defaults.setString(QString::fromLatin1(kMusicServicePagesAddressKey), base);
}

// Starts a reader with a completion and runs the event loop until its rows arrive.
template <typename Start>
ChartRows waitForRows(Start start)
{
    std::optional<ChartRows> rows;
    start([&rows](const ChartRows& found) { rows = found; });
    EXPECT_TRUE(processEventsUntil([&rows] { return rows.has_value(); }, 15000)) << "the reader never answered";
    return rows.value_or(ChartRows{});
}

} // namespace kestovane::test
