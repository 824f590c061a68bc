#pragma once

#include <string>

namespace kestovane {

// The sample type of a PCM format. The numbers are the ones format keys carry, so a key written
// by one run reads the same in the next.
enum class PcmSampleType {
    other = 0,
    float32 = 1,
    float64 = 2,
    int16 = 3,
    int32 = 4,
};

// What a block of PCM samples is: rate, channels, sample type and whether the channels are
// interleaved in one run of samples or kept in one plane each.
struct PcmFormat {
    double sampleRate = 0.0;
    int channelCount = 0;
    PcmSampleType sampleType = PcmSampleType::float32;
    bool interleaved = false;

    // The format the streaming mix and everything around it works in: 44,100 Hz, stereo, 32-bit
    // float, one plane per channel.
    static PcmFormat mix() { return {44100.0, 2, PcmSampleType::float32, false}; }

    // 0 for `other`.
    int bytesPerSample() const;
    // A rate above 0, at least one channel and a known sample type.
    bool isUsable() const;

    bool operator==(const PcmFormat&) const = default;
};

// The text that identifies a format in converter caches: rate (with at least one decimal),
// channel count, sample-type number and "i" or "ni", joined with "|". The mix format reads
// "44100.0|2|1|ni". Any thread.
std::string audioFormatCacheKey(const PcmFormat& format);

// Same sample type, channel count, rate (exactly) and interleaving. Any thread.
bool audioFormatsMatch(const PcmFormat& a, const PcmFormat& b);

} // namespace kestovane
