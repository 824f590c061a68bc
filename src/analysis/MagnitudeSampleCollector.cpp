#include "analysis/MagnitudeSampleCollector.h"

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
    std::vector<float> reduced;
    reduced.reserve(std::size_t((count + group - 1) / group));
    for (std::int64_t first = 0; first < count; first += group) {
        const std::int64_t end = std::min(first + group, count);
        float peak = 0.0f;
        float sumSquares = 0.0f;
        for (std::int64_t i = first; i < end; ++i) {
            const float value = samples[std::size_t(i)] > 0.0f ? samples[std::size_t(i)] : 0.0f;
            peak = std::max(peak, value);
            sumSquares += value * value;
        }
        reduced.push_back(MagnitudeSampleCollector::bucketLevel(sumSquares, end - first, peak));
    }
    return reduced;
}

} // namespace kestovane
