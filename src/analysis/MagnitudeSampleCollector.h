#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <optional>
#include <vector>

// On x86-64, a loop over every decoded magnitude is built twice, with and without AVX2, and the
// processor's own kind is picked when the program loads. Not under ThreadSanitizer: the picking
// runs before the sanitizer's runtime is set up and crashes the program at load.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_THREAD__)
#define KESTOVANE_WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KESTOVANE_WIDE_VECTOR_CLONES
#endif

namespace kestovane {

// Four floats side by side, worked on as one.
using Lanes = float __attribute__((vector_size(4 * sizeof(float))));

// Magnitudes that lie one after another in memory, for MagnitudeSampleCollector::addEach: whole
// groups of eight buckets of them are folded in wide vectors.
struct MagnitudeRun {
    const float* magnitudes = nullptr;

    float operator()(std::int64_t i) const { return magnitudes[i]; }
};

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
        std::int64_t next = 0;
        // The open bucket first, then whole buckets side by side, then what is left opens the next.
        if (m_pendingCount > 0) {
            next = std::min(count, bucketSize - m_pendingCount);
            foldPending(0, next, magnitudeAt);
        }
        if (m_pendingCount == 0) {
            if constexpr (std::is_same_v<MagnitudeAt, MagnitudeRun>) {
                next = foldGroupsOfEight(magnitudeAt.magnitudes, next, count);
            }
            next = foldWholeBuckets(next, count, magnitudeAt);
        }
        foldPending(next, count, magnitudeAt);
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
    // Reserves room up front, so appending does not reallocate in the read loop. The room comes
    // from storage this thread recycled where there is some.
    void reserve(std::int64_t count);

    // Hands the storage of samples no longer needed to the next collector on this thread: a read
    // then folds into memory already in use instead of fresh pages, whose first touch costs more
    // than the folding. Keeps a few per thread; the rest is freed.
    static void recycle(std::vector<float>&& samples);

private:
    // Buckets folded side by side. Each bucket still adds its own magnitudes in order, so the
    // levels are exactly those of one-by-one adding, but the additions of different buckets do
    // not wait on each other.
    static constexpr int kSideBySideBuckets = 4;

    // Folds magnitudes [first, end) into the open bucket, closing it whenever it fills.
    template <typename MagnitudeAt>
    void foldPending(std::int64_t first, std::int64_t end, MagnitudeAt& magnitudeAt)
    {
        const std::int64_t bucketSize = m_bucketSize;
        float peak = m_pendingPeak;
        float sumSquares = m_pendingSumSquares;
        std::int64_t pending = m_pendingCount;
        for (std::int64_t i = first; i < end; ++i) {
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

    // Closes groups of whole buckets from magnitude `first` (a bucket boundary) on, while a whole
    // group fits before `end`; returns where the next one would start.
    template <typename MagnitudeAt>
    std::int64_t foldWholeBuckets(std::int64_t first, std::int64_t end, MagnitudeAt& magnitudeAt)
    {
        const std::int64_t bucketSize = m_bucketSize;
        const std::int64_t groupSize = kSideBySideBuckets * bucketSize;
        for (; end - first >= groupSize; first += groupSize) {
            // Lane b holds bucket b: the lanes run the same additions as four separate loops would.
            Lanes peak = {};
            Lanes sumSquares = {};
            const auto fold = [&](Lanes magnitude) {
                peak = magnitude > peak ? magnitude : peak;
                sumSquares += magnitude * magnitude;
            };
            for (std::int64_t j = first; j < first + bucketSize; ++j) {
                fold(Lanes{magnitudeAt(j), magnitudeAt(j + bucketSize), magnitudeAt(j + 2 * bucketSize),
                    magnitudeAt(j + 3 * bucketSize)});
            }
            for (int b = 0; b < kSideBySideBuckets; ++b) {
                m_samples.push_back(bucketLevel(sumSquares[b], bucketSize, peak[b]));
            }
        }
        return first;
    }

    // Closes groups of eight whole buckets of magnitudes lying one after another, from `first` (a
    // bucket boundary) on, while a whole group fits before `end`; returns where the next group
    // would start. The common case of every decode: eight buckets side by side in wide vectors
    // where the processor has them.
    std::int64_t foldGroupsOfEight(const float* magnitudes, std::int64_t first, std::int64_t end);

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
