#pragma once

#include "platform/audio/AudioNode.h"

#include <atomic>
#include <memory>

namespace kestovane {

class BlockTap;

// A peak limiter on the output of one other node: the mix of the streaming engine passes through
// it before it is tapped and heard. Samples stay under −1 dBFS, and so do the peaks between them:
// the signal is oversampled four times (a 12-tap windowed-sinc interpolator per phase) and a frame
// whose neighbourhood would reconstruct above kTruePeakCeilingDBTP is brought down on that frame.
// Runs of frames that a cheap exact bound keeps under that ceiling are not oversampled at all.
// The output is delayed by kLookAheadFrames, the interpolator's reach after a frame, so the gain
// of every frame is set knowing all the frames the points around it are made from, whatever the
// block boundaries (a block of one frame included).
// That ceiling leaves room for the lossy encoders, whose decoded output overshoots the PCM they
// were given by a dB or so on loud material. Instant attack, release back towards unity with a
// 50 ms time constant, and one gain for both channels, so the stereo image does not wander. A
// sample that is not a finite number is replaced by silence before it can reach the gain.
//
// Its output may carry a block tap (setOutputTap): every rendered block, limited, is handed to the
// tap on the audio thread, which copies it into its lock-free ring and returns.
//
// The input is fixed at construction and is not an input of any mixer: the limiter renders it
// itself. Threads: the tap is set on the main thread; render() on the audio thread takes no lock
// and allocates nothing.
class PeakLimiterNode : public AudioNode {
public:
    static constexpr float kCeilingDBFS = -1.0f;
    static constexpr float kTruePeakCeilingDBTP = -3.5f;
    // Frames of the previous block and of what follows that the interpolator reads around a frame.
    static constexpr int kInterpolatorBefore = 6;
    static constexpr int kInterpolatorAfter = 6;
    // Frames the output lags the input: 6 frames, 0.14 ms at 44.1 kHz.
    static constexpr int kLookAheadFrames = kInterpolatorAfter;
    static constexpr double kReleaseSeconds = 0.05;
    // Intervals between frames whose interpolated points are bounded together.
    static constexpr int kBoundedRun = 32;
    // Frames past the interpolator's reach that the bounds read (rounding up to whole vectors).
    static constexpr int kBoundSpill = 3;

    PeakLimiterNode(AudioGraph& graph, std::uint32_t id, AudioNode* input);
    ~PeakLimiterNode() override;

    static float ceiling();
    static float truePeakCeiling();
    AudioNode* input() const { return m_input; }

    // Main thread: replaces the tap (null: none); the old one is let go once no render can be
    // inside it.
    void setOutputTap(std::shared_ptr<BlockTap> tap);
    const std::shared_ptr<BlockTap>& outputTap() const { return m_tap; }

    // The gain the limiter applied last (1 when it does not limit). Any thread.
    float currentGain() const { return m_reportedGain.load(std::memory_order_relaxed); }

    void render(float* out, int frames, const RenderContext& context) noexcept override;
    void waitForData(const RenderContext& context, int frames) override;

private:
    void limit(float* interleaved, int frames, int sampleRate) noexcept;
    static float largestMagnitude(const float* interleaved, int frames) noexcept;
    // Frames kept from one block to the next: the interpolator's reach before the first frame let
    // out, then the frames not yet let out.
    static constexpr int kHeldFrames = kInterpolatorBefore + kLookAheadFrames;
    // Audio thread: lets out in `interleaved` the frames kLookAheadFrames older, puts the
    // kLookAheadFrames not let out yet in `after`, and returns the block's largest |sample| (or a
    // non-finite one).
    float delay(float* interleaved, int frames, float* after) noexcept;
    // delay's one pass over a block longer than kLookAheadFrames.
    static float shiftMeasuring(float* interleaved, int frames, float* after) noexcept;
    // Audio thread: keeps the frames the next block reads before and after its own: the last
    // kInterpolatorBefore of the history then `out`, then `after`.
    void keepHistory(const float* out, int frames, const float* after) noexcept;
    // Audio thread: the interpolator's reach before `out`, `out`, `after`, then the last frame
    // repeated for the bounds' spill, non-finite samples silenced (unless the caller knows them all
    // `finite`); keeps the next block's history from them.
    void stage(const float* out, int frames, const float* after, bool finite) noexcept;

    AudioNode* const m_input;
    std::shared_ptr<BlockTap> m_tap; // main thread's owning pointer
    std::atomic<BlockTap*> m_liveTap{nullptr};
    // Audio thread only.
    float m_gain = 1.0f;
    int m_coefficientRate = 0;
    float m_releaseCoefficient = 0.0f;
    std::atomic<float> m_reportedGain{1.0f};
    // Staged interleaved frames: kInterpolatorBefore frames of history, the frames let out, the
    // kLookAheadFrames after them, then the last of those held for kBoundSpill frames.
    static constexpr int kStagedFrames = kHeldFrames + kMaximumRenderBlockFrames + kBoundSpill;
    float m_staged[2 * kStagedFrames] = {};
    float m_history[2 * kHeldFrames] = {};
    // Per interval and channel, interleaved.
    float m_intervalPeaks[2 * (kMaximumRenderBlockFrames + 1)] = {};
    float m_runBounds[(kMaximumRenderBlockFrames + kBoundedRun) / kBoundedRun] = {};
    // How many of the held frames (up to all of them) are known quiet enough for the fast path.
    int m_quietFrames = kHeldFrames;
};

} // namespace kestovane
