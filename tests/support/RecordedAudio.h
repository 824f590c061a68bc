#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestovane::test {

// Reading what an offline output recorded (interleaved stereo) in playback tests.
//
// Index files count their frames: frame n holds (n + 1) / 2^20 (never 0, exact in float), so a
// recorded sample names the file frame that sounded.
namespace RecordedAudio {

inline constexpr double kIndexScale = 1048576.0;

inline float indexSample(std::int64_t fileFrame) { return float(double(fileFrame + 1) / kIndexScale); }
// The file frame an index sample stands for; -1 for silence.
inline std::int64_t fileFrameOf(float value) { return value == 0.0f ? -1 : std::llround(double(value) * kIndexScale) - 1; }

inline std::int64_t frames(const std::vector<float>& recorded) { return std::int64_t(recorded.size() / 2); }
inline float sample(const std::vector<float>& recorded, std::int64_t frame, int channel)
{
    return recorded[std::size_t(2 * frame + channel)];
}

// First frame at or after `from` where the channel sounds; -1 when none.
inline std::int64_t firstSound(const std::vector<float>& recorded, std::int64_t from = 0, int channel = 0)
{
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < frames(recorded); ++i) {
        if (sample(recorded, i, channel) != 0.0f) {
            return i;
        }
    }
    return -1;
}

// Last frame where the channel sounds; -1 when none.
inline std::int64_t lastSound(const std::vector<float>& recorded, int channel = 0)
{
    for (std::int64_t i = frames(recorded) - 1; i >= 0; --i) {
        if (sample(recorded, i, channel) != 0.0f) {
            return i;
        }
    }
    return -1;
}

inline std::int64_t soundingFrames(const std::vector<float>& recorded, std::int64_t from = 0, int channel = 0)
{
    std::int64_t count = 0;
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < frames(recorded); ++i) {
        count += sample(recorded, i, channel) != 0.0f ? 1 : 0;
    }
    return count;
}

} // namespace RecordedAudio

} // namespace kestovane::test
