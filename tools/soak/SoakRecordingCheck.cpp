/*
 * Scans a recording block by block for silent stretches and sudden sample steps. Nothing counts
 * until the first frame that is not quiet; from there each frame lengthens the running silence or
 * ends it, and a jump in frame numbers is entered as silence. A stretch is judged only when sound
 * returns, so one still running at the close is not reported.
 */
#include "SoakRecordingCheck.h"

#include <algorithm>
#include <cmath>

namespace kestovane::soak {

void SoakRecordingCheck::feed(const float* interleaved, std::int64_t frames, std::int64_t firstFrame)
{
    if (m_closed.load()) {
        return;
    }
    if (firstFrame > m_nextFrame && m_started.load()) {
        m_lostFrames.fetch_add(firstFrame - m_nextFrame);
        silence(firstFrame - m_nextFrame);
    }
    m_nextFrame = firstFrame + frames;
    for (std::int64_t i = 0; i < frames; ++i) {
        const float left = interleaved[2 * i];
        const float right = interleaved[2 * i + 1];
        const bool quiet = std::fabs(left) < kSilence && std::fabs(right) < kSilence;
        if (!m_started.load()) {
            if (quiet) {
                continue;
            }
            // The first sounding frame has no neighbour to compare with, so an abrupt start is no
            // click.
            m_started.store(true);
        } else if (std::fabs(left - m_last[0]) > kClickStep || std::fabs(right - m_last[1]) > kClickStep) {
            m_clicks.fetch_add(1);
        }
        m_last[0] = left;
        m_last[1] = right;
        m_heardFrames.fetch_add(1, std::memory_order_relaxed);
        if (quiet) {
            ++m_silentRun;
        } else {
            endSilentRun();
        }
    }
}

void SoakRecordingCheck::silence(std::int64_t frames)
{
    m_silentRun += frames;
    m_heardFrames.fetch_add(frames);
    m_last[0] = m_last[1] = 0.0f;
}

void SoakRecordingCheck::endSilentRun()
{
    // The limit itself still passes: with 240 frames allowed, a run of 241 is the first to count.
    if (m_silentRun > m_gapFrames) {
        const int index = m_gaps.load();
        // The count so far is the next free slot; later gaps are still counted, but their places
        // are not kept.
        if (index < kGapsKept) {
            m_gapsKept[index] = Gap{m_heardFrames.load() - m_silentRun, m_silentRun};
        }
        m_gaps.fetch_add(1);
        m_silentInGaps.fetch_add(m_silentRun);
        if (m_silentRun > m_longestGap.load()) {
            m_longestGap.store(m_silentRun);
        }
    }
    m_silentRun = 0;
}

} // namespace kestovane::soak

namespace kestovane::soak {

// Read after close(): the capture thread has stopped writing.
std::vector<SoakRecordingCheck::Gap> SoakRecordingCheck::firstGaps() const
{
    return std::vector<Gap>(m_gapsKept, m_gapsKept + std::min(m_gaps.load(), kGapsKept));
}

} // namespace kestovane::soak
