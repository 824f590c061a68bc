/*
 * Turns the queues' fill levels into one read-rate correction. Each observe() updates a single
 * source's record, then recomputes the shared trim from all settled sources, so one queue's report
 * alters the ratio for the others too.
 */
#include "streaming/ProgramClockServo.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

ProgramClockServo::ProgramClockServo(int sampleRate)
    : m_sampleRate(std::max(sampleRate, 1))
    , m_settlingFrames(std::llround(kSettlingSeconds * m_sampleRate))
    , m_smoothingFrames(kSmoothingSeconds * m_sampleRate)
{
}

void ProgramClockServo::observe(int source, bool playing, int bufferedFrames, int frames) noexcept
{
    if (source < 0 || source >= kMaximumSources || frames <= 0) {
        return;
    }
    if (isNeutral()) {
        // Every source is cleared, whichever one reported, so updateTrim() finds none settled and
        // stores 0.
        m_fills.fill(SourceFill{});
    } else if (!playing) {
        m_fills[std::size_t(source)] = SourceFill{};
    } else {
        follow(m_fills[std::size_t(source)], bufferedFrames, frames);
    }
    updateTrim();
}

// The reference is the mean fill over the settling time; the smoothed fill starts from it.
void ProgramClockServo::follow(SourceFill& fill, int bufferedFrames, int frames) noexcept
{
    if (!fill.playing) {
        fill = SourceFill{};
        fill.playing = true;
    }
    if (fill.playedFrames < m_settlingFrames) {
        // Weighted by block length: 100 frames at fill 480 and 300 at 960 average 840.
        fill.settlingSum += double(bufferedFrames) * frames;
        fill.playedFrames += frames;
        if (fill.playedFrames >= m_settlingFrames) {
            fill.reference = fill.settlingSum / double(fill.playedFrames);
            fill.smoothed = fill.reference;
        }
        return;
    }
    // At 48000 Hz a 480-frame block closes 480 / 960000 = 0.0005 of the gap; the min stops a huge
    // block overshooting.
    fill.smoothed += (double(bufferedFrames) - fill.smoothed) * std::min(1.0, frames / m_smoothingFrames);
}

void ProgramClockServo::updateTrim() noexcept
{
    double excess = 0.0;
    int settledCount = 0;
    for (const SourceFill& fill : m_fills) {
        if (settled(fill)) {
            excess += fill.smoothed - fill.reference;
            ++settledCount;
        }
    }
    const double excessSeconds = settledCount > 0 ? excess / settledCount / m_sampleRate : 0.0;
    // An excess of 15 ms leaves 10 ms, a trim of 70 ppm; -3 ms gives 0.
    const double beyondDeadBand = std::copysign(std::max(std::abs(excessSeconds) - kDeadBandSeconds, 0.0), excessSeconds);
    m_appliedTrim = std::clamp(beyondDeadBand * kTrimPerSecondOfError, -kMaximumTrim, kMaximumTrim);
    m_trim.store(m_appliedTrim, std::memory_order_relaxed);
}

} // namespace kestovane
