#pragma once

#include "platform/audio/AudioNode.h"

#include <atomic>
#include <memory>

namespace kestovane {

class BlockTap;

// A peak limiter on the output of one other node: the mix of the streaming engine passes through
// it before it is tapped and heard. Ceiling −1 dBFS, instant attack (a frame over the ceiling is
// brought down to it on that frame), release back towards unity with a 50 ms time constant, and one
// gain for both channels, so the stereo image does not wander. A sample that is not a finite
// number is replaced by silence before it can reach the gain.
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
    static constexpr double kReleaseSeconds = 0.05;

    PeakLimiterNode(AudioGraph& graph, std::uint32_t id, AudioNode* input);
    ~PeakLimiterNode() override;

    static float ceiling();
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
    static bool isQuietAndFinite(const float* interleaved, int frames, float limitLevel) noexcept;

    AudioNode* const m_input;
    std::shared_ptr<BlockTap> m_tap; // main thread's owning pointer
    std::atomic<BlockTap*> m_liveTap{nullptr};
    // Audio thread only.
    float m_gain = 1.0f;
    int m_coefficientRate = 0;
    float m_releaseCoefficient = 0.0f;
    std::atomic<float> m_reportedGain{1.0f};
};

} // namespace kestovane
