#pragma once

#include "platform/audio/PcmFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestovane {

// A block of PCM samples in one PcmFormat: a fixed frame capacity, allocated (and zeroed) when the
// buffer is made, and a frame length, the frames that hold audio. Planar formats keep one plane
// per channel; interleaved ones one plane with every channel.
//
// Nothing here allocates after make(), so a buffer made beforehand can be filled on any thread.
// A buffer is not shared between threads while one of them writes it.
class PcmBuffer {
public:
    // None when the format is not usable or the capacity is below one frame.
    static std::unique_ptr<PcmBuffer> make(const PcmFormat& format, int frameCapacity);

    PcmBuffer(const PcmBuffer&) = delete;
    PcmBuffer& operator=(const PcmBuffer&) = delete;

    const PcmFormat& format() const { return m_format; }
    int channelCount() const { return m_format.channelCount; }
    bool isInterleaved() const { return m_format.interleaved; }
    int frameCapacity() const { return m_frameCapacity; }
    int frameLength() const { return m_frameLength; }
    // Held within 0...frameCapacity().
    void setFrameLength(int frames);

    // One pointer per channel to its first sample, for 32-bit float formats; null for the other
    // sample types. Samples of one channel are stride() apart.
    float* const* floatChannelData() { return m_floatChannels.empty() ? nullptr : m_floatChannels.data(); }
    const float* const* floatChannelData() const;
    // channelCount() when interleaved, else 1.
    int stride() const { return m_format.interleaved ? m_format.channelCount : 1; }

    // The planes as raw bytes: channelCount() planes when planar, one when interleaved.
    int bufferCount() const { return m_format.interleaved ? 1 : m_format.channelCount; }
    std::uint8_t* bufferData(int index) { return m_storage.get() + std::size_t(index) * planeBytes(); }
    const std::uint8_t* bufferData(int index) const { return m_storage.get() + std::size_t(index) * planeBytes(); }
    // The bytes of one plane that the frame length covers.
    std::size_t bufferByteSize() const { return std::size_t(m_frameLength) * bytesPerPlaneFrame(); }

private:
    PcmBuffer(const PcmFormat& format, int frameCapacity);
    std::size_t bytesPerPlaneFrame() const;
    std::size_t planeBytes() const { return std::size_t(m_frameCapacity) * bytesPerPlaneFrame(); }

    PcmFormat m_format;
    int m_frameCapacity;
    int m_frameLength = 0;
    std::unique_ptr<std::uint8_t[]> m_storage;
    std::vector<float*> m_floatChannels;
};

// A new buffer in `format` (capacity and frame length = the source's frame length) in which each
// channel c holds the source's channel min(source channels - 1, c): a mono source fills every
// channel, extra source channels are left out. None when the new buffer cannot be made or either
// format is not 32-bit float. The rate is not converted.
std::unique_ptr<PcmBuffer> makePCMCopy(const PcmBuffer& source, const PcmFormat& format);

// Copies the source's frames into `destination`, as many as its capacity holds, plane by plane
// (planes that only one of them has are left alone), and sets the destination's frame length to
// what was copied. False, and nothing changed, when the two differ in sample type or layout,
// since their bytes would not mean the same samples.
bool copyPCMData(const PcmBuffer& source, PcmBuffer& destination);

} // namespace kestovane
