#include "microphone/TakeMixer.h"

#include "platform/audio/PcmBuffer.h"
#include "platform/audio/VectorisedLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestovane {

namespace {

constexpr std::int64_t kInitialCapacityFrames = 16384;

} // namespace

void TakeMixer::add(const PcmBuffer& buffer, CaptureMicrophone microphone, double timestamp)
{
    const float* const* channels = buffer.floatChannelData();
    const int frames = buffer.frameLength();
    if (!channels || frames <= 0) {
        return;
    }
    if (!m_hasOrigin) {
        m_hasOrigin = true;
        m_origin = timestamp;
    }
    const std::int64_t mixEnd = takeEnd();
    Lane& lane = m_lanes[microphone == CaptureMicrophone::second ? 1 : 0];
    const auto byTime = std::int64_t(std::llround((timestamp - m_origin) * kSampleRate));
    const bool resumes = !lane.started || timestamp - lane.endTime > kSilentAfterSeconds;
    std::int64_t position = resumes ? std::clamp(byTime, std::int64_t(0), mixEnd) : lane.cursor;
    lane.started = true;
    lane.cursor = position + frames;
    lane.endTime = timestamp + double(frames) / kSampleRate;
    m_latestTime = std::max(m_latestTime, lane.endTime);

    // Frames already taken cannot change any more; a block that lies wholly among them (a
    // microphone coming back with a block shorter than what the other one sent meanwhile) adds
    // nothing.
    const int skipped = int(std::clamp(m_taken - position, std::int64_t(0), std::int64_t(frames)));
    if (skipped == frames) {
        return;
    }
    position += skipped;
    reserveUpTo(lane.cursor, mixEnd);
    const std::size_t stride = std::size_t(buffer.stride());
    const float* left = channels[0] + std::size_t(skipped) * stride;
    const float* right = channels[buffer.channelCount() > 1 ? 1 : 0] + std::size_t(skipped) * stride;
    // The buffer lies on the mix up to its end (summed there) and goes on past it (copied).
    const int overlapping = int(std::clamp(mixEnd - position, std::int64_t(0), std::int64_t(frames - skipped)));
    float* at = m_mix.get() + std::size_t(position - m_released) * 2;
    addInterleaving(left, right, stride, overlapping, at);
    copyInterleaving(left + std::size_t(overlapping) * stride, right + std::size_t(overlapping) * stride, stride,
        frames - skipped - overlapping, at + std::size_t(overlapping) * 2);
}

void TakeMixer::reserveUpTo(std::int64_t end, std::int64_t used)
{
    const std::int64_t needed = end - m_released;
    if (needed <= m_capacity) {
        return;
    }
    const std::int64_t capacity = std::max({needed, 2 * m_capacity, kInitialCapacityFrames});
    auto mix = std::make_unique_for_overwrite<float[]>(std::size_t(capacity) * 2);
    if (used > m_released) {
        std::memcpy(mix.get(), m_mix.get(), std::size_t(used - m_released) * 2 * sizeof(float));
    }
    m_mix = std::move(mix);
    m_capacity = capacity;
}

// Adds `frames` frames of two channels, `stride` apart, to interleaved stereo.
KESTOVANE_VECTORISED_LOOP
void TakeMixer::addInterleaving(const float* left, const float* right, std::size_t stride, int frames, float* interleaved) noexcept
{
    if (stride == 1) { // the usual planar buffer: a loop the compiler vectorises
        for (int f = 0; f < frames; ++f) {
            interleaved[2 * f] += left[f];
            interleaved[2 * f + 1] += right[f];
        }
        return;
    }
    for (int f = 0; f < frames; ++f) {
        interleaved[2 * f] += left[std::size_t(f) * stride];
        interleaved[2 * f + 1] += right[std::size_t(f) * stride];
    }
}

// Writes `frames` frames of two channels, `stride` apart, as interleaved stereo: the sum of each
// sample and silence, so a negative zero reads +0 as it would had the frame been summed.
KESTOVANE_VECTORISED_LOOP
void TakeMixer::copyInterleaving(const float* left, const float* right, std::size_t stride, int frames, float* interleaved) noexcept
{
    if (stride == 1) {
        for (int f = 0; f < frames; ++f) {
            interleaved[2 * f] = left[f] + 0.0f;
            interleaved[2 * f + 1] = right[f] + 0.0f;
        }
        return;
    }
    for (int f = 0; f < frames; ++f) {
        interleaved[2 * f] = left[std::size_t(f) * stride] + 0.0f;
        interleaved[2 * f + 1] = right[std::size_t(f) * stride] + 0.0f;
    }
}

std::int64_t TakeMixer::takeEnd() const
{
    return std::max(m_lanes[0].cursor, m_lanes[1].cursor);
}

std::int64_t TakeMixer::readyEnd() const
{
    std::int64_t end = -1;
    for (const Lane& lane : m_lanes) {
        const bool sending = lane.started && m_latestTime - lane.endTime <= kSilentAfterSeconds;
        if (sending) {
            end = end < 0 ? lane.cursor : std::min(end, lane.cursor);
        }
    }
    return end < 0 ? takeEnd() : end;
}

int TakeMixer::take(bool everything)
{
    const std::int64_t end = everything ? takeEnd() : readyEnd();
    const int frames = int(std::max<std::int64_t>(0, end - m_taken));
    m_taken += frames;
    return frames;
}

std::span<const float> TakeMixer::taken() const
{
    return {m_mix.get(), std::size_t(m_taken - m_released) * 2};
}

void TakeMixer::holdTakenWithin(float ceiling)
{
    float* frames = m_mix.get();
    const std::size_t samples = std::size_t(m_taken - m_released) * 2;
    for (std::size_t i = 0; i < samples; ++i) {
        frames[i] = std::clamp(frames[i], -ceiling, ceiling);
    }
}

void TakeMixer::release()
{
    const std::int64_t waiting = takeEnd() - m_taken;
    if (waiting > 0) {
        std::memmove(m_mix.get(), m_mix.get() + std::size_t(m_taken - m_released) * 2, std::size_t(waiting) * 2 * sizeof(float));
    }
    m_released = m_taken;
}

} // namespace kestovane
