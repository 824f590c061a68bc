// The meter views: geometry over rendered images, texts, and the throttled refresh on the
// ManualClock.

#include "../MicrophoneFixture.h"
#include "PixelChecks.h"
#include "Screenshot.h"

#include "microphone/views/MicLevelMeter.h"
#include "microphone/views/MicMetricPill.h"
#include "microphone/views/ThrottledAudioRoutingMeterHeader.h"
#include "microphone/views/ThrottledAudioRoutingMeterReadout.h"
#include "microphone/views/ThrottledMicGainReductionMeter.h"
#include "microphone/views/ThrottledMicLevelMeter.h"
#include "microphone/views/ThrottledMicMetricPills.h"
#include "platform/views/NamedColor.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestovane::test {
namespace {

// Every call builds its own meter, so no state carries over between renderings. grab() paints a
// widget that was never shown, and at a height of 16 the row y = 8 sampled by the tests runs
// through the middle of the bar. Those coordinates match image pixels only at a device pixel ratio
// of 1.
QImage render(const MicLevelMeter::Values& values, int width = 200)
{
    MicLevelMeter meter;
    meter.resize(width, 16);
    meter.setValues(values);
    return meter.grab().toImage();
}

// All three channels must be high, so a saturated bar colour fails on at least one of them. The
// threshold of 200 instead of 255 leaves room for a marker blended with what lies under it.
bool isWhite(const QColor& color)
{
    return color.red() > 200 && color.green() > 200 && color.blue() > 200;
}

TEST(MicLevelMeterTest, BarAndMarkerFollowLevelAndPeakWithinTheWidth)
{
    struct Case {
        const char* what;
        double width, level, peak;
        double barWidth, markerLeft;
    };
    // The expected marker positions fit peak times width minus 1, with the peak held to 0..1 and
    // the result never below 0: 0.25 * 200 - 1 = 49, 1.7 becomes 1 and gives 199, and a peak of 0
    // stays at 0. A width of 0 counts as 1, which gives a bar of 1 and a marker at 0.
    for (const Case& c : {Case{"below 0: empty bar", 200, -0.5, 0, 0, 0}, Case{"above 1: full bar", 200, 1.5, 0, 200, 0},
             Case{"peak above 1: marker 1 px inside", 200, 0.5, 1.7, 100, 199}, Case{"no width draws as 1 px", 0, 1, 1, 1, 0},
             Case{"half and a quarter", 200, 0.5, 0.25, 100, 49}}) {
        const auto shape = MicLevelMeter::geometry(c.width, c.level, c.peak);
        EXPECT_DOUBLE_EQ(shape.barWidth, c.barWidth) << c.what;
        EXPECT_DOUBLE_EQ(shape.markerLeft, c.markerLeft) << c.what;
    }

    const QImage empty = render({-0.5, 0, true, false});
    const QImage full = render({1.5, 1.7, true, false});
    // The reference is another rendering at level 0, not a fixed colour, so the check holds
    // whatever colour the empty track has.
    EXPECT_EQ(empty.pixelColor(150, 8), render({0, 0, true, false}).pixelColor(150, 8)) << "a level below 0 draws no bar";
    EXPECT_NE(full.pixelColor(150, 8), empty.pixelColor(150, 8)) << "a level above 1 fills the bar";
    EXPECT_TRUE(isWhite(full.pixelColor(199, 8))) << "the marker's left edge 1 px inside the right end";
    EXPECT_TRUE(isWhite(empty.pixelColor(0, 8))) << "a peak of 0 puts the marker at the left edge";
    // Three pixels further right is no longer white, so the white at x = 0 comes from a narrow
    // marker and not from a white track.
    EXPECT_FALSE(isWhite(empty.pixelColor(3, 8)));
}

TEST(MicLevelMeterTest, ClippingTurnsTheBarOrangeToRed)
{
    // A peak of 0 keeps the white marker at the left edge, away from the samples at x = 10 and x =
    // 190, so both read the bar's own gradient.
    const QColor normalEnd = render({1, 0, true, false}).pixelColor(190, 8);
    const QColor clippingEnd = render({1, 0, true, true}).pixelColor(190, 8);
    const QColor clippingStart = render({1, 0, true, true}).pixelColor(10, 8);
    EXPECT_GT(clippingEnd.red(), 180);
    EXPECT_LT(clippingEnd.green(), 90) << "red at the end";
    EXPECT_GT(clippingStart.green(), 100) << "orange at the start";
    EXPECT_GT(normalEnd.green(), 100) << "orange, not red, without clipping";
    EXPECT_LT(render({1, 0, true, false}).pixelColor(10, 8).red(), 120) << "green at the start";
}

TEST(MicLevelMeterTest, TheGainReductionMeterShowsTheLimiterAsTheBarAndTheCompressorAsTheMarker)
{
    struct Case {
        double limiter, compressor;
        MicLevelMeter::Values expected;
    };
    // Both reductions are divided by a full scale of 12 dB and held to at most 1: 6 dB gives 0.5,
    // 3 dB gives 0.25 and 14 dB gives 1. The signal flag is off when both are 0.2 dB and on when
    // the compressor alone reaches 0.3 dB, so either reduction can turn it on.
    for (const Case& c : {Case{6, 3, {0.5, 0.25, true, false}}, Case{12, 14, {1, 1, true, false}}, Case{0.2, 0.2, {0.2 / 12, 0.2 / 12, false, false}},
             Case{0, 0.3, {0, 0.3 / 12, true, false}}}) {
        MicMeterSnapshot snapshot;
        snapshot.limiterGainReductionDB = c.limiter;
        snapshot.compressorGainReductionDB = c.compressor;
        EXPECT_EQ(ThrottledMicGainReductionMeter::valuesFor(snapshot), c.expected) << c.limiter << " / " << c.compressor;
    }
}

using ThrottledMicViewTest = MicrophoneFixture;

TEST_F(ThrottledMicViewTest, TextsOfANewSnapshotAndOfClipping)
{
    // Nothing has been published yet, so these are the texts of a default snapshot: levels rest at
    // -80 dBFS, reductions at 0 dB.
    ThrottledMicMetricPills pills(service);
    const QStringList values{pills.pills()[0]->value(), pills.pills()[1]->value(), pills.pills()[2]->value(), pills.pills()[3]->value()};
    EXPECT_EQ(values, (QStringList{"-80.0 dBFS", "-80.0 dBFS", "0.0 dB", "0.0 dB"}));
    ThrottledAudioRoutingMeterReadout readout(service);
    EXPECT_EQ(readout.rmsText(), QStringLiteral("RMS -80.0 dBFS"));
    EXPECT_EQ(readout.peakText(), QStringLiteral("Peak -80.0 dBFS"));

    ThrottledAudioRoutingMeterHeader header(service);
    header.show();
    EXPECT_EQ(header.stateLabel().text(), QStringLiteral("Idle"));
    service.publishMeters(false, false, false, -70, 0); // a clipped peak with no signal
    // The header takes new values on its refresh, so the clock has to move by at least one refresh
    // interval before the label is read.
    clock.advance(0.12);
    EXPECT_EQ(header.stateLabel().text(), QStringLiteral("Clipping"));
    EXPECT_EQ(header.stateLabel().palette().color(QPalette::WindowText), namedColor(NamedColor::red));
}

TEST_F(ThrottledMicViewTest, RedrawsAtMostOncePerRefreshOnlyForNewValuesAndOnlyWhileShown)
{
    ThrottledMicLevelMeter meter(service);
    EXPECT_FALSE(meter.isRefreshing());
    service.publishMeters(true, false, false, -20, -6);
    clock.advance(1);
    EXPECT_EQ(meter.redrawCount(), 0) << "not shown: no refresh";
    EXPECT_EQ(meter.meter().values().level, 0);

    // Showing the view draws the waiting values without any clock movement, which is the first
    // redraw that the bounds below count.
    meter.show();
    EXPECT_EQ(meter.redrawCount(), 1) << "the first values are taken at once";
    // The level steps through -30 to -24, so no two consecutive publications are equal and a
    // redraw can only be held back by the throttle.
    for (int i = 0; i < 100; ++i) { // 50 publications a second for two seconds
        service.publishMeters(true, false, false, -30 + (i % 7), -10);
        clock.advance(0.02);
    }
    // The bound is one redraw for show(), one for each interval that fits in two seconds, and one
    // spare for where the ticks fall. With an interval of 0.1 s that would be 1 + 20 + 1 = 22, far
    // below the 100 publications. The lower bound of 10 catches a meter that hardly refreshes.
    EXPECT_LE(meter.redrawCount(), 1 + int(2.0 / MicMeterSnapshotRefresh::kRefreshInterval) + 1);
    EXPECT_GE(meter.redrawCount(), 10);
    clock.advance(MicMeterSnapshotRefresh::kRefreshInterval);
    EXPECT_DOUBLE_EQ(meter.meter().values().level, service.rmsMeterLevel()) << "the last values show by the next refresh";

    const int settled = meter.redrawCount();
    clock.advance(1);
    EXPECT_EQ(meter.redrawCount(), settled) << "equal snapshots cause no redraw";

    meter.hide();
    EXPECT_FALSE(meter.isRefreshing());
    // These values differ from the last ones drawn, so an unchanged count means that the refresh
    // has stopped and not that there was nothing new.
    service.publishMeters(true, false, false, -10, -3);
    clock.advance(1);
    EXPECT_EQ(meter.redrawCount(), settled) << "a hidden view does not tick";
}

TEST_F(ThrottledMicViewTest, Screenshot)
{
    // The page owns every view through its parent pointer and is destroyed at the end of the test
    // body, before the fixture's service that the views refer to.
    QWidget page;
    page.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(new ThrottledAudioRoutingMeterHeader(service, &page));
    auto* level = new ThrottledMicLevelMeter(service, &page);
    level->setFixedHeight(16);
    layout->addWidget(level);
    layout->addWidget(new ThrottledAudioRoutingMeterReadout(service, &page));
    layout->addWidget(new ThrottledMicMetricPills(service, &page));
    auto* reduction = new ThrottledMicGainReductionMeter(service, &page);
    reduction->setFixedHeight(16);
    layout->addWidget(reduction);
    auto* idle = new MicLevelMeter(&page);
    idle->setFixedHeight(16);
    layout->addWidget(idle);
    page.resize(520, 220);
    page.show();
    // The clock stands still during the loop, so the refresh that follows picks up the state after
    // the twelfth publication.
    for (int i = 0; i < 12; ++i) {
        service.publishMeters(true, false, false, -18, -6);
    }
    clock.advance(0.12);
    processEvents();
    saveScreenshot(page, QStringLiteral("microphone-meter-views"));
    EXPECT_TRUE(level->meter().values().isSignalPresent);
}

} // namespace
} // namespace kestovane::test
