#pragma once

#include "platform/audio/AudioNode.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kestovane {

class BlockTap;

// A peak limiter on the output of one other node: the mix of the streaming engine passes through
// it before it is tapped and heard. Samples stay under −1 dBFS, and so do the peaks between them:
// the signal is oversampled four times (a 12-tap windowed-sinc interpolator per phase) and a frame
// whose neighbourhood would reconstruct above kTruePeakCeilingDBTP is brought down on that frame.
// Blocks, and runs of frames, that a cheap exact bound keeps under that ceiling are not oversampled
// at all: the bound is made from the largest |sample| and |second difference| of every eight
// frames, measured in the pass that copies the block out.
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
// itself, straight into its staging buffer. Threads: the tap is set on the main thread; render() on the audio thread takes no lock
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
    // Frames whose largest |sample| and |second difference| are kept together for the bounds.
    static constexpr int kMeasuredChunk = 8;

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
    // The largest |sample| and |second difference| of a stretch of frames, both channels, as the
    // bit patterns of the magnitudes in eight lanes (see PeakLimiterNode.cpp).
    struct Measure {
        std::int32_t near __attribute__((vector_size(32)));
        std::int32_t bend __attribute__((vector_size(32)));
    };

    // Audio thread: limits the frames kLookAheadFrames older than the `frames` just rendered into
    // the staging buffer, into `out`, and keeps the next block's history.
    void limit(float* out, int frames, int sampleRate) noexcept;
    // Audio thread: copies the frames let out into `out`; returns the largest |sample| of those and
    // of every frame the interpolator reads (an infinity or NaN if there is one).
    struct Samples {
        float largestOut = 0.0f;
        float largest = 0.0f;
    };
    Samples copyMeasuring(float* out, int frames) noexcept;
    // Audio thread: measures the frames the interpolator reads into m_measures, copying the frames
    // let out into `out` unless it is null.
    struct BlockMeasure {
        // The largest |sample| of the frames let out, and of every frame the interpolator reads
        // (an infinity or NaN if there is one), and the largest |second difference|.
        float largestOut = 0.0f;
        float largest = 0.0f;
        float largestBend = 0.0f;
    };
    BlockMeasure measure(float* out, int frames) noexcept;
    // Audio thread: a bound on the points of each run of kBoundedRun intervals, from m_measures.
    void boundRuns(int frames, float* bounds) const noexcept;
    // Audio thread: brings the frames let out down where a sample or a point between samples
    // would pass its ceiling; `out` holds them unlimited, `largestOut` their largest |sample|.
    void limitPeaks(float* out, int frames, float largestOut) noexcept;

    // Frames kept from one block to the next: the interpolator's reach before the first frame let
    // out, then the frames not yet let out.
    static constexpr int kHeldFrames = kInterpolatorBefore + kLookAheadFrames;
    static constexpr int kMeasuredChunks = (kMaximumRenderBlockFrames + kMeasuredChunk - 1) / kMeasuredChunk;

    AudioNode* const m_input;
    std::shared_ptr<BlockTap> m_tap; // main thread's owning pointer
    std::atomic<BlockTap*> m_liveTap{nullptr};
    // Audio thread only.
    float m_gain = 1.0f;
    int m_coefficientRate = 0;
    float m_releaseCoefficient = 0.0f;
    std::atomic<float> m_reportedGain{1.0f};
    // Whether the last block was louder than the cheapest bound lets pass.
    bool m_loud = false;
    // Staged interleaved frames, in which the input renders: kInterpolatorBefore frames of
    // history, the kLookAheadFrames not let out yet, then the block just rendered. The frames let
    // out are the block's length from frame kInterpolatorBefore on; the last kLookAheadFrames are
    // kept for the next block. A fixed array: the audio thread may not allocate. Before and after
    // the frames lies room for the whole-vector reads of the measures; the lead puts the frames
    // let out on a cache line's start, so that fewer of those reads straddle two lines.
    static constexpr int kStagedLead = 4;
    static constexpr int kStagedTail = 2 * kMeasuredChunk;
    alignas(64) float m_staged[kStagedLead + 2 * (kHeldFrames + kMaximumRenderBlockFrames) + kStagedTail] = {};
    float* staged() noexcept { return m_staged + kStagedLead; }
    // The history before the frames let out, each chunk of kMeasuredChunk of them, then the frames
    // after them.
    Measure m_measures[kMeasuredChunks + 2] = {};
    // Per interval and channel, interleaved.
    float m_intervalPeaks[2 * (kMaximumRenderBlockFrames + 1)] = {};
};

} // namespace kestovane
