#include "analysis/AudioEnvelopeFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestovane {

namespace {

constexpr double kFrameSeconds = 0.045;
constexpr std::int64_t kShortestFrame = 16;

} // namespace

std::vector<AudioEnvelopeFrame> makeEnvelopeFrames(const std::vector<float>& samples, double start, double duration)
{
    const auto count = std::int64_t(samples.size());
    if (count == 0 || !(duration > 0.0)) {
        return {};
    }
    const std::int64_t frameLength =
        std::max<std::int64_t>(std::llround(double(count) * kFrameSeconds / duration), kShortestFrame);
    std::vector<AudioEnvelopeFrame> frames;
    frames.reserve(std::size_t((count + frameLength - 1) / frameLength));
    for (std::int64_t first = 0; first < count; first += frameLength) {
        const std::int64_t end = std::min(first + frameLength, count);
        float peak = 0.0f;
        float sumSquares = 0.0f;
        for (std::int64_t i = first; i < end; ++i) {
            const float value = samples[std::size_t(i)] > 0.0f ? samples[std::size_t(i)] : 0.0f;
            peak = std::max(peak, value);
            sumSquares += value * value;
        }
        AudioEnvelopeFrame frame;
        frame.time = start + duration * (double(first + end) * 0.5 / double(count));
        frame.rms = std::sqrt(sumSquares / float(end - first));
        frame.peak = peak;
        frames.push_back(frame);
    }
    return frames;
}

} // namespace kestovane
