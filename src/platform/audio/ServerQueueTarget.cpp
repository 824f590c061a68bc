#include "platform/audio/ServerQueueTarget.h"

#include <algorithm>

namespace kestovane {

namespace {

// Steps are compared with a little slack, so that 0.2 + 0.2 + 0.2 ... lands on the bounds.
constexpr double kSlackSeconds = 1e-9;

} // namespace

ServerQueueTarget::ServerQueueTarget(Settings settings)
    : m_settings(settings)
    , m_seconds(settings.initialSeconds)
{
    m_settings.maximumSeconds = std::max(m_settings.maximumSeconds, m_settings.initialSeconds);
}

bool ServerQueueTarget::noteShortfall(double now)
{
    m_calmSince = now;
    if (now - m_lastGrowth < m_settings.settleSeconds || m_seconds >= m_settings.maximumSeconds - kSlackSeconds) {
        return false;
    }
    m_lastGrowth = now;
    // Doubling reaches what a busy machine needs within a stall or two.
    m_seconds = std::min(std::max(2 * m_seconds, m_seconds + m_settings.stepSeconds), m_settings.maximumSeconds);
    return true;
}

bool ServerQueueTarget::easeIfCalm(double now)
{
    const double due = nextEaseAt();
    if (due < 0.0 || now < due - kSlackSeconds) {
        return false;
    }
    m_seconds = std::max(m_seconds - m_settings.stepSeconds, m_settings.initialSeconds);
    if (m_seconds < m_settings.initialSeconds + kSlackSeconds) {
        m_seconds = m_settings.initialSeconds;
    }
    m_calmSince = now;
    return true;
}

double ServerQueueTarget::nextEaseAt() const
{
    if (m_seconds <= m_settings.initialSeconds + kSlackSeconds) {
        return -1.0;
    }
    return m_calmSince + m_settings.calmSecondsBeforeEasing;
}

} // namespace kestovane
