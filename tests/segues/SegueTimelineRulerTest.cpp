// The timeline ruler: its interval, its labels relative to the seam, and which ticks are drawn.
#include "segues/views/SegueTimelineRuler.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

namespace kestovane {
namespace {

// The default width is far beyond the spans used here at one point per second, so no tick is lost
// at the right edge unless a test passes a smaller width.
QStringList labelsOf(const SegueTimelineRuler& ruler, double width = 10000)
{
    QStringList labels;
    for (const SegueTimelineRuler::Tick& tick : ruler.ticks(width)) {
        labels << tick.label;
    }
    return labels;
}

// A ruler as the canvas makes it: span, tail, one point per second.
SegueTimelineRuler rulerFor(double span, double tail)
{
    // The range runs from the tail before the seam to the rest of the span after it: a span of 40
    // with a tail of 15 covers -15 to +25. Second 0 is the seam, and a tick's x is its time plus
    // the tail, times the scale.
    return SegueTimelineRuler{span, -tail, span - tail, tail, 1.0};
}

TEST(SegueTimelineRuler, theIntervalFollowsTheVisibleSpan)
{
    const struct {
        double span;
        // The limits belong to the shorter interval: exactly 60 s still gets 5 and exactly 30 s
        // gets 2, while anything above them moves up a step.
        double interval;
    } cases[] = {{61, 10}, {60, 5}, {30.5, 5}, {30, 2}, {5, 2}};
    for (const auto& row : cases) {
        EXPECT_EQ(SegueTimelineRuler::tickInterval(row.span), row.interval) << row.span;
    }
}

TEST(SegueTimelineRuler, labelsCountWholeSecondsFromTheSeam)
{
    EXPECT_EQ(labelsOf(rulerFor(20, 0)).mid(0, 4), QStringList({"0s", "+2s", "+4s", "+6s"}))
        << "overlay mode counts from the left edge";
    // A span of 40 takes the 5 s interval, and both ends of the range carry a tick, which makes
    // nine.
    EXPECT_EQ(labelsOf(rulerFor(40, 15)), QStringList({"-15s", "-10s", "-5s", "0s", "+5s", "+10s", "+15s", "+20s", "+25s"}));
    const QStringList fractional = labelsOf(rulerFor(30, 15.2));
    EXPECT_EQ(fractional.mid(0, 10),
        QStringList({"-15s", "-13s", "-11s", "-9s", "-7s", "-5s", "-3s", "-1s", "+0s", "+2s"}))
        << "ticks at -15.2, -13.2 ... truncate toward zero; 0.8 s reads +0s";
    const std::vector<SegueTimelineRuler::Tick> ticks = rulerFor(30, 15.2).ticks(10000);
    EXPECT_DOUBLE_EQ(ticks.front().x, 0.0) << "the first tick sits on the left edge";
    // The ninth tick is -15.2 + 8 * 2 = 0.8. Its plus sign comes from the time before truncation,
    // whereas an exact 0 is written without a sign.
    EXPECT_NEAR(ticks.at(8).seconds, 0.8, 1e-9);
}

TEST(SegueTimelineRuler, ticksOutsideTheLayerOrARangeRunningBackwardsAreNotDrawn)
{
    // At 10 points per second the 8 s tick lies at x 80 and the 10 s tick at 100, beyond the width
    // of 95.
    const SegueTimelineRuler ruler{20, 0, 20, 0, 10.0};
    EXPECT_EQ(labelsOf(ruler, 95), QStringList({"0s", "+2s", "+4s", "+6s", "+8s"}))
        << "ticks beyond the width are skipped though their times are in range";
    EXPECT_TRUE(labelsOf(SegueTimelineRuler{-3, 0, -3, 0, 10.0}).isEmpty()) << "a negative span draws nothing";
}


// On a ruler narrower than its labels, the labels drawn never touch and none is cut at an end:
// the crowded ones go, the ticks stay.
TEST(SegueTimelineRuler, labelsOnANarrowRulerNeverRunTogether)
{
    // The same font goes to the ruler and to the metrics, so the widths measured here are those
    // the ruler placed its labels by.
    QFont font(QStringLiteral("monospace"));
    font.setPixelSize(9);
    const QFontMetricsF metrics(font);
    // The ticks are 2 s apart, so these scales put them 8, 16, 24 and 80 points from each other.
    for (const double pixelsPerSecond : {4.0, 8.0, 12.0, 40.0}) {
        SegueTimelineRuler ruler = rulerFor(30, 10);
        ruler.pixelsPerSecond = pixelsPerSecond;
        const double width = 30 * pixelsPerSecond;
        const std::vector<SegueTimelineRuler::Tick> shown = ruler.labelledTicks(width, font);
        ASSERT_FALSE(shown.empty()) << pixelsPerSecond;
        for (std::size_t i = 1; i < shown.size(); ++i) {
            // Labels are centred on their ticks, so the gap runs from the right half of one label
            // to the left half of the next.
            const double gap = (shown[i].x - metrics.horizontalAdvance(shown[i].label) / 2)
                - (shown[i - 1].x + metrics.horizontalAdvance(shown[i - 1].label) / 2);
            EXPECT_GT(gap, 0) << pixelsPerSecond << ": " << shown[i - 1].label.toStdString() << " and " << shown[i].label.toStdString();
        }
        for (const SegueTimelineRuler::Tick& tick : shown) {
            const double half = metrics.horizontalAdvance(tick.label) / 2;
            EXPECT_TRUE(tick.x - half >= 0 && tick.x + half <= width) << tick.label.toStdString() << " is cut at an end";
        }
        if (pixelsPerSecond >= 40) {
            // The first and last ticks sit on the two edges, where half of a centred label would
            // stick out. With 80 points between ticks, no others have to go.
            EXPECT_LE(ruler.ticks(width).size(), shown.size() + 2) << "with room, only the ends' labels may go";
        } else {
            EXPECT_LT(shown.size(), ruler.ticks(width).size()) << "crowded labels go";
        }
    }
}

} // namespace
} // namespace kestovane
