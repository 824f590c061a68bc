#pragma once

#include "playout/PlaybackStatistics.h"

#include <QList>
#include <QWidget>

namespace kestovane {

// The hourly activity of the statistics sheet as one painted chart: 24 columns sharing the width,
// 5 px apart, each a bar scaled to the busiest hour over its label slot (the hour every three
// hours), and a tooltip per column. Main thread only.
class HourlyActivityChart final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 128;
    static constexpr int kColumnSpacing = 5;
    static constexpr int kTallestBar = 96;
    static constexpr int kShortestBar = 5;
    static constexpr double kIdleOpacity = 0.22;

    explicit HourlyActivityChart(QWidget* parent = nullptr);

    // `peak` is the busiest hour's count (at least 1).
    void setActivity(const QList<HourlyPlayCount>& hours, int peak);

    // count × 96 / peak in 64-bit integers, truncated, and never below 5.
    static int barHeight(qint64 count, qint64 peak);
    // "<count> plays from HH:00".
    static QString columnToolTip(const HourlyPlayCount& hour);
    static bool hasLabel(int hour) { return hour % 3 == 0; }

    int columnCount() const { return int(m_hours.size()); }
    const HourlyPlayCount& column(int index) const { return m_hours[index]; }
    // Where the column's bar is drawn, and at which opacity.
    QRectF barRect(int index) const;
    double barOpacity(int index) const { return m_hours[index].count > 0 ? 1.0 : kIdleOpacity; }
    // The column under a point of the chart, or -1.
    int columnAt(QPointF point) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF columnRect(int index) const;

    QList<HourlyPlayCount> m_hours;
    int m_peak = 1;
};

} // namespace kestovane
