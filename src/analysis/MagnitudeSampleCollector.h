#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kestovane {

// Folds the magnitudes of one read, as they are decoded, into magnitude samples: non-negative
// levels in linear full-scale units, each summarising an equal stretch of audio. Memory stays
// bounded by the sample limit however long the read turns out to be, because magnitudes are folded
// into fixed-size buckets as they arrive.
//
// A bucket closes as max(RMS, 0.72 × peak) of its magnitudes: the RMS alone would hide short
// transients that the silence and fade detectors must still see.
//
// Plain value, local to one read; use it from one thread at a time.
class MagnitudeSampleCollector {
public:
    // durationSeconds: the seconds of audio the read is expected to cover; it fixes the bucket size.
    MagnitudeSampleCollector(double durationSeconds, std::int64_t maximumSampleCount);

    // Adds one magnitude. magnitudeRate (magnitudes per second) is only read on the first call,
    // where it fixes the bucket size for the rest of the read.
    void add(float magnitude, double magnitudeRate)
    {
        addEach(1, magnitudeRate, [magnitude](std::int64_t) { return magnitude; });
    }

    // Adds magnitudeAt(0) ... magnitudeAt(count − 1) in order, exactly as add() one by one would.
    // The open bucket lives in locals for the length of the loop: this runs for every magnitude
    // of a decode.
    template <typename MagnitudeAt>
    void addEach(std::int64_t count, double magnitudeRate, MagnitudeAt magnitudeAt)
    {
        if (count <= 0) {
            return;
        }
        if (m_bucketSize == 0) {
            fixBucketSize(magnitudeRate);
        }
        if (m_bucketSize < 2) {
            for (std::int64_t i = 0; i < count; ++i) {
                m_samples.push_back(magnitudeAt(i));
            }
            return;
        }
        const std::int64_t bucketSize = m_bucketSize;
        float peak = m_pendingPeak;
        float sumSquares = m_pendingSumSquares;
        std::int64_t pending = m_pendingCount;
        for (std::int64_t i = 0; i < count; ++i) {
            const float magnitude = magnitudeAt(i);
            peak = magnitude > peak ? magnitude : peak;
            sumSquares += magnitude * magnitude;
            if (++pending == bucketSize) {
                m_samples.push_back(bucketLevel(sumSquares, pending, peak));
                peak = 0.0f;
                sumSquares = 0.0f;
                pending = 0;
            }
        }
        m_pendingPeak = peak;
        m_pendingSumSquares = sumSquares;
        m_pendingCount = pending;
    }

    // Closes the open bucket and hands out the samples, reduced to the limit when the read
    // delivered more than expected. The collector is empty afterwards.
    std::vector<float> finishSamples();

    double durationSeconds() const { return m_durationSeconds; }
    std::int64_t maximumSampleCount() const { return m_maximumSampleCount; }
    // Unset until the first magnitude arrives.
    std::optional<std::int64_t> bucketSize() const
    {
        return m_bucketSize > 0 ? std::optional<std::int64_t>(m_bucketSize) : std::nullopt;
    }
    // The level a bucket of `count` magnitudes closes with: max(RMS, 0.72 × peak).
    static float bucketLevel(float sumSquares, std::int64_t count, float peak);
    // Reserves room up front, so appending does not reallocate in the read loop.
    void reserve(std::int64_t count);

private:
    void fixBucketSize(double magnitudeRate);
    void closeBucket();

    double m_durationSeconds = 0.0;
    std::int64_t m_maximumSampleCount = 0;
    std::vector<float> m_samples;
    std::int64_t m_bucketSize = 0; // 0 until the first magnitude
    float m_pendingPeak = 0.0f;
    float m_pendingSumSquares = 0.0f;
    std::int64_t m_pendingCount = 0;
};

// Magnitude samples folded to at most `limit` values with the same rule that closes a bucket
// (negative values count as 0); returned unchanged when they already fit or the limit is below 1.
std::vector<float> reduceMagnitudes(const std::vector<float>& samples, std::int64_t limit);

} // namespace kestovane
