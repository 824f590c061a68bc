/*
 * Decides block by block whether a microphone carries speech, whether talkover is on and whether
 * the readouts are due, and smooths the handler's timing. evaluateSignal() builds on the times
 * left by earlier blocks, which muting and startStream() reset.
 */
#include "microphone/RealtimeState.h"

#include <algorithm>

namespace kestovane {

void RealtimeState::setGainAndMute(float gain, bool muted)
{
    std::lock_guard guard(m_lock);
    m_gain = gain;
    m_isMuted = muted;
    if (muted) {
        m_talkoverActive = false;
        m_lastActiveSignalTime = 0;
    }
}

void RealtimeState::startStream()
{
    // Gain, mute and the timing figures carry over to the new stream.
    std::lock_guard guard(m_lock);
    m_talkoverActive = false;
    m_lastActiveSignalTime = 0;
    m_lastUIPublishTime = 0;
}

float RealtimeState::gain() const
{
    std::lock_guard guard(m_lock);
    return m_gain;
}

bool RealtimeState::isMuted() const
{
    std::lock_guard guard(m_lock);
    return m_isMuted;
}

SignalEvaluation RealtimeState::evaluateSignal(double rmsDBFS, double peakDBFS, double now)
{
    std::lock_guard guard(m_lock);
    SignalEvaluation result;
    // An RMS of -58 and a peak of -55 give max(-51, -55) = -51, which is active at the -52
    // threshold.
    const double level = std::max(rmsDBFS + 7.0, peakDBFS);
    result.signalActive = level >= kActiveLevelDB;
    if (result.signalActive) {
        m_lastActiveSignalTime = now;
    }
    // Zero means no activity yet. After speech at 10.00 s, a quiet block at 10.40 keeps talkover
    // and one at 10.50 ends it.
    const bool talkover = !m_isMuted && m_lastActiveSignalTime > 0
        && (result.signalActive || now - m_lastActiveSignalTime <= kTalkoverHoldSeconds);
    result.talkoverChanged = talkover != m_talkoverActive;
    m_talkoverActive = talkover;
    result.talkoverActive = talkover;
    result.publishDue = now - m_lastUIPublishTime >= kPublishInterval;
    if (result.publishDue) {
        m_lastUIPublishTime = now;
    }
    return result;
}

CallbackTimingSnapshot RealtimeState::recordCallbackTiming(double elapsedMS, double budgetMS, const QString& formatLabel)
{
    std::lock_guard guard(m_lock);
    // The first reading seeds the average: 2 ms, then 4 ms, gives 1.76 + 0.48 = 2.24 ms.
    m_smoothedCallbackMS = m_smoothedCallbackMS <= 0 ? elapsedMS : 0.88 * m_smoothedCallbackMS + 0.12 * elapsedMS;
    m_lastBudgetMS = budgetMS;
    if (budgetMS < elapsedMS) {
        ++m_overloadCount;
    }
    m_formatLabel = formatLabel;
    return {m_smoothedCallbackMS, m_lastBudgetMS, m_overloadCount, m_formatLabel};
}

QString RealtimeState::formatLabelFor(double sampleRate, int channels, bool interleaved)
{
    return QStringLiteral("%1 Hz \u00b7 %2 ch \u00b7 %3")
        .arg(QString::number(sampleRate, 'f', 0))
        .arg(channels)
        .arg(interleaved ? QStringLiteral("interleaved") : QStringLiteral("non-interleaved"));
}

} // namespace kestovane
