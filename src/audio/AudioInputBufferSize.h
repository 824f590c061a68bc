#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

namespace kestovane {

// The capture buffer length of a microphone input, in frames. Its identity is its raw value.
enum class AudioInputBufferSize : int {
    frames128 = 128,
    frames256 = 256,
    frames512 = 512,
};

inline constexpr std::array<AudioInputBufferSize, 3> kAllAudioInputBufferSizes{
    AudioInputBufferSize::frames128,
    AudioInputBufferSize::frames256,
    AudioInputBufferSize::frames512,
};

constexpr int rawValue(AudioInputBufferSize size)
{
    return static_cast<int>(size);
}

// The size with exactly this frame count; none for any other number.
constexpr std::optional<AudioInputBufferSize> audioInputBufferSizeFromRawValue(qint64 frames)
{
    for (const AudioInputBufferSize size : kAllAudioInputBufferSizes) {
        if (rawValue(size) == frames) {
            return size;
        }
    }
    return std::nullopt;
}

} // namespace kestovane
