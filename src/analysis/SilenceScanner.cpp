/*
 * Works out where audio becomes audible and where it stops by comparing magnitude samples with a
 * threshold drawn from those same samples. A file goes through a ladder of reads: head and tail
 * windows first, a wider window where one of them holds nothing audible, and the whole file when
 * that fails too or the tail cannot be read. The start and end found then bound the search for a
 * closing fade and the transition profile. The tail is placed with the duration learned from the
 * head, so the head has to be settled first. Samples that are already decoded skip the ladder.
 */
#include "analysis/SilenceScanner.h"

#include "analysis/MagnitudeReader.h"
#include "analysis/TransitionProfiler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kestovane {

namespace {

// Stands in when there are no samples or none is above zero, since fractions of such a peak would
// give no usable level.
constexpr float kThresholdWithoutSignal = 0.00025f;
constexpr float kLowestThreshold = 0.00008f;
constexpr float kHighestThreshold = 0.008f;
constexpr std::size_t kThresholdSampleTarget = 4096;

constexpr double kHeadWindowSeconds = 24.0;
constexpr double kTailWindowSeconds = 45.0;
constexpr double kWideWindowSeconds = 90.0;
// A file this short is covered by its head window: finding nothing there means nothing is audible.
constexpr double kShortFileSeconds = 24.0;

// Has to stay above the wide-window value: computeSilenceScan lowers its confidence with a minimum
// of the two.
constexpr double kWindowsConfidence = 0.96;
constexpr double kWideWindowConfidence = 0.84;
constexpr double kWholeFileFallbackConfidence = 0.62;
constexpr double kNothingAudibleConfidence = 0.35;
constexpr double kAnalysisWaveformConfidence = 0.82;
constexpr double kWholeFileSamplesConfidence = 0.75;
constexpr double kNoUsableSamplesConfidence = 0.3;

constexpr double kFadeFrameSeconds = 0.35;
constexpr std::size_t kSmallestFadeFrame = 64;
// Signed, because it is compared with index differences that can drop below zero.
constexpr std::ptrdiff_t kFewestFadeFrames = 8;
constexpr double kFadeSearchSeconds = 45.0;
constexpr double kShortestFadeSeconds = 1.2;

struct AudibleRange {
    std::optional<std::size_t> first;
    std::optional<std::size_t> last;
};

// Searches from both ends with one threshold, so either both indices are set or neither is.
AudibleRange audibleRange(const std::vector<float>& samples)
{
    const float threshold = silenceThreshold(samples);
    AudibleRange range;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] > threshold) {
            range.first = i;
            break;
        }
    }
    // The index is tested before it is decremented, so it runs from the last sample down to 0
    // without wrapping, and an empty vector ends the loop at once.
    for (std::size_t i = samples.size(); i-- > 0;) {
        if (samples[i] > threshold) {
            range.last = i;
            break;
        }
    }
    return range;
}

// Both bounds are exclusive: a fade that coincides with the audible start or end is dropped, as is
// one that is not finite.
std::optional<double> fadeBetween(std::optional<double> fade, double audioStart, double audioEnd)
{
    if (fade && std::isfinite(*fade) && *fade > audioStart && *fade < audioEnd) {
        return fade;
    }
    return std::nullopt;
}

SilenceScanResult plainScan(double audioStart, double audioEnd, double duration, double confidence)
{
    SilenceScanResult scan;
    scan.audioStartSeconds = audioStart;
    scan.audioEndSeconds = audioEnd;
    scan.duration = duration;
    scan.confidence = confidence;
    return scan;
}

// Fills in the fade-out and the profile of a whole-file scan between its audible start and end.
void addFadeAndProfile(SilenceScanResult& scan, const std::vector<float>& samples, double duration)
{
    // The audible end must already be set in the scan, because the fade is searched backwards from
    // it.
    const std::optional<double> fade = detectFadeOutStart(samples, 0.0, duration, scan.audioEndSeconds);
    scan.transitionProfile =
        makeTransitionProfile(samples, 0.0, duration, duration, scan.audioStartSeconds, scan.audioEndSeconds, fade);
    scan.fadeOutStartSeconds = fadeBetween(fade, scan.audioStartSeconds, scan.audioEndSeconds);
}

// The confidence set by scanWholeFileSamples is overwritten, so this path reports the same value
// whether or not the full read found anything audible.
std::optional<SilenceScanResult> scanWholeFile(MagnitudeReader& reader)
{
    const std::optional<MagnitudeSamples> whole = reader.readSamples();
    if (!whole) {
        return std::nullopt;
    }
    SilenceScanResult scan = scanWholeFileSamples(whole->samples, whole->duration);
    scan.confidence = kWholeFileFallbackConfidence;
    return scan;
}

std::optional<double> startIn(const MagnitudeWindow& window)
{
    // The threshold is computed from this window alone, so the head and the tail of one file can
    // be judged by different levels.
    return audibleStartTime(window.samples, window.windowStart, window.windowLength);
}

std::optional<double> endIn(const MagnitudeWindow& window)
{
    return audibleEndTime(window.samples, window.windowStart, window.windowLength);
}

// The scan from a head window, a tail window and the audible start and end found in them (or in
// wider windows).
SilenceScanResult scanFromWindows(const MagnitudeWindow& head, const MagnitudeWindow& tail, double start, double end,
    double duration, double confidence)
{
    SilenceScanResult scan;
    // The end is limited to the duration first and raised to the start last, so a start and end
    // that come in crossed give an empty range, not a negative one.
    scan.audioEndSeconds = std::max(std::min(end, duration), start);
    scan.audioStartSeconds = std::max(std::min(start, duration), 0.0);
    scan.duration = duration;
    scan.confidence = confidence;

    // Only the tail window is searched, as a closing fade lies before the audible end. In a 200 s
    // file that window covers 155 to 200 s.
    const std::optional<double> fade =
        detectFadeOutStart(tail.samples, tail.windowStart, tail.windowLength, scan.audioEndSeconds);
    // The upper bound stops at the end of the head window, beyond which there are no samples. No
    // fade is passed, because the one found belongs to the tail.
    const std::optional<AudioTransitionProfile> headProfile = makeTransitionProfile(head.samples, head.windowStart,
        head.windowLength, duration, scan.audioStartSeconds,
        std::min(head.windowStart + head.windowLength, scan.audioEndSeconds), std::nullopt);
    const std::optional<AudioTransitionProfile> tailProfile = makeTransitionProfile(tail.samples, tail.windowStart,
        tail.windowLength, duration, std::max(scan.audioStartSeconds, tail.windowStart), scan.audioEndSeconds, fade);
    scan.transitionProfile =
        mergeTransitionProfiles(headProfile, tailProfile, fade, scan.audioStartSeconds, scan.audioEndSeconds);
    scan.fadeOutStartSeconds = fadeBetween(fade, scan.audioStartSeconds, scan.audioEndSeconds);
    return scan;
}

// The largest sample, as std::max_element finds it, in four lanes the compiler keeps side by side.
float largestOf(const std::vector<float>& samples)
{
    constexpr std::size_t kLanes = 4;
    const std::size_t whole = samples.size() - samples.size() % kLanes;
    // Reads the first sample, so the vector must not be empty; silenceThreshold checks that. A NaN
    // in first place stays in all lanes, since no comparison with it holds, while a NaN further on
    // is passed over.
    float lanes[kLanes] = {samples[0], samples[0], samples[0], samples[0]};
    for (std::size_t i = 0; i < whole; i += kLanes) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            lanes[lane] = samples[i + lane] > lanes[lane] ? samples[i + lane] : lanes[lane];
        }
    }
    float largest = lanes[0];
    for (std::size_t lane = 1; lane < kLanes; ++lane) {
        largest = lanes[lane] > largest ? lanes[lane] : largest;
    }
    // Takes the up to three samples left over after the last full group of four.
    for (std::size_t i = whole; i < samples.size(); ++i) {
        largest = samples[i] > largest ? samples[i] : largest;
    }
    return largest;
}

} // namespace

float silenceThreshold(const std::vector<float>& samples)
{
    if (samples.empty()) {
        return kThresholdWithoutSignal;
    }
    const float peak = largestOf(samples);
    // Written as a negation so that a NaN peak also takes the fallback.
    if (!(peak > 0.0f)) {
        return kThresholdWithoutSignal;
    }
    // Integer division, so the step stays 1 below 8192 samples and at least 4096 are looked at
    // whenever there are that many. With 10000 samples the step is 2 and 5000 values are taken.
    const std::size_t step = std::max(samples.size(), kThresholdSampleTarget) / kThresholdSampleTarget;
    std::vector<float> taken;
    taken.reserve(samples.size() / step + 1);
    for (std::size_t i = 0; i < samples.size(); i += step) {
        taken.push_back(samples[i]);
    }
    // The two order statistics, without sorting all of them.
    const std::size_t last = taken.size() - 1;
    const auto median = taken.begin() + std::ptrdiff_t(std::floor(double(last) * 0.5));
    const auto eighteenthPercentile = taken.begin() + std::ptrdiff_t(std::floor(double(last) * 0.18));
    std::nth_element(taken.begin(), median, taken.end());
    // The first call left nothing larger than the median in front of it, so the lower percentile
    // can be sought there alone, and the median stays in place. With one or two values both
    // positions are 0 and this range is empty, which changes nothing.
    std::nth_element(taken.begin(), eighteenthPercentile, median);
    const float p18 = *eighteenthPercentile;
    const float p50 = *median;
    // The highest of three estimates wins. A peak of 0.5, an 18th percentile of 0.0001 and a
    // median of 0.01 give 0.0006, 0.0004 and 0.0018, so the threshold is 0.0018.
    const float threshold = std::max({peak * 0.0012f, p18 * 4.0f, p50 * 0.18f});
    // The upper limit matters for dense material: an 18th percentile of 0.1 alone would ask for a
    // threshold of 0.4.
    return std::clamp(threshold, kLowestThreshold, kHighestThreshold);
}

std::optional<double> audibleStartTime(const std::vector<float>& samples, double start, double length)
{
    const float threshold = silenceThreshold(samples);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] > threshold) {
            // Sample 250 of 1000 in a 24 s window that starts at 0 gives 6 s.
            return start + length * (double(i) / double(samples.size()));
        }
    }
    return std::nullopt;
}

std::optional<double> audibleEndTime(const std::vector<float>& samples, double start, double length)
{
    const float threshold = silenceThreshold(samples);
    for (std::size_t i = samples.size(); i-- > 0;) {
        if (samples[i] > threshold) {
            // Counts to the far edge of the sample, hence i + 1: when the very last sample is
            // audible the result is the end of the window.
            return start + (length / double(samples.size())) * double(i + 1);
        }
    }
    return std::nullopt;
}

std::optional<double> detectFadeOutStart(const std::vector<float>& samples, double start, double length, double audibleEnd)
{
    // The negated comparisons also turn away NaN times.
    if (samples.empty() || !(length > 4.0) || !(start < audibleEnd)) {
        return std::nullopt;
    }
    const std::size_t count = samples.size();
    // 45000 samples over 45 s make 350 samples a frame. At 100 samples a second the result would
    // be 35, so the minimum of 64 applies and a frame lasts 0.64 s.
    const double perFrame = std::floor(double(count) / length * kFadeFrameSeconds);
    const std::size_t frameSize = perFrame < double(kSmallestFadeFrame) ? kSmallestFadeFrame : std::size_t(perFrame);
    if (count <= kSmallestFadeFrame || frameSize >= count) {
        return std::nullopt;
    }
    std::vector<double> levels;
    std::vector<double> times;
    for (std::size_t first = 0; first < count; first += frameSize) {
        const std::size_t end = std::min(first + frameSize, count);
        double sumSquares = 0.0;
        for (std::size_t i = first; i < end; ++i) {
            sumSquares += double(samples[i]) * double(samples[i]);
        }
        // Divides by the real length of the frame, as the last one may be shorter and would
        // otherwise look too quiet.
        levels.push_back(std::sqrt(sumSquares / double(end - first)));
        times.push_back(start + length * (double(first + end) * 0.5 / double(count)));
    }
    const auto frames = std::ptrdiff_t(levels.size());
    if (frames < kFewestFadeFrames) {
        return std::nullopt;
    }
    // Averages each frame with its neighbours, two values at the edges and three elsewhere, so
    // that a single odd frame weighs less in the comparisons below.
    std::vector<double> smoothed(levels.size());
    for (std::ptrdiff_t i = 0; i < frames; ++i) {
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(i - 1, 0);
        const std::ptrdiff_t to = std::min<std::ptrdiff_t>(i + 1, frames - 1);
        double sum = 0.0;
        for (std::ptrdiff_t j = from; j <= to; ++j) {
            sum += levels[std::size_t(j)];
        }
        smoothed[std::size_t(i)] = sum / double(to - from + 1);
    }
    const auto at = [&](std::ptrdiff_t i) { return smoothed[std::size_t(i)]; };
    const auto timeOf = [&](std::ptrdiff_t i) { return times[std::size_t(i)]; };

    // Frame times are midpoints. This walks back to the last frame centred no later than the
    // audible end and can reach -1, which is why the indices are signed.
    std::ptrdiff_t last = frames - 1;
    while (last >= 0 && timeOf(last) > audibleEnd) {
        --last;
    }
    const double searchStart = std::max(start, audibleEnd - kFadeSearchSeconds);
    std::ptrdiff_t first = 0;
    while (first < frames && timeOf(first) < searchStart) {
        ++first;
    }
    if (last < 0 || first >= frames || last - first + 1 < kFewestFadeFrames) {
        return std::nullopt;
    }
    // The loudest smoothed level at least 2 s before the audible end. It stays 0 when no frame
    // lies that early, and the next check then rejects it.
    double reference = 0.0;
    for (std::ptrdiff_t i = first; i <= last; ++i) {
        if (timeOf(i) <= audibleEnd - 2.0) {
            reference = std::max(reference, at(i));
        }
    }
    // With a reference of 0.2 the last frame has to be below 0.176, otherwise the ending counts as
    // holding its level.
    if (!(reference > 0.002) || !(at(last) < reference * 0.88)) {
        return std::nullopt;
    }
    std::ptrdiff_t fade = first;
    // Walks back to the nearest frame still at full level and starts the fade one frame later.
    // With a reference of 0.2 and levels 0.20, 0.19, 0.17, 0.12, 0.05 it stops at 0.19, so the
    // fade begins at 0.17. The frame that gave the reference is itself in this range, so the walk
    // stops there at the latest.
    for (std::ptrdiff_t j = last - 1; j >= first; --j) {
        if (at(j) >= reference * 0.9) {
            fade = j + 1;
            break;
        }
    }
    const double tail = audibleEnd - timeOf(fade);
    if (!(tail >= kShortestFadeSeconds && tail <= kFadeSearchSeconds)) {
        return std::nullopt;
    }
    return std::max(std::min(timeOf(fade), audibleEnd - 0.5), start);
}

SilenceScanResult scanAnalysisWaveform(const std::vector<float>& samples, double duration)
{
    if (samples.empty()) {
        return plainScan(0.0, duration, duration, kAnalysisWaveformConfidence);
    }
    const AudibleRange range = audibleRange(samples);
    const double count = double(samples.size());
    // With nothing above the threshold the range falls back to the first and last sample, and the
    // confidence stays the same.
    const std::size_t first = range.first.value_or(0);
    const std::size_t last = range.last.value_or(samples.size() - 1);
    SilenceScanResult scan =
        plainScan(duration * double(first) / count, duration * double(last) / count, duration, kAnalysisWaveformConfidence);
    addFadeAndProfile(scan, samples, duration);
    return scan;
}

SilenceScanResult scanWholeFileSamples(const std::vector<float>& samples, double duration)
{
    if (!(duration > 0.0) || !std::isfinite(duration) || samples.empty()) {
        // NaN is tested first because std::max would return it unchanged. A negative duration
        // becomes 0, and a valid one is kept when only the samples are missing.
        const double length = std::isnan(duration) ? 0.0 : std::max(duration, 0.0);
        return plainScan(0.0, length, length, kNoUsableSamplesConfidence);
    }
    const AudibleRange range = audibleRange(samples);
    if (!range.first || !range.last || *range.last + 1 <= *range.first) {
        return plainScan(0.0, duration, duration, kNothingAudibleConfidence);
    }
    // With 3000 samples over 300 s each stands for 0.1 s, so audible samples 20 to 2899 give a
    // range from 2 to 290 s.
    const double perSample = duration / double(samples.size());
    const double audioStart = std::max(perSample * double(*range.first), 0.0);
    const double audioEnd = std::max(std::min(perSample * double(*range.last + 1), duration), audioStart);
    SilenceScanResult scan = plainScan(audioStart, audioEnd, duration, kWholeFileSamplesConfidence);
    addFadeAndProfile(scan, samples, duration);
    return scan;
}

namespace {

struct HeadAndTail {
    std::optional<MagnitudeWindow> head;
    // Read with the head when the tail window covers the whole file.
    std::optional<MagnitudeWindow> tail;
};

// The windows' storage goes to the next scan on this thread.
void recycleWindows(HeadAndTail& read)
{
    for (std::optional<MagnitudeWindow>* window : {&read.head, &read.tail}) {
        if (*window) {
            // Empties the windows, so this may only run once nothing reads their samples any more.
            MagnitudeSampleCollector::recycle(std::move((*window)->samples));
        }
    }
}

// The head window, and for a file short enough that its tail window starts at 0, the tail window
// from the same decoding: a short file (imaging, a sting) is decoded once.
HeadAndTail readHead(MagnitudeReader& reader)
{
    // A longer file has a tail window that starts after 0, so it needs a read of its own.
    if (reader.knownDuration() > kTailWindowSeconds) {
        return {reader.readWindow(0.0, kHeadWindowSeconds), std::nullopt};
    }
    std::optional<MagnitudeReader::TwoWindows> windows =
        reader.readWindowsFromStart(kHeadWindowSeconds, kTailWindowSeconds);
    if (!windows) {
        return {};
    }
    return {std::move(windows->first), std::move(windows->second)};
}

} // namespace

std::optional<SilenceScanResult> computeSilenceScan(const QUrl& fileUrl)
{
    // The windows are read one after the other from one open file. Each read may learn the real
    // length of the file (when it runs into the end of the audio), and later steps plan on that.
    MagnitudeReader reader;
    if (!reader.open(fileUrl)) {
        return std::nullopt;
    }
    HeadAndTail read = readHead(reader);
    // Refers into `read`, so it sees the emptied window once recycleWindows has run.
    const std::optional<MagnitudeWindow>& head = read.head;
    if (!head) {
        return std::nullopt;
    }
    double duration = head->duration;
    double confidence = kWindowsConfidence;
    std::optional<double> start = startIn(*head);
    if (!start) {
        if (duration <= kShortFileSeconds) {
            return plainScan(0.0, duration, duration, kNothingAudibleConfidence);
        }
        // Reaches further in for a file with a long silent opening. The read may also correct the
        // duration, which is taken over even if the window turns out silent.
        const std::optional<MagnitudeWindow> wideHead =
            reader.readWindow(0.0, std::min(duration, kWideWindowSeconds));
        if (wideHead) {
            duration = wideHead->duration;
            start = startIn(*wideHead);
        }
        if (!start) {
            return scanWholeFile(reader);
        }
        confidence = kWideWindowConfidence;
    }

    const double tailLength = std::min(duration, kTailWindowSeconds);
    const double tailStart = std::max(duration - tailLength, 0.0);
    // A tail that was read along with the head is only good while it starts at 0. If the head read
    // shows that the file lasts 60 s, the tail has to start at 15 s and is read again.
    if (!read.tail || tailStart > 0.0) {
        read.tail = reader.readWindow(tailStart, tailLength);
    }
    const std::optional<MagnitudeWindow>& tail = read.tail;
    if (!tail) {
        return scanWholeFile(reader);
    }
    duration = tail->duration;
    std::optional<double> end = endIn(*tail);
    if (!end) {
        if (duration <= kShortFileSeconds) {
            return plainScan(0.0, duration, duration, kNothingAudibleConfidence);
        }
        const double wideLength = std::min(duration, kWideWindowSeconds);
        const std::optional<MagnitudeWindow> wideTail =
            reader.readWindow(std::max(duration - wideLength, 0.0), wideLength);
        if (wideTail) {
            end = endIn(*wideTail);
        }
        if (!end) {
            return scanWholeFile(reader);
        }
        // Taking the minimum keeps the lower value whether one or both ends needed a wide window.
        confidence = std::min(confidence, kWideWindowConfidence);
    }
    // The original head and tail are passed even when a wider window found the start or end. With
    // a start at 60 s the 24 s head has no frame in range, so it yields no profile and the merged
    // one rests on the tail.
    SilenceScanResult scan = scanFromWindows(*head, *tail, *start, *end, duration, confidence);
    recycleWindows(read);
    return scan;
}

} // namespace kestovane
