/*
 * Converts PCM audio of varying source formats to one target format. Audio already in the target
 * format is copied; the rest goes through a resampler kept for the latest source format that
 * needed one. That converter carries frames over from one call to the next, so the blocks of a
 * stream must arrive in order. The pool's lock covers the choice of converter, and each
 * converter's own lock covers its run.
 */
#include "platform/audio/BroadcastPCMConverterPool.h"

#include "platform/audio/StereoFrameBuffer.h"
#include "platform/audio/StereoResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestovane {

namespace {

AVSampleFormat sampleFormatOf(const PcmFormat& format)
{
    // With one channel both layouts are the same in memory, so mono counts as packed.
    const bool planar = !format.interleaved && format.channelCount > 1;
    switch (format.sampleType) {
    case PcmSampleType::float32:
        return planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
    case PcmSampleType::float64:
        return planar ? AV_SAMPLE_FMT_DBLP : AV_SAMPLE_FMT_DBL;
    case PcmSampleType::int16:
        return planar ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16;
    case PcmSampleType::int32:
        return planar ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S32;
    case PcmSampleType::other:
        break;
    }
    return AV_SAMPLE_FMT_NONE;
}

// Converter casts the rate to int, so a fraction such as 44100.5 is refused rather than cut off.
// The upper bound keeps the cast in range, and a NaN fails the comparisons.
bool isWholeRate(double rate)
{
    return rate >= 1.0 && rate <= 1e7 && std::floor(rate) == rate;
}

} // namespace

// One source format's resampler and the frames it produced beyond what an output buffer took.
class BroadcastPCMConverterPool::Converter {
public:
    Converter(const PcmFormat& source, int targetRate)
        : m_resampler(targetRate, kFilterLength)
        , m_input{int(source.sampleRate), sampleFormatOf(source), source.channelCount}
    {
    }

    bool prepare()
    {
        // A call with no frames tries the format out, so that one the resampler rejects is found
        // before any audio arrives.
        return m_input.sampleFormat != AV_SAMPLE_FMT_NONE && m_resampler.convert(nullptr, 0, m_input, m_pending);
    }

    // Converts into `out` (stereo float) up to its capacity; frames beyond it wait for the next
    // buffer. False when the conversion fails.
    bool run(const std::uint8_t* const* planes, int frames, PcmBuffer& out)
    {
        // Callers on two threads can hold the same converter after the pool's lock is released;
        // this lock keeps the resampler and the pending frames in step.
        std::lock_guard guard(m_lock);
        if (!m_resampler.convert(planes, frames, m_input, m_pending)) {
            return false;
        }
        // With 1,200 frames pending and room for 1,178, 1,178 go out and 22 stay at the head for
        // the next run.
        const int taken = int(std::min<std::int64_t>(m_pending.frames(), out.frameCapacity()));
        const float* interleaved = m_pending.head();
        float* const* channels = out.floatChannelData();
        const int stride = out.stride();
        for (int frame = 0; frame < taken; ++frame) {
            channels[0][std::size_t(frame) * stride] = interleaved[2 * frame];
            channels[1][std::size_t(frame) * stride] = interleaved[2 * frame + 1];
        }
        m_pending.drop(taken);
        out.setFrameLength(taken);
        return true;
    }

private:
    std::mutex m_lock;
    StereoResampler m_resampler;
    StereoResampler::PlainFormat m_input;
    StereoFrameBuffer m_pending;
};

BroadcastPCMConverterPool::BroadcastPCMConverterPool(const PcmFormat& targetFormat)
    : m_targetFormat(targetFormat)
{
}

BroadcastPCMConverterPool::~BroadcastPCMConverterPool() = default;

int BroadcastPCMConverterPool::outputCapacity(double targetRate, double sourceRate, int frames)
{
    // For example, 1,024 frames from 44,100 to 48,000 Hz give about 1,114.6, plus 64 spare, so
    // 1,178. A block of 100 frames would need 172 and gets the minimum of 256.
    const double scaled = targetRate / sourceRate * double(frames) + 64.0;
    return std::max(256, static_cast<int>(scaled));
}

int BroadcastPCMConverterPool::converterCreationCount() const
{
    std::lock_guard guard(m_lock);
    return m_creationCount;
}

std::unique_ptr<PcmBuffer> BroadcastPCMConverterPool::convert(const PcmBuffer& buffer)
{
    if (audioFormatsMatch(buffer.format(), m_targetFormat)) {
        return makePCMCopy(buffer, m_targetFormat);
    }
    const std::uint8_t* planes[64];
    // Formats of more than 64 channels get no converter in converterFor(), so a plane list cut
    // short here is never converted.
    const int planeCount = std::min(buffer.bufferCount(), 64);
    for (int plane = 0; plane < planeCount; ++plane) {
        planes[plane] = buffer.bufferData(plane);
    }
    return convertPlanes(buffer.format(), planes, buffer.frameLength());
}

std::unique_ptr<PcmBuffer> BroadcastPCMConverterPool::convertInterleaved(const float* samples, int frames, int channelCount, double sampleRate)
{
    const PcmFormat format{sampleRate, channelCount, PcmSampleType::float32, true};
    if (audioFormatsMatch(format, m_targetFormat)) {
        auto copy = PcmBuffer::make(m_targetFormat, frames);
        if (!copy) {
            return nullptr;
        }
        copy->setFrameLength(frames);
        std::memcpy(copy->bufferData(0), samples, copy->bufferByteSize());
        return copy;
    }
    // Interleaved samples form a single plane, so the address of this one pointer serves as the
    // plane array.
    const auto* plane = reinterpret_cast<const std::uint8_t*>(samples);
    return convertPlanes(format, &plane, frames);
}

std::shared_ptr<BroadcastPCMConverterPool::Converter> BroadcastPCMConverterPool::converterFor(const PcmFormat& format)
{
    std::lock_guard guard(m_lock);
    // The same format as last time has the same key; only a new format is spelled out.
    if (m_cachedSourceKey.empty() || !audioFormatsMatch(format, m_cachedSourceFormat)) {
        const std::string key = audioFormatCacheKey(format);
        m_cachedSourceFormat = format;
        // A format that fails the match can still spell the same key; the converter then stays,
        // with its pending frames.
        if (key == m_cachedSourceKey) {
            return m_cachedConverter;
        }
        // Frames still pending in the old converter are lost with it. A run under way on another
        // thread holds its own shared_ptr, so its converter lives until that run ends.
        m_cachedConverter.reset();
        ++m_creationCount;
        const bool convertible = format.isUsable() && format.channelCount <= 64 && isWholeRate(format.sampleRate)
            && isWholeRate(m_targetFormat.sampleRate) && m_targetFormat.channelCount == 2
            && m_targetFormat.sampleType == PcmSampleType::float32;
        if (convertible) {
            auto converter = std::make_shared<Converter>(format, int(m_targetFormat.sampleRate));
            if (converter->prepare()) {
                m_cachedConverter = std::move(converter);
            }
        }
        // The key is stored even when no converter could be made, so further blocks of the same
        // format get null at once instead of another attempt.
        m_cachedSourceKey = key;
    }
    return m_cachedConverter;
}

std::unique_ptr<PcmBuffer> BroadcastPCMConverterPool::convertPlanes(const PcmFormat& format, const std::uint8_t* const* planes, int frames)
{
    // The converter is looked up before the frame count is checked, so even an empty block in a
    // new format replaces the cached one.
    const std::shared_ptr<Converter> converter = converterFor(format);
    if (!converter || frames <= 0) {
        return nullptr;
    }
    auto output = PcmBuffer::make(m_targetFormat, outputCapacity(m_targetFormat.sampleRate, format.sampleRate, frames));
    // Null also stands for a run that yielded no frames, so callers cannot take it as proof of a
    // failure.
    if (!output || !converter->run(planes, frames, *output) || output->frameLength() == 0) {
        return nullptr;
    }
    return output;
}

} // namespace kestovane
