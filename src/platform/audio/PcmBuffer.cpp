/*
 * Lays out PCM samples in a single zeroed allocation and copies them between buffers. Float
 * formats also get a table of channel pointers, which together with stride() lets makePCMCopy()
 * treat planar and interleaved data alike. copyPCMData() works on raw planes instead, so it needs
 * matching layouts.
 */
#include "platform/audio/PcmBuffer.h"

#include <algorithm>
#include <cstring>

namespace kestovane {

std::unique_ptr<PcmBuffer> PcmBuffer::make(const PcmFormat& format, int frameCapacity)
{
    if (!format.isUsable() || frameCapacity < 1) {
        return nullptr;
    }
    return std::unique_ptr<PcmBuffer>(new PcmBuffer(format, frameCapacity));
}

// The storage size is computed from m_format and m_frameCapacity, so both must stay declared
// before m_storage.
PcmBuffer::PcmBuffer(const PcmFormat& format, int frameCapacity)
    : m_format(format)
    , m_frameCapacity(frameCapacity)
    , m_storage(new std::uint8_t[planeBytes() * std::size_t(bufferCount())]())
{
    if (format.sampleType != PcmSampleType::float32) {
        return;
    }
    m_floatChannels.resize(std::size_t(format.channelCount));
    auto* samples = reinterpret_cast<float*>(m_storage.get());
    for (int channel = 0; channel < format.channelCount; ++channel) {
        // With a capacity of 1024, channel 1 starts at sample 1 when interleaved and at sample
        // 1024 when planar.
        m_floatChannels[std::size_t(channel)] = format.interleaved
            ? samples + channel
            : samples + std::size_t(channel) * std::size_t(frameCapacity);
    }
}

const float* const* PcmBuffer::floatChannelData() const
{
    return m_floatChannels.empty() ? nullptr : m_floatChannels.data();
}

void PcmBuffer::setFrameLength(int frames)
{
    m_frameLength = std::clamp(frames, 0, m_frameCapacity);
}

std::size_t PcmBuffer::bytesPerPlaneFrame() const
{
    const int samplesPerFrame = m_format.interleaved ? m_format.channelCount : 1;
    return std::size_t(samplesPerFrame) * std::size_t(m_format.bytesPerSample());
}

std::unique_ptr<PcmBuffer> makePCMCopy(const PcmBuffer& source, const PcmFormat& format)
{
    const float* const* from = source.floatChannelData();
    if (!from || format.sampleType != PcmSampleType::float32) {
        return nullptr;
    }
    // An empty source gives no copy, since make() refuses a capacity of 0.
    auto copy = PcmBuffer::make(format, source.frameLength());
    if (!copy) {
        return nullptr;
    }
    const int frames = source.frameLength();
    copy->setFrameLength(frames);
    float* const* to = copy->floatChannelData();
    for (int channel = 0; channel < format.channelCount; ++channel) {
        const float* in = from[std::min(source.channelCount() - 1, channel)];
        float* out = to[channel];
        if (source.stride() == 1 && copy->stride() == 1) {
            std::memcpy(out, in, sizeof(float) * std::size_t(frames));
            continue;
        }
        for (int frame = 0; frame < frames; ++frame) {
            // From planar to interleaved stereo, frame 3 of channel 1 goes from in[3] to out[6],
            // which is sample 7 of the plane because `out` already starts at sample 1.
            out[std::size_t(frame) * copy->stride()] = in[std::size_t(frame) * source.stride()];
        }
    }
    return copy;
}

bool copyPCMData(const PcmBuffer& source, PcmBuffer& destination)
{
    const PcmFormat& from = source.format();
    const PcmFormat& to = destination.format();
    // Planar buffers may differ in channel count because each plane holds one channel; in
    // interleaved ones the count sets the size of a frame.
    const bool sameLayout = from.interleaved == to.interleaved && (!from.interleaved || from.channelCount == to.channelCount);
    if (from.sampleType != to.sampleType || !sameLayout) {
        return false;
    }
    // This must come before the sizes are taken, because bufferByteSize() follows the frame
    // length. For 1000 planar float frames into a capacity of 480, the sizes are 4000 and 1920
    // bytes, and 1920 are copied per plane.
    destination.setFrameLength(std::min(source.frameLength(), destination.frameCapacity()));
    const std::size_t bytes = std::min(source.bufferByteSize(), destination.bufferByteSize());
    const int planes = std::min(source.bufferCount(), destination.bufferCount());
    for (int plane = 0; plane < planes; ++plane) {
        std::memcpy(destination.bufferData(plane), source.bufferData(plane), bytes);
    }
    return true;
}

} // namespace kestovane
