#pragma once

#include <QString>

#include <mutex>

namespace kestovane {

// What one microphone's capture worker decided about a block.
struct SignalEvaluation {
    bool signalActive = false;
    bool talkoverActive = false;
    bool talkoverChanged = false;
    bool publishDue = false;
};

// The handler's timing as the readouts show it.
struct CallbackTimingSnapshot {
    double smoothedCallbackMS = 0;
    double budgetMS = 0;
    int overloadCount = 0;
    QString formatLabel = QStringLiteral("Unknown");
};

// One microphone's state between its captured blocks: the gain and mute the settings give it,
// the talkover hold, the publication pace and the handler's timing.
//
// Threads: the settings side (setGainAndMute) on the main thread, everything else on the capture
// worker. A short lock guards every field; it is never held while calling out. The capture
// worker is not the real-time thread (that one only copies into a ring), so it may take it.
class RealtimeState final {
public:
    // Level above which a block counts as speech, from max(rms + 7, peak).
    static constexpr double kActiveLevelDB = -52.0;
    // Talkover holds this long after the last active block.
    static constexpr double kTalkoverHoldSeconds = 0.45;
    // At most ten publications a second.
    static constexpr double kPublishInterval = 0.1;

    // Muting also forgets the talkover and the last activity, so a muted microphone's talkover
    // cannot linger.
    void setGainAndMute(float gain, bool muted);
    // A new record stream starts as a first one does: the talkover, the last activity and the
    // publication pace of the stream before are forgotten, so the first block with speech after a
    // microphone comes back reports talkover (and ducks the program) at once.
    void startStream();
    float gain() const;
    bool isMuted() const;

    // `now` is the block's capture time in seconds (above 0).
    SignalEvaluation evaluateSignal(double rmsDBFS, double peakDBFS, double now);
    CallbackTimingSnapshot recordCallbackTiming(double elapsedMS, double budgetMS, const QString& formatLabel);

    // The label of a capture buffer: "44100 Hz · 2 ch · non-interleaved".
    static QString formatLabelFor(double sampleRate, int channels, bool interleaved);

private:
    mutable std::mutex m_lock;
    float m_gain = 1.0f;
    bool m_isMuted = true;
    bool m_talkoverActive = false;
    double m_lastActiveSignalTime = 0;
    double m_lastUIPublishTime = 0;
    double m_smoothedCallbackMS = 0;
    double m_lastBudgetMS = 0;
    int m_overloadCount = 0;
    QString m_formatLabel = QStringLiteral("Unknown");
};

} // namespace kestovane
