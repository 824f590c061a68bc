#include "microphone/TakeMixer.h"

#include "platform/audio/PcmBuffer.h"
#include "platform/audio/VectorisedLoop.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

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
    Lane& lane = m_lanes[microphone == CaptureMicrophone::second ? 1 : 0];
    const auto byTime = std::int64_t(std::llround((timestamp - m_origin) * kSampleRate));
    const bool resumes = !lane.started || timestamp - lane.endTime > kSilentAfterSeconds;
    std::int64_t position = resumes ? std::clamp(byTime, std::int64_t(0), takeEnd()) : lane.cursor;
    lane.started = true;
    lane.cursor = position + frames;
    lane.endTime = timestamp + double(frames) / kSampleRate;
    m_latestTime = std::max(m_latestTime, lane.endTime);

    // Frames already handed out cannot change any more; a block that lies wholly among them (a
    // microphone coming back with a block shorter than what the other one sent meanwhile) adds
    // nothing.
    const int skipped = int(std::clamp(m_taken - position, std::int64_t(0), std::int64_t(frames)));
    if (skipped == frames) {
        return;
    }
    position += skipped;
    const std::size_t needed = std::size_t(lane.cursor - m_taken) * 2;
    if (m_mix.size() < needed) {
        m_mix.resize(needed, 0.0f);
    }
    const std::size_t stride = std::size_t(buffer.stride());
    const int right = buffer.channelCount() > 1 ? 1 : 0;
    addInterleaving(channels[0] + std::size_t(skipped) * stride, channels[right] + std::size_t(skipped) * stride, stride,
        frames - skipped, m_mix.data() + std::size_t(position - m_taken) * 2);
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

int TakeMixer::take(std::vector<float>& interleaved, bool everything)
{
    const std::int64_t end = everything ? takeEnd() : readyEnd();
    const int frames = int(std::max<std::int64_t>(0, end - m_taken));
    m_taken += frames;
    if (std::size_t(frames) * 2 == m_mix.size()) {
        std::swap(interleaved, m_mix); // all of it: no copy, and both keep their storage
        m_mix.clear();
        return frames;
    }
    interleaved.assign(m_mix.begin(), m_mix.begin() + std::ptrdiff_t(frames) * 2);
    m_mix.erase(m_mix.begin(), m_mix.begin() + std::ptrdiff_t(frames) * 2);
    return frames;
}

} // namespace kestovane
