#pragma once

namespace kestovane {

// How much audio a device output keeps queued at the sound server: as much as the machine needs.
//
// A short queue lets a late thread be heard: a busy machine that holds the output's threads, or
// the server's, for longer than the queue leaves the device without audio. So the queue starts at
// `initialSeconds` and doubles (by `stepSeconds` at least) at a shortfall, up to `maximumSeconds`:
// at a server underflow, or when the queue was found down to a quarter of its target (a stall that
// nearly emptied it). It eases back by `stepSeconds` at a time only after
// `calmSecondsBeforeEasing` without a shortfall, never below the start. The shortfalls of one stall
// come in a burst: those within `settleSeconds` of a growth count as the same stall and grow the
// queue once. A change is still heard at once: the output rewrites
// what the server holds instead of waiting for it to play (DeviceAudioOutput::hearChangesNow).
//
// Pure bookkeeping: the caller gives the time (seconds on any monotonic time line) and applies the
// target. Main thread.
class ServerQueueTarget {
public:
    struct Settings {
        double initialSeconds = 0.2;
        double maximumSeconds = 1.0;
        double stepSeconds = 0.2;
        double settleSeconds = 2.0;
        double calmSecondsBeforeEasing = 300.0;
    };

    explicit ServerQueueTarget(Settings settings);

    double seconds() const { return m_seconds; }
    const Settings& settings() const { return m_settings; }

    // The server underflowed, or the queue ran low, at `now`: true when the target grew.
    bool noteShortfall(double now);
    // True when the target eased back a step: it is above the start and there was no shortfall for
    // the calm time before `now`.
    bool easeIfCalm(double now);
    // When easeIfCalm() can next ease: the calm time after the last shortfall or step back; none
    // (a negative number) while the target is at its start.
    double nextEaseAt() const;

private:
    Settings m_settings;
    double m_seconds;
    double m_lastGrowth = -1e300;
    double m_calmSince = 0.0;
};

} // namespace kestovane
