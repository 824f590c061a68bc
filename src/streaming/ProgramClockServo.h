#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace kestovane {

// Keeps the program mix on the program device's clock. The decks and the overlay reach the mix
// at the pace the program device plays them, while the mix, with the on-air monitor off, is paced
// by the steady clock; a device clock 139 ppm off drains (or fills) their queues by 0.5 s an hour.
// So the mix reads those queues a hair faster or slower (TrimmedRateResampler) by the trim this
// servo sets from how full they are.
//
// Each playing queue's fill is smoothed over kSmoothingSeconds; its reference is the mean fill of
// its first kSettlingSeconds of play, the cushion it started with. The trim is proportional to how
// far the mean of the playing queues' smoothed fill lies from their references beyond a dead band
// of kDeadBandSeconds, and bounded to a change of pitch no one hears: a clock that runs off by a
// share d keeps its queues kDeadBandSeconds + d / kTrimPerSecondOfError off their reference (25 ms
// for 139 ppm), and the jitter of the deliveries, averaged away, hardly moves it. With nothing
// playing, or while neutral, the trim is 0: with the on-air monitor on, the mix plays on the
// program device itself and keeps its queues' pace already.
//
// Threads: observe() and ratio() on the mix's audio thread (no lock, no allocation); setNeutral()
// and trim() on any thread.
class ProgramClockServo {
public:
    static constexpr int kMaximumSources = 4;
    static constexpr double kMaximumTrim = 400e-6;
    static constexpr double kTrimPerSecondOfError = 0.007;
    static constexpr double kSmoothingSeconds = 20.0;
    static constexpr double kSettlingSeconds = 10.0;
    // Queues this close to their reference need no trim: a mix on the program's own clock then
    // reads them untouched (and at no cost).
    static constexpr double kDeadBandSeconds = 0.005;

    explicit ProgramClockServo(int sampleRate);

    // Audio thread: the fill of source `source` (below kMaximumSources) after a render of `frames`
    // mix frames, and whether its queue plays.
    void observe(int source, bool playing, int bufferedFrames, int frames) noexcept;
    // Audio thread: input frames the program's sources give per mix frame now.
    double ratio() const noexcept { return 1.0 + m_appliedTrim; }

    // Any thread: while neutral the trim is 0 and every source settles afresh afterwards.
    void setNeutral(bool neutral) { m_neutral.store(neutral, std::memory_order_relaxed); }
    bool isNeutral() const { return m_neutral.load(std::memory_order_relaxed); }
    // Any thread: the trim in force (the ratio less 1).
    double trim() const { return m_trim.load(std::memory_order_relaxed); }

private:
    struct SourceFill {
        bool playing = false;
        std::int64_t playedFrames = 0;
        double settlingSum = 0.0;
        double reference = 0.0;
        double smoothed = 0.0;
    };

    void follow(SourceFill& fill, int bufferedFrames, int frames) noexcept;
    bool settled(const SourceFill& fill) const noexcept { return fill.playing && fill.playedFrames >= m_settlingFrames; }
    void updateTrim() noexcept;

    const int m_sampleRate;
    const std::int64_t m_settlingFrames;
    const double m_smoothingFrames;
    // Audio thread only.
    std::array<SourceFill, kMaximumSources> m_fills{};
    double m_appliedTrim = 0.0;
    std::atomic<bool> m_neutral{false};
    std::atomic<double> m_trim{0.0};
};

} // namespace kestovane
