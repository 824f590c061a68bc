/*
 * Holds one block of interleaved samples in storage sized at construction, and scales those
 * samples in place. The frame length decides how much of the storage counts: samples(), the copy
 * in fill() and both gain functions work on that part alone.
 */
#include "playout/ProgramAudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestovane {

// The storage size is computed from the two clamped members, so they must stay declared before
// m_samples. A negative capacity gives a buffer that holds nothing.
ProgramAudioBuffer::ProgramAudioBuffer(int frameCapacity, int channelCount)
    : m_frameCapacity(std::max(frameCapacity, 0))
    , m_channelCount(std::max(channelCount, 1))
    , m_samples(std::size_t(m_frameCapacity) * std::size_t(m_channelCount), 0.0f)
{
    m_format.channels = m_channelCount;
}

void ProgramAudioBuffer::setFrameLength(int frames)
{
    m_frameLength = std::clamp(frames, 0, m_frameCapacity);
}

void ProgramAudioBuffer::fill(const float* interleaved, int frames, const AudioFormat& format) noexcept
{
    m_format = format;
    // The channel count stays the buffer's own, since it fixes the sample layout; the source must
    // be interleaved with that many channels. A null source leaves the buffer empty, and 600
    // frames offered to a capacity of 512 are cut to 512.
    m_format.channels = m_channelCount;
    m_frameLength = interleaved ? std::clamp(frames, 0, m_frameCapacity) : 0;
    if (m_frameLength > 0) {
        std::memcpy(m_samples.data(), interleaved, sampleCount() * sizeof(float));
    }
}

void applyConstantGain(ProgramAudioBuffer& buffer, float gain) noexcept
{
    if (gain == 1.0f || buffer.frameLength() == 0) {
        return;
    }
    for (float& sample : buffer.samples()) {
        sample *= gain;
    }
}

void applyGainRamp(ProgramAudioBuffer& buffer, float startGain, float endGain) noexcept
{
    const int frames = buffer.frameLength();
    if (frames == 0) {
        return;
    }
    if (std::fabs(startGain - endGain) <= 0.0005f) {
        applyConstantGain(buffer, endGain);
        return;
    }
    const int channels = buffer.channelCount();
    // A one-frame block would otherwise divide by zero. Five frames from 0 to 1 use a span of 4
    // and get 0, 0.25, 0.5, 0.75 and 1.
    const float span = frames > 1 ? float(frames - 1) : 1.0f;
    float* sample = buffer.samples().data();
    for (int frame = 0; frame < frames; ++frame) {
        const float gain = startGain + (endGain - startGain) * float(frame) / span;
        for (int channel = 0; channel < channels; ++channel) {
            *sample++ *= gain;
        }
    }
}

} // namespace kestovane
