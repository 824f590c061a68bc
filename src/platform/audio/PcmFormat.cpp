/*
 * Answers questions about a PCM format: its sample size, whether it can be used, and whether it
 * equals another. The cache key is built from the same four fields that audioFormatsMatch()
 * compares.
 */
#include "platform/audio/PcmFormat.h"

#include <charconv>

namespace kestovane {

int PcmFormat::bytesPerSample() const
{
    switch (sampleType) {
    case PcmSampleType::float32:
    case PcmSampleType::int32:
        return 4;
    case PcmSampleType::float64:
        return 8;
    case PcmSampleType::int16:
        return 2;
    case PcmSampleType::other:
        break;
    }
    // A size of 0 marks a sample type without a known layout, which makes isUsable() false.
    return 0;
}

bool PcmFormat::isUsable() const
{
    // A NaN rate fails this comparison too.
    return sampleRate > 0.0 && channelCount >= 1 && bytesPerSample() > 0;
}

static std::string rateText(double rate)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, rate);
    std::string written(text, result.ptr);
    // The shortest form of a whole number has no point; the key always shows one decimal.
    if (written.find_first_of(".eEn") == std::string::npos) {
        // 48000 becomes 48000.0, while the `n` in the search leaves inf and nan as they are.
        written += ".0";
    }
    return written;
}

std::string audioFormatCacheKey(const PcmFormat& format)
{
    return rateText(format.sampleRate) + '|' + std::to_string(format.channelCount) + '|'
        + std::to_string(static_cast<int>(format.sampleType)) + '|' + (format.interleaved ? "i" : "ni");
}

bool audioFormatsMatch(const PcmFormat& a, const PcmFormat& b)
{
    return a.sampleType == b.sampleType && a.channelCount == b.channelCount && a.sampleRate == b.sampleRate
        && a.interleaved == b.interleaved;
}

} // namespace kestovane
