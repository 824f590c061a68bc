#pragma once

#include "platform/audio/AudioProcessingTap.h"

#include <atomic>

namespace kestovane {

class MediaPlayer;

// The track gain of a segue preview: a tap on the player of track A or B that runs the gain, with
// its soft clip, over each decoded block before the player's volume (which carries the preview
// volume and the schedule's fades). The third player gets none.
//
// The gain never changes; the format is written by prepare() only. Both are read on the audio
// thread without a lock.
class SeguePreviewGainTapBox final : public AudioProcessingTap {
public:
    // Gains this close to 1 get no tap at all.
    static constexpr float unityTolerance = 0.0005f;

    explicit SeguePreviewGainTapBox(float gain) : m_gain(gain) {}

    // Main thread: gives the player's current item a tap with `gain`, unless the gain leaves the
    // level unchanged. True when a tap was installed.
    static bool install(float gain, MediaPlayer& player);

    float gain() const { return m_gain; }
    // Whether the player has prepared the tap with a format it can process.
    bool canProcessFloat32() const { return m_channels.load(std::memory_order_acquire) > 0; }

    // Audio thread (AudioProcessingTap).
    void prepare(const AudioFormat& format) override;
    void process(float* interleaved, int frames) override;

private:
    const float m_gain;
    // 0 until prepared with a usable format.
    std::atomic<int> m_channels{0};
};

} // namespace kestovane
