#include "analysis/MagnitudeSampleCollector.h"

#include "analysis/MagnitudeSummary.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

constexpr float kPeakShare = 0.72f;

} // namespace

float MagnitudeSampleCollector::bucketLevel(float sumSquares, std::int64_t count, float peak)
{
    return std::max(std::sqrt(sumSquares / float(count)), kPeakShare * peak);
}

MagnitudeSampleCollector::MagnitudeSampleCollector(double durationSeconds, std::int64_t maximumSampleCount)
    : m_durationSeconds(durationSeconds)
    , m_maximumSampleCount(maximumSampleCount)
{
}

void MagnitudeSampleCollector::reserve(std::int64_t count)
{
    if (count > 0) {
        m_samples.reserve(std::size_t(count));
    }
}

void MagnitudeSampleCollector::fixBucketSize(double magnitudeRate)
{
    double total = magnitudeRate * m_durationSeconds;
    if (!(total >= 1.0)) {
        total = 1.0;
    }
    const double limit = double(std::max<std::int64_t>(m_maximumSampleCount, 1));
    const auto bucket = std::max<std::int64_t>(std::int64_t(std::ceil(total / limit)), 1);
    m_bucketSize = bucket;
    const double expected = std::ceil(total / double(bucket)) + 1.0;
    reserve(std::int64_t(std::min(expected, double(m_maximumSampleCount + 1024))));
}

void MagnitudeSampleCollector::closeBucket()
{
    m_samples.push_back(bucketLevel(m_pendingSumSquares, m_pendingCount, m_pendingPeak));
    m_pendingPeak = 0.0f;
    m_pendingSumSquares = 0.0f;
    m_pendingCount = 0;
}

std::vector<float> MagnitudeSampleCollector::finishSamples()
{
    if (m_pendingCount > 0) {
        closeBucket();
    }
    std::vector<float> samples = std::move(m_samples);
    m_samples.clear();
    if (std::int64_t(samples.size()) > m_maximumSampleCount) {
        return reduceMagnitudes(samples, m_maximumSampleCount);
    }
    return samples;
}

std::vector<float> reduceMagnitudes(const std::vector<float>& samples, std::int64_t limit)
{
    const auto count = std::int64_t(samples.size());
    if (limit < 1 || count <= limit) {
        return samples;
    }
    const std::int64_t group = std::max<std::int64_t>((count + limit - 1) / limit, 1);
    return summariseMagnitudeRuns(samples, group, [](std::int64_t first, std::int64_t end, const MagnitudeSummary& summary) {
        return MagnitudeSampleCollector::bucketLevel(summary.sumSquares, end - first, summary.peak);
    });
}

} // namespace kestovane
