#pragma once

#include <algorithm>
#include <array>

namespace kestovane {

// Reads a stream of interleaved float stereo a hair faster or slower than it is played: each call
// takes `ratio` input frames per output frame (within a percent of 1), and the ratio may change
// from one call to the next without a click, as the phase of the interpolation runs on
// continuously. It lets the program mix follow a producer whose clock runs a few hundred ppm off
// the mix's own.
//
// Windowed-sinc interpolation (32 taps, Blackman window) from a table of phases shared by every
// instance; the taps of a frame are interpolated between the two nearest phases. At a ratio of
// exactly 1 on a whole frame it passes the input through unchanged. The history lives in the object and the table is made before the first
// instance, so process() allocates nothing, takes no lock and never waits: audio thread safe.
//
// Output frame n stands for input time n (plus the frames already read): the stream is neither
// delayed nor advanced, so the reader takes kHalfTaps frames ahead of what it plays.
class TrimmedRateResampler {
public:
    static constexpr int kHalfTaps = 16;
    static constexpr int kTaps = 2 * kHalfTaps;
    static constexpr double kMaximumDeviation = 0.01;

    TrimmedRateResampler();

    // Audio thread: writes `frames` interleaved stereo frames into `out`, calling
    // `pull(float* interleaved, int frames)` for the input it needs, in order and without gaps.
    template <typename Pull>
    void process(float* out, int frames, double ratio, Pull&& pull) noexcept
    {
        ratio = std::clamp(ratio, 1.0 - kMaximumDeviation, 1.0 + kMaximumDeviation);
        if (const int held = framesHeldUntrimmed(ratio); held >= 0 && frames >= held + kHalfTaps) {
            // Untrimmed and on a frame: what it holds, then the input straight into `out`.
            playHeld(out, held);
            pull(out + 2 * held, frames - held);
            pull(m_pulled.data(), held);
            keepAfterPassingThrough(out, frames, held);
            return;
        }
        for (int done = 0; done < frames;) {
            const int chunk = std::min(frames - done, kChunkFrames);
            if (const int missing = inputMissingFor(chunk, ratio); missing > 0) {
                pull(m_pulled.data(), missing);
                append(missing);
            }
            interpolate(out + 2 * done, chunk, ratio);
            done += chunk;
        }
    }

    // Forgets the history: the next output starts a fresh stream. Not while process() runs.
    void reset() noexcept;
    // Whether every input frame it still holds is silent: then what follows may go round it, and
    // after a reset() through it again, without a seam.
    bool holdsOnlySilence() const noexcept;

private:
    static constexpr int kChunkFrames = 256;
    static constexpr int kHistoryCapacity = kChunkFrames + kChunkFrames / 32 + kTaps + 16;

    // At a ratio of 1 on a whole frame, the input frames it holds ahead of its position; else -1.
    int framesHeldUntrimmed(double ratio) const noexcept;
    // Passing through: the `held` frames into `out`, then, once `out` holds `frames` frames and
    // the pulled frames the next `held`, what the history keeps of both.
    void playHeld(float* out, int held) const noexcept;
    void keepAfterPassingThrough(const float* out, int frames, int held) noexcept;
    // Input frames to append before `frames` output frames at `ratio` can be made.
    int inputMissingFor(int frames, double ratio) const noexcept;
    // Moves `frames` pulled frames onto the end of the history.
    void append(int frames) noexcept;
    void interpolate(float* out, int frames, double ratio) noexcept;
    void discardConsumedInput() noexcept;

    // The history, one array per channel so that a frame's taps run over contiguous samples.
    std::array<float, kHistoryCapacity> m_left{};
    std::array<float, kHistoryCapacity> m_right{};
    std::array<float, 2 * kHistoryCapacity> m_pulled{};
    int m_historyFrames = 0;
    // The input position of the next output frame, in frames of the history.
    double m_position = 0.0;
};

} // namespace kestovane
