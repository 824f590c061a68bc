#pragma once

#include "platform/audio/PcmBuffer.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace kestovane::test {

// A mix-format (or other) buffer of `frames` frames whose channel c, frame f holds sample(c, f).
inline std::unique_ptr<PcmBuffer> makeBuffer(int frames, const std::function<float(int, int)>& sample,
    PcmFormat format = PcmFormat::mix())
{
    auto buffer = PcmBuffer::make(format, std::max(frames, 1));
    buffer->setFrameLength(frames);
    float* const* channels = buffer->floatChannelData();
    for (int channel = 0; channel < format.channelCount && channels; ++channel) {
        for (int frame = 0; frame < frames; ++frame) {
            channels[channel][std::size_t(frame) * buffer->stride()] = sample(channel, frame);
        }
    }
    return buffer;
}

// Frame f of a numbered stream: left f's own value, right its negative, distinct for every frame
// of a ring's length, so a test can tell which frame played.
inline float numberedSample(int channel, long long frame)
{
    const float value = float(frame % 100003 + 1) / 100003.0f;
    return channel == 0 ? value : -value;
}

inline std::unique_ptr<PcmBuffer> numberedBuffer(long long firstFrame, int frames)
{
    return makeBuffer(frames, [firstFrame](int channel, int frame) { return numberedSample(channel, firstFrame + frame); });
}

inline float sineSample(double frequency, double amplitude, long long frame, double rate = 44100.0)
{
    return float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(frame) / rate));
}

} // namespace kestovane::test
