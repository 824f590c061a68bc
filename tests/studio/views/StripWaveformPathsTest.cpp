/*
 * Checks the waveform path builders through the values they return: bucket peaks, the closed
 * outline drawn from them, the smoothing step and the placeholder. The waveform cases rely on 8
 * units being left free at each side, so a 600-wide area passes 584 to the bucket function.
 * Expected numbers are worked out in the tests, so a changed margin, floor or exponent in the
 * builders has to be changed here too.
 */
#include "studio/views/StripWaveformPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestovane::test {
namespace {

QList<float> constantSamples(int count, float value)
{
    return QList<float>(count, value);
}

TEST(StripWaveformPathsTest, BucketsFollowTheWidthAndTheSampleCount)
{
    struct Case {
        const char* name;
        QList<float> samples;
        QSizeF size;
        std::optional<int> buckets;
    };
    const Case cases[] = {
        {"one sample", {0.5f}, {600, 80}, std::nullopt},
        {"an 18 x 18 area", constantSamples(100, 0.5f), {18, 18}, std::nullopt},
        {"10 samples", constantSamples(10, 0.5f), {600, 80}, 10},
        {"10000 samples", constantSamples(10000, 0.5f), {600, 80}, 286},
        {"a narrow area keeps 28 points", constantSamples(1000, 0.5f), {40, 80}, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = makeWaveformPath(c.samples, c.size);
        // Both are set or both are empty from here on, which is what makes *c.buckets valid below
        // the next check.
        ASSERT_EQ(path.has_value(), c.buckets.has_value());
        if (!path) {
            continue;
        }
        const QList<double> peaks = waveformBucketPeaks(c.samples, c.size.width() - 16);
        EXPECT_EQ(peaks.size(), *c.buckets);
        // moveTo, one three-element curve per step along the top, the same back along the bottom
        // (its first point is passed over), and the closing line.
        EXPECT_EQ(path->elementCount(), 1 + 3 * 2 * (*c.buckets - 1) + 1);
    }
    // 286 buckets over 10000 samples take 35 each, and 285 * 35 = 9975 leaves samples 9975 to 9999
    // for the last one. The expected value is 0.8f because the peak is a widened float, not the
    // double 0.8.
    QList<float> tail = constantSamples(10000, 0);
    tail[9999] = 0.8f;
    EXPECT_DOUBLE_EQ(waveformBucketPeaks(tail, 584).last(), 0.8f) << "the last bucket holds the last 25 samples";
}

TEST(StripWaveformPathsTest, SamplesAreClampedAndSilenceStillDrawsAThinBand)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Four samples get a bucket each, so every rule shows alone: below 0, above 1, NaN taken as
    // silence, and a value kept as it is.
    EXPECT_EQ(waveformBucketPeaks({-0.5f, 2.0f, nan, 0.25f}, 600), (QList<double>{0, 1, 0, 0.25}));

    const auto silent = makeWaveformPath(constantSamples(50, 0), QSizeF(300, 100));
    ASSERT_TRUE(silent.has_value());
    const QRectF band = silent->boundingRect();
    // Height 100 leaves 50 - 8 = 42 on each side of the centre, and a peak of 0 is drawn as 0.035,
    // so the half height is about 3.53.
    const double expectedHalf = 42 * 0.94 * std::pow(0.035, 0.72);
    EXPECT_NEAR(band.height() / 2, expectedHalf, 1e-6);
    EXPECT_NEAR(band.center().y(), 50, 1e-9);
    EXPECT_NEAR(band.left(), 8, 1e-9);
    EXPECT_NEAR(band.right(), 292, 1e-9);
}

TEST(StripWaveformPathsTest, TheSmoothedCurveStepsBetweenLevels)
{
    QPainterPath path;
    path.moveTo(0, 10);
    // The first point is the current position and adds nothing. Both control points sit at the
    // middle x, 10, one at the old height and one at the new, so the curve leaves and arrives
    // level.
    addSmoothedCurve(path, {{0, 10}, {20, 30}});
    ASSERT_EQ(path.elementCount(), 4);
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(10, 10));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(10, 30));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(20, 30));

    QPainterPath single;
    single.moveTo(1, 1);
    addSmoothedCurve(single, {{5, 5}});
    EXPECT_EQ(single.elementCount(), 1);
}

TEST(StripWaveformPathsTest, ThePlaceholderBandIsFixedForASize)
{
    EXPECT_FALSE(makeSkeletonWaveformPath(QSizeF(10, 40)).has_value());
    const auto first = makeSkeletonWaveformPath(QSizeF(400, 60));
    const auto second = makeSkeletonWaveformPath(QSizeF(400, 60));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    const QRectF band = first->boundingRect();
    // The half height is 60 / 2 - 4 = 26 and the band may use 0.86 of it, so it stays between 7.64
    // and 52.36.
    EXPECT_GE(band.top(), 4 + 26 * (1 - 0.86) - 1e-9);
    EXPECT_LE(band.bottom(), 56 - 26 * (1 - 0.86) + 1e-9);
}

} // namespace
} // namespace kestovane::test
