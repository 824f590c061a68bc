#pragma once

#include "platform/audio/AudioProcessingTap.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace kestovane {

// One block of one player's program audio as the program audio taps hand it to their consumers:
// interleaved 32-bit float samples in the tap's format, `frameLength` frames of a fixed capacity.
//
// The storage is allocated once, when the buffer is made (never on the audio thread); filling and
// the gain functions below only write into it.
class ProgramAudioBuffer {
public:
    static constexpr std::int64_t kNoTimelineFrame = std::numeric_limits<std::int64_t>::min();

    explicit ProgramAudioBuffer(int frameCapacity, int channelCount = 2);

    int frameCapacity() const { return m_frameCapacity; }
    int channelCount() const { return m_channelCount; }
    AudioFormat format() const { return m_format; }
    int frameLength() const { return m_frameLength; }
    // Held within 0...frameCapacity().
    void setFrameLength(int frames);

    // The first frameLength() frames.
    std::span<float> samples() { return {m_samples.data(), sampleCount()}; }
    std::span<const float> samples() const { return {m_samples.data(), sampleCount()}; }

    // Copies `frames` interleaved frames of `format` (as many as fit) and sets the frame length to
    // what was copied. Real-time safe.
    void fill(const float* interleaved, int frames, const AudioFormat& format) noexcept;

    // The program graph's timeline frame of the first frame (kNoTimelineFrame when unknown): two
    // blocks of one deck whose frames follow on without a gap were played back to back.
    std::int64_t timelineFrame() const { return m_timelineFrame; }
    void setTimelineFrame(std::int64_t frame) { m_timelineFrame = frame; }

private:
    std::size_t sampleCount() const { return std::size_t(m_frameLength) * std::size_t(m_channelCount); }

    int m_frameCapacity;
    int m_channelCount;
    int m_frameLength = 0;
    std::int64_t m_timelineFrame = kNoTimelineFrame;
    AudioFormat m_format;
    std::vector<float> m_samples;
};

// Multiplies every sample within the frame length by `gain`; nothing for a gain of exactly 1.0 or
// an empty buffer.
void applyConstantGain(ProgramAudioBuffer& buffer, float gain) noexcept;

// Multiplies frame i of n (every channel) by start + (end - start) * i / (n - 1): the first frame
// gets the start gain, the last the end gain, and a one-frame block the start gain. Gains within
// 0.0005 of each other are applied as the end gain alone.
void applyGainRamp(ProgramAudioBuffer& buffer, float startGain, float endGain) noexcept;

} // namespace kestovane
