#pragma once

#include <cstddef>
#include <span>

namespace kestovane {

// One buffer of 32-bit float samples, as an audio tap hands it over: the samples of every
// channel it carries, `byteSize` bytes long.
struct FloatSampleBuffer {
    float* data = nullptr;
    std::size_t byteSize = 0;
};

// Multiplies the samples in place by `gain` and bends every sample whose magnitude would pass a
// knee of 0.985 smoothly towards a ceiling of 0.999, keeping its sign; a sample that would not be
// finite becomes 0. Nothing happens when frameCount is below 1, the gain is negative or NaN, or it
// is within 0.0005 of 1. Every buffer with data and at least 4 bytes is processed whole.
//
// Real-time safe: no allocation, no locks; callable from the audio thread.
void applyGainWithSoftClip(std::span<const FloatSampleBuffer> buffers, int frameCount, float gain);

// One interleaved buffer.
void applyGainWithSoftClip(std::span<float> samples, int frameCount, float gain);

} // namespace kestovane
