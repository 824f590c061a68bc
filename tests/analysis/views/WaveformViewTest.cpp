// The waveform view, rendered into images: the trimmed part of the file across the full width,
// markers and highlight in their places, the cached envelope, and stored numbers that are not
// finite or far too large.

#include "TestHome.h"

#include "analysis/views/WaveformView.h"

#include <QImage>

#include <cmath>
#include <limits>

namespace kestovane::test {
namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 100;

// 10 s: silent for the first 5 s, at full level for the last 5 s.
WaveformData silentThenLoud(std::size_t count = 100, double duration = 10.0)
{
    WaveformData waveform;
    waveform.samples.assign(count, 0.0f);
    std::fill(waveform.samples.begin() + std::ptrdiff_t(count / 2), waveform.samples.end(), 1.0f);
    waveform.duration = duration;
    waveform.audioStartSeconds = 0.0;
    waveform.audioEndSeconds = duration;
    return waveform;
}

QImage rendered(WaveformView& view)
{
    view.resize(kWidth, kHeight);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool isEnvelope(QColor pixel)
{
    return pixel.blue() > 150 && pixel.red() < 100;
}

bool isRed(QColor pixel)
{
    return pixel.red() > 150 && pixel.blue() < 100;
}

// The panel alone: black at 0.35, nothing drawn over it.
bool isBarePanel(QColor pixel)
{
    return pixel.red() == 0 && pixel.green() == 0 && pixel.blue() == 0 && std::abs(pixel.alpha() - 89) <= 1;
}

WaveformView::Marker redMarker(double time)
{
    return {time, QColor(Qt::red), 1.0, 3.0};
}

class WaveformViewDrawing : public KestovaneTest {};

TEST_F(WaveformViewDrawing, showsOnlyTheTrimmedPartAcrossTheFullWidth)
{
    WaveformView view;
    view.apply({silentThenLoud(), WaveformView::defaultColor(), 5.0, 0.0, std::nullopt, {}});
    const QImage loud = rendered(view);
    for (int x : {10, 100, 190}) {
        EXPECT_TRUE(isEnvelope(loud.pixelColor(x, 20))) << "the loud half fills the height at x " << x;
    }

    view.apply({silentThenLoud(), WaveformView::defaultColor(), 0.0, 5.0, std::nullopt, {}});
    const QImage silent = rendered(view);
    for (int x : {10, 100, 190}) {
        EXPECT_TRUE(isBarePanel(silent.pixelColor(x, 20))) << "the silent half is a thin line at x " << x;
        EXPECT_TRUE(isEnvelope(silent.pixelColor(x, 48))) << x;
    }
}

TEST_F(WaveformViewDrawing, placesMarkersAndTheHighlightInTheVisibleRange)
{
    WaveformView view;
    // Visible: 0 to 5 s, silent. Markers in the middle, at the visible end and after it.
    view.apply({silentThenLoud(), WaveformView::defaultColor(), 0.0, 5.0, WaveformView::TimeRange{-3.0, 1.25},
        {redMarker(2.5), redMarker(5.0), redMarker(7.5)}});
    const QImage image = rendered(view);

    EXPECT_TRUE(isRed(image.pixelColor(100, 20)));
    EXPECT_TRUE(isRed(image.pixelColor(kWidth - 1, 20))) << "a marker at the visible end sits on the right edge";
    int redColumns = 0;
    for (int x = 0; x < kWidth; ++x) {
        redColumns += isRed(image.pixelColor(x, 20)) ? 1 : 0;
    }
    EXPECT_LE(redColumns, 6) << "the marker after the visible end is not drawn";

    // The highlight covers the first quarter of the width, over the full height.
    const QColor inside = image.pixelColor(25, 20);
    EXPECT_GT(inside.red(), 20);
    EXPECT_GT(inside.red(), inside.blue());
    EXPECT_TRUE(isBarePanel(image.pixelColor(75, 20)));
}

TEST_F(WaveformViewDrawing, drawsNothingWithoutAWaveformAndOnlyThePanelWithoutVisibleSamples)
{
    WaveformView empty;
    const QImage nothing = rendered(empty);
    WaveformData zeroLength = silentThenLoud();
    zeroLength.duration = 0.0;
    WaveformView zero;
    zero.setWaveform(zeroLength);
    for (const QImage& image : {nothing, rendered(zero)}) {
        EXPECT_EQ(image.pixelColor(100, 50).alpha(), 0);
        EXPECT_EQ(image.pixelColor(3, 3).alpha(), 0);
    }

    // Two levels over 10 s trimmed to the first 0.01 s: no whole level is visible, so the
    // highlight, centre line, markers and border are left out too.
    WaveformView panelOnly;
    panelOnly.apply({silentThenLoud(2), WaveformView::defaultColor(), 0.0, 9.995, WaveformView::TimeRange{0, 10},
        {redMarker(0.005)}});
    const QImage image = rendered(panelOnly);
    for (int x : {10, 100, kWidth - 1}) {
        EXPECT_TRUE(isBarePanel(image.pixelColor(x, 50))) << x;
    }
}

TEST_F(WaveformViewDrawing, keepsItsEnvelopeUntilTheWaveformOrATrimReallyChanges)
{
    WaveformView view;
    WaveformData waveform = silentThenLoud();
    view.apply({waveform, WaveformView::defaultColor(), 5.0, 0.0, std::nullopt, {}});
    rendered(view);
    ASSERT_TRUE(view.hasCachedPath());

    waveform.samples[10] = 0.7f; // not the first, middle or last level
    view.setWaveform(waveform);
    view.setStartTrim(5.0003);
    EXPECT_TRUE(view.hasCachedPath());

    view.setStartTrim(5.01);
    EXPECT_FALSE(view.hasCachedPath());
    rendered(view);
    waveform.samples.back() = 0.5f;
    view.setWaveform(waveform);
    EXPECT_FALSE(view.hasCachedPath());
}

TEST_F(WaveformViewDrawing, storedNumbersThatAreNotFiniteOrTooLargeStayOutOfIndexesAndWholeNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    // Levels and times from a damaged cache: the envelope is drawn with the levels held to 0...1,
    // and the same damaged waveform keeps its identity.
    WaveformData damaged = silentThenLoud();
    damaged.samples[60] = std::numeric_limits<float>::quiet_NaN();
    damaged.samples[70] = infinity;
    damaged.samples[80] = 1e30f;
    damaged.samples.front() = -infinity;
    damaged.audioStartSeconds = nan;
    damaged.audioEndSeconds = 1e300;
    WaveformView view;
    view.apply({damaged, WaveformView::defaultColor(), 5.0, 0.0, WaveformView::TimeRange{nan, 1e300},
        {{nan, QColor(Qt::red), 1.0, 3.0}, {7.5, QColor(Qt::red), nan, infinity}}});
    const QImage image = rendered(view);
    EXPECT_TRUE(isEnvelope(image.pixelColor(100, 20)));
    view.setWaveform(damaged);
    EXPECT_TRUE(view.hasCachedPath());

    // Infinite or NaN trims count as none; an infinite length draws nothing.
    view.setStartTrim(std::numeric_limits<double>::infinity());
    EXPECT_EQ(view.startTrim(), 0.0);
    WaveformData endless = silentThenLoud();
    endless.duration = std::numeric_limits<double>::infinity();
    view.setWaveform(endless);
    EXPECT_EQ(rendered(view).pixelColor(100, 50).alpha(), 0);

    // A start close to the end of a long waveform: the least visible width would reach past the
    // last level; the visible range holds one level, so no envelope is drawn.
    view.apply({silentThenLoud(100000, 1000.0), WaveformView::defaultColor(), 999.995, 0.0, std::nullopt, {}});
    const QImage nearTheEnd = rendered(view);
    EXPECT_TRUE(isBarePanel(nearTheEnd.pixelColor(100, 30)));
    EXPECT_FALSE(isEnvelope(nearTheEnd.pixelColor(100, 47)));
}

TEST(WaveformEnvelope, needsTwoColumnsAndRoomToDraw)
{
    const std::vector<float> levels(50, 0.5f);
    const QRectF room(6, 8, 188, 84);
    EXPECT_TRUE(WaveformView::buildEnvelopePath(levels, 0, 50, room));
    EXPECT_FALSE(WaveformView::buildEnvelopePath(levels, 10, 11, room)) << "one column";
    EXPECT_FALSE(WaveformView::buildEnvelopePath(levels, 20, 20, room));
    EXPECT_FALSE(WaveformView::buildEnvelopePath({}, 0, 0, room));
    EXPECT_FALSE(WaveformView::buildEnvelopePath(levels, 0, 50, QRectF(0, 0, 2, 84)));

    const std::optional<QPainterPath> path = WaveformView::buildEnvelopePath(levels, 0, 50, room);
    ASSERT_TRUE(path);
    // Level 0.5 reaches 0.5^0.72 × 0.965 of the half height above and below the middle.
    const double amplitude = 42.0 * std::pow(0.5, 0.72) * 0.965;
    EXPECT_NEAR(path->boundingRect().top(), 50.0 - amplitude, 0.5);
    EXPECT_NEAR(path->boundingRect().bottom(), 50.0 + amplitude, 0.5);
    EXPECT_NEAR(path->boundingRect().width(), 188.0, 0.5);
}

} // namespace
} // namespace kestovane::test
