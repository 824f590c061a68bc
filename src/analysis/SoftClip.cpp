/*
 * Scales float samples in place and bends peaks below the ceiling; both overloads share one gain
 * check and one loop, and no state is kept between calls, so buffers are independent of each
 * other.
 */
#include "analysis/SoftClip.h"

#include <cmath>

namespace kestovane {

namespace {

constexpr float kKnee = 0.985f;
constexpr float kCeiling = 0.999f;
constexpr float kKneeRange = 1.0f - kKnee;

bool gainChangesNothing(int frameCount, float gain)
{
    return frameCount < 1 || !(gain >= 0.0f) || std::fabs(gain - 1.0f) <= 0.0005f;
}

float softClipped(float sample, float gain)
{
    const float y = gain * sample;
    if (!std::isfinite(y)) {
        return 0.0f;
    }
    const float magnitude = std::fabs(y);
    if (magnitude <= kKnee) {
        return y;
    }
    // The curve tends to 1.0, so the ceiling still has to cap it: a magnitude of 1.2 gives about
    // 0.9937, while 2.0 would give about 0.9997 and is held at 0.999.
    const float bent = kKnee + kKneeRange * (1.0f - std::exp(-4.0f * (magnitude - kKnee)));
    return std::copysign(bent < kCeiling ? bent : kCeiling, y);
}

void process(float* samples, std::size_t count, float gain)
{
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = softClipped(samples[i], gain);
    }
}

} // namespace

void applyGainWithSoftClip(std::span<const FloatSampleBuffer> buffers, int frameCount, float gain)
{
    if (gainChangesNothing(frameCount, gain)) {
        return;
    }
    for (const FloatSampleBuffer& buffer : buffers) {
        if (buffer.data && buffer.byteSize >= sizeof(float)) {
            process(buffer.data, buffer.byteSize / sizeof(float), gain);
        }
    }
}

void applyGainWithSoftClip(std::span<float> samples, int frameCount, float gain)
{
    if (gainChangesNothing(frameCount, gain)) {
        return;
    }
    process(samples.data(), samples.size(), gain);
}

} // namespace kestovane
