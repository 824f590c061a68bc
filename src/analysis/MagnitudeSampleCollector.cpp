/*
 * Condenses a stream of magnitudes into a bounded number of levels, one for each bucket of equal
 * size. fixBucketSize derives the bucket size from the expected length, and the folding code
 * divides by that size, so it has to be set first. Whole groups of eight buckets are folded side
 * by side, while single buckets build up in the pending fields until closeBucket turns them into a
 * level. finishSamples closes what is left and reduces the result if more arrived than expected.
 * Both ways use the same level formula, and sample storage is recycled per thread.
 */
#include "analysis/MagnitudeSampleCollector.h"

#include "analysis/MagnitudeSummary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace kestovane {

namespace {

// Keeps a short click visible in a long bucket: one magnitude of 1.0 among 99 zeros has an RMS of
// 0.1, but the bucket closes at 0.72.
constexpr float kPeakShare = 0.72f;
// Recycled sample storage kept per thread: the windows of one scan.
constexpr std::size_t kRecycledPerThread = 2;

// One list per thread, so no lock is needed; storage recycled on one thread can only be reused by
// a reserve() on that same thread.
std::vector<std::vector<float>>& recycledStorage()
{
    thread_local std::vector<std::vector<float>> storage;
    return storage;
}

// The shuffles in foldEightColumns are written out for exactly eight lanes, so this number cannot
// change without rewriting them.
constexpr int kGroupBuckets = 8;

// Eight floats side by side: one lane per bucket of a group.
using EightLanes = float __attribute__((vector_size(kGroupBuckets * sizeof(float))));

// The level a bucket closes with: max(RMS, 0.72 × peak).
inline __attribute__((always_inline)) float levelOf(float sumSquares, std::int64_t count, float peak)
{
    // The count must be at least 1: 0 / 0 is NaN, and std::max would return it because it is the
    // first argument.
    return std::max(std::sqrt(sumSquares / float(count)), kPeakShare * peak);
}

// Eight magnitudes of each of eight buckets (row b from `rows[b]`), turned so that column k holds
// each bucket's k-th, in three rounds of pairing; each column is folded in order.
template <typename Fold>
inline __attribute__((always_inline)) void foldEightColumns(const float* const* rows, Fold& fold)
{
    EightLanes r0, r1, r2, r3, r4, r5, r6, r7;
    // Copied with memcpy because a row can start at any float, without the alignment a vector load
    // through a pointer would assume.
    std::memcpy(&r0, rows[0], sizeof(EightLanes));
    std::memcpy(&r1, rows[1], sizeof(EightLanes));
    std::memcpy(&r2, rows[2], sizeof(EightLanes));
    std::memcpy(&r3, rows[3], sizeof(EightLanes));
    std::memcpy(&r4, rows[4], sizeof(EightLanes));
    std::memcpy(&r5, rows[5], sizeof(EightLanes));
    std::memcpy(&r6, rows[6], sizeof(EightLanes));
    std::memcpy(&r7, rows[7], sizeof(EightLanes));
    // Indices 0-7 pick from the first operand and 8-15 from the second. The Low pairs hold columns
    // 0, 1, 4 and 5 of two buckets, the High pairs columns 2, 3, 6 and 7.
    const EightLanes p01Low = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
    const EightLanes p01High = __builtin_shufflevector(r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
    const EightLanes p23Low = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
    const EightLanes p23High = __builtin_shufflevector(r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
    const EightLanes p45Low = __builtin_shufflevector(r4, r5, 0, 8, 1, 9, 4, 12, 5, 13);
    const EightLanes p45High = __builtin_shufflevector(r4, r5, 2, 10, 3, 11, 6, 14, 7, 15);
    const EightLanes p67Low = __builtin_shufflevector(r6, r7, 0, 8, 1, 9, 4, 12, 5, 13);
    const EightLanes p67High = __builtin_shufflevector(r6, r7, 2, 10, 3, 11, 6, 14, 7, 15);
    // q0: columns 0 and 4 of buckets 0-3, q1: columns 1 and 5, q2: 2 and 6, q3: 3 and 7.
    const EightLanes q0 = __builtin_shufflevector(p01Low, p23Low, 0, 1, 8, 9, 4, 5, 12, 13);
    const EightLanes q1 = __builtin_shufflevector(p01Low, p23Low, 2, 3, 10, 11, 6, 7, 14, 15);
    const EightLanes q2 = __builtin_shufflevector(p01High, p23High, 0, 1, 8, 9, 4, 5, 12, 13);
    const EightLanes q3 = __builtin_shufflevector(p01High, p23High, 2, 3, 10, 11, 6, 7, 14, 15);
    const EightLanes q4 = __builtin_shufflevector(p45Low, p67Low, 0, 1, 8, 9, 4, 5, 12, 13);
    const EightLanes q5 = __builtin_shufflevector(p45Low, p67Low, 2, 3, 10, 11, 6, 7, 14, 15);
    const EightLanes q6 = __builtin_shufflevector(p45High, p67High, 0, 1, 8, 9, 4, 5, 12, 13);
    const EightLanes q7 = __builtin_shufflevector(p45High, p67High, 2, 3, 10, 11, 6, 7, 14, 15);
    // Joins buckets 0-3 from q0-q3 with buckets 4-7 from q4-q7. The lower halves give columns 0 to
    // 3 and the upper halves 4 to 7; this order matters because float sums depend on the order of
    // adding.
    fold(__builtin_shufflevector(q0, q4, 0, 1, 2, 3, 8, 9, 10, 11));
    fold(__builtin_shufflevector(q1, q5, 0, 1, 2, 3, 8, 9, 10, 11));
    fold(__builtin_shufflevector(q2, q6, 0, 1, 2, 3, 8, 9, 10, 11));
    fold(__builtin_shufflevector(q3, q7, 0, 1, 2, 3, 8, 9, 10, 11));
    fold(__builtin_shufflevector(q0, q4, 4, 5, 6, 7, 12, 13, 14, 15));
    fold(__builtin_shufflevector(q1, q5, 4, 5, 6, 7, 12, 13, 14, 15));
    fold(__builtin_shufflevector(q2, q6, 4, 5, 6, 7, 12, 13, 14, 15));
    fold(__builtin_shufflevector(q3, q7, 4, 5, 6, 7, 12, 13, 14, 15));
}

// The levels of `groups` groups of eight buckets of `bucketSize` magnitudes, lying one after
// another. Lane b holds bucket b and adds its magnitudes in their order, so each level is exactly
// that of adding them one by one.
KESTOVANE_WIDE_VECTOR_CLONES
void foldEightAtATime(const float* magnitudes, std::int64_t bucketSize, std::int64_t groups, float* levels)
{
    for (std::int64_t g = 0; g < groups; ++g) {
        const float* group = magnitudes + g * kGroupBuckets * bucketSize;
        EightLanes peak = {};
        EightLanes sumSquares = {};
        const auto fold = [&](const EightLanes& magnitude) {
            // Compares and selects lane by lane, so each bucket keeps its own peak without a
            // branch.
            peak = magnitude > peak ? magnitude : peak;
            sumSquares += magnitude * magnitude;
        };
        std::int64_t j = 0;
        // With 20 magnitudes per bucket this loop takes two blocks of eight and the next loop the
        // last four columns, gathered one at a time. Buckets smaller than eight use only the
        // second loop.
        for (; j + 8 <= bucketSize; j += 8) {
            const float* rows[kGroupBuckets];
            for (int b = 0; b < kGroupBuckets; ++b) {
                rows[b] = group + b * bucketSize + j;
            }
            foldEightColumns(rows, fold);
        }
        for (; j < bucketSize; ++j) {
            EightLanes column;
            for (int b = 0; b < kGroupBuckets; ++b) {
                column[b] = group[b * bucketSize + j];
            }
            fold(column);
        }
        for (int b = 0; b < kGroupBuckets; ++b) {
            levels[g * kGroupBuckets + b] = levelOf(sumSquares[b], bucketSize, peak[b]);
        }
    }
}

} // namespace

// Folds as many whole groups as fit between `first` and `end` and returns the index of the first
// magnitude left over. With a bucket size of 10, the range 5 to 250 holds three groups of 80, and
// 245 is returned. The levels go straight to m_samples and the pending fields are not looked at,
// so `first` must be the start of a bucket with nothing pending.
std::int64_t MagnitudeSampleCollector::foldGroupsOfEight(const float* magnitudes, std::int64_t first, std::int64_t end)
{
    const std::int64_t groups = (end - first) / (kGroupBuckets * m_bucketSize);
    if (groups <= 0) {
        return first;
    }
    // Levels a few groups at a time through a small array: growing the samples first would fill
    // them with zeros only to overwrite them.
    constexpr std::int64_t kGroupsAtATime = 16;
    std::array<float, kGroupsAtATime * kGroupBuckets> levels;
    // 40 groups go through the array as 16, 16 and 8.
    for (std::int64_t done = 0; done < groups; done += kGroupsAtATime) {
        const std::int64_t count = std::min(kGroupsAtATime, groups - done);
        foldEightAtATime(magnitudes + first + done * kGroupBuckets * m_bucketSize, m_bucketSize, count, levels.data());
        m_samples.insert(m_samples.end(), levels.begin(), levels.begin() + count * kGroupBuckets);
    }
    return first + groups * kGroupBuckets * m_bucketSize;
}

// Gives closeBucket and reduceMagnitudes the same formula as the eight-lane path.
float MagnitudeSampleCollector::bucketLevel(float sumSquares, std::int64_t count, float peak)
{
    return levelOf(sumSquares, count, peak);
}

MagnitudeSampleCollector::MagnitudeSampleCollector(double durationSeconds, std::int64_t maximumSampleCount)
    : m_durationSeconds(durationSeconds)
    , m_maximumSampleCount(maximumSampleCount)
{
}

void MagnitudeSampleCollector::reserve(std::int64_t count)
{
    if (count <= 0) {
        return;
    }
    const auto wanted = std::size_t(count);
    std::vector<std::vector<float>>& storage = recycledStorage();
    // Only an empty vector is exchanged for a recycled one; otherwise the move would drop levels
    // already collected.
    if (m_samples.empty() && m_samples.capacity() < wanted) {
        // The smallest recycled storage that fits, and none more than twice as large as asked:
        // the samples may outlive the read.
        auto fitting = storage.end();
        for (auto it = storage.begin(); it != storage.end(); ++it) {
            const std::size_t capacity = it->capacity();
            // Asked for 1000, capacities of 1500 and 1900 both qualify and 1500 is taken; 2500 is
            // refused as too large.
            if (capacity >= wanted && capacity <= 2 * wanted && (fitting == storage.end() || capacity < fitting->capacity())) {
                fitting = it;
            }
        }
        if (fitting != storage.end()) {
            m_samples = std::move(*fitting);
            storage.erase(fitting);
            // Recycled storage still holds its old samples; clearing drops them and keeps the
            // capacity.
            m_samples.clear();
        }
    }
    m_samples.reserve(wanted);
}

void MagnitudeSampleCollector::recycle(std::vector<float>&& samples)
{
    std::vector<std::vector<float>>& storage = recycledStorage();
    if (samples.capacity() > 0 && storage.size() < kRecycledPerThread) {
        storage.push_back(std::move(samples));
    }
    // The caller's vector ends up empty whether or not its storage was kept.
    samples = {};
}

// Picks the smallest whole bucket size that keeps the expected number of levels within the
// maximum. At 24,000 magnitudes per second, 60 s and a maximum of 42,000, the total is 1,440,000,
// the quotient about 34.3 and the bucket 35, which gives 41,143 levels.
void MagnitudeSampleCollector::fixBucketSize(double magnitudeRate)
{
    double total = magnitudeRate * m_durationSeconds;
    // Written as a negation so that a NaN total also becomes 1.
    if (!(total >= 1.0)) {
        total = 1.0;
    }
    const double limit = double(std::max<std::int64_t>(m_maximumSampleCount, 1));
    const auto bucket = std::max<std::int64_t>(std::int64_t(std::ceil(total / limit)), 1);
    m_bucketSize = bucket;
    // One spare place beyond the expected levels. Audio that runs longer than expected still fits,
    // since the vector grows as needed.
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
    // The last bucket may be part-filled. Its RMS is taken over its own count, so it does not come
    // out quieter than the audio it covers.
    if (m_pendingCount > 0) {
        closeBucket();
    }
    std::vector<float> samples = std::move(m_samples);
    // A moved-from vector is only guaranteed to be valid, not empty.
    m_samples.clear();
    if (std::int64_t(samples.size()) > m_maximumSampleCount) {
        return reduceMagnitudes(samples, m_maximumSampleCount);
    }
    return samples;
}

// A limit below 1 means no reduction. Otherwise the group size is count / limit rounded up: 1000
// samples with a limit of 300 go into groups of 4, which makes 250.
std::vector<float> reduceMagnitudes(const std::vector<float>& samples, std::int64_t limit)
{
    const auto count = std::int64_t(samples.size());
    if (limit < 1 || count <= limit) {
        return samples;
    }
    const std::int64_t group = std::max<std::int64_t>((count + limit - 1) / limit, 1);
    return summariseMagnitudeRuns(samples, group, [](std::int64_t first, std::int64_t end, const MagnitudeSummary& summary) {
        // Divides by the run's actual length, so a run shorter than the group keeps its proper
        // level.
        return MagnitudeSampleCollector::bucketLevel(summary.sumSquares, end - first, summary.peak);
    });
}

} // namespace kestovane
