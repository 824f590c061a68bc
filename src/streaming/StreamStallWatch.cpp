/*
 * Compares each sample with the one before and with the front of a sliding window, so a verdict
 * may come from fresh refusals, a complete standstill or a shortfall.
 */
#include "streaming/StreamStallWatch.h"

namespace kestovane {

void StreamStallWatch::start(const Sample& first)
{
    m_samples.assign(1, first);
    m_lastTakenSeconds = first.seconds;
}

bool StreamStallWatch::isStalled(const Sample& now)
{
    if (m_samples.empty()) {
        start(now);
        return false;
    }
    const Sample previous = m_samples.back();
    m_samples.push_back(now);
    if (now.refused > previous.refused) {
        return true;
    }
    const bool waiting = now.handed > now.taken;
    if (now.taken != previous.taken || !waiting) {
        m_lastTakenSeconds = now.seconds;
    } else if (now.seconds - m_lastTakenSeconds >= kWindowSeconds) {
        return true;
    }
    // The window starts at the latest sample at least kWindowSeconds old.
    while (m_samples.size() > 2 && now.seconds - m_samples[1].seconds >= kWindowSeconds) {
        // Testing index 1 keeps the front at least ten seconds old: at 11 s, samples from 0 and 1
        // s lose only the first.
        m_samples.pop_front();
    }
    const Sample& first = m_samples.front();
    if (now.seconds - first.seconds < kWindowSeconds) {
        return false;
    }
    const qint64 produced = (now.handed - first.handed) + (now.refused - first.refused);
    const qint64 taken = now.taken - first.taken;
    // With 20000 bytes produced and 9000 taken, both tests hold: 11000 are short and 18000 is
    // below 20000.
    return produced - taken >= kMinimumShortfallBytes && 2 * taken < produced;
}

} // namespace kestovane
