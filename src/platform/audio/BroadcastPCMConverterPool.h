#pragma once

#include "platform/audio/PcmBuffer.h"

#include <memory>
#include <mutex>
#include <string>

namespace kestovane {

// Converts the PCM buffers of one source (a deck, the overlay, the microphone) to one target
// format, normally the streaming mix format, before they are queued.
//
// One converter is kept for the source format it last saw and reused from buffer to buffer, so
// its rate converter's state carries over and pieces of a stream join without a seam; a buffer of
// another format replaces it. A format for which no converter can be made is tried once: its
// later buffers are dropped without a new try until another format comes.
//
// The converter is FFmpeg's resampler (StereoResampler) with a 64-tap filter, twice FFmpeg's
// default length, for a steeper cut-off and less aliasing on the air. Channels: mono goes to both
// sides at full level, stereo passes, more channels are folded to stereo with FFmpeg's standard
// downmix. The target must be stereo 32-bit float (planar or interleaved).
//
// Threads: the producer's thread (one per pool; a second thread calling at the same time waits
// for the first). Not for the real-time audio thread: a conversion allocates its output.
class BroadcastPCMConverterPool {
public:
    static constexpr int kFilterLength = 64;

    explicit BroadcastPCMConverterPool(const PcmFormat& targetFormat = PcmFormat::mix());
    ~BroadcastPCMConverterPool();
    BroadcastPCMConverterPool(const BroadcastPCMConverterPool&) = delete;
    BroadcastPCMConverterPool& operator=(const BroadcastPCMConverterPool&) = delete;

    const PcmFormat& targetFormat() const { return m_targetFormat; }

    // A new buffer in the target format holding the buffer's audio, or none: the caller drops the
    // buffer. A buffer already in the target format is copied without a converter.
    std::unique_ptr<PcmBuffer> convert(const PcmBuffer& buffer);
    // The same for `frames` interleaved 32-bit float frames (a program tap's block).
    std::unique_ptr<PcmBuffer> convertInterleaved(const float* samples, int frames, int channelCount, double sampleRate);

    // The output capacity a conversion of `frames` frames makes room for:
    // max(256, target rate / source rate × frames + 64, truncated).
    static int outputCapacity(double targetRate, double sourceRate, int frames);
    // How many converters have been made (or tried) so far.
    int converterCreationCount() const;

private:
    class Converter;

    std::unique_ptr<PcmBuffer> convertPlanes(const PcmFormat& format, const std::uint8_t* const* planes, int frames);
    std::shared_ptr<Converter> converterFor(const PcmFormat& format);

    const PcmFormat m_targetFormat;
    mutable std::mutex m_lock;
    std::string m_cachedSourceKey;
    PcmFormat m_cachedSourceFormat;
    std::shared_ptr<Converter> m_cachedConverter;
    int m_creationCount = 0;
};

} // namespace kestovane
