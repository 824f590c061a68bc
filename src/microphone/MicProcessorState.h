#pragma once

#include <mutex>
#include <vector>

namespace kestovane {

struct SettingsSnapshot;

// One microphone's voice chain: input boost, three-band tone, compressor with soft knee and
// dry/wet mix, a small stereo reverb, output gain, peak limiter and a clip just below full scale.
// It works in place on the two channels of a capture buffer, sample by sample, and keeps every
// filter, detector, gain and delay line between buffers, so each microphone needs its own state:
// sharing one between two voices would make the filters and the detector jump at every buffer.
//
// The time constants and filter coefficients assume 44,100 frames a second; capture is always
// converted to that rate before it gets here.
//
// Threads: process() runs on the capture worker and holds the lock for the whole buffer, so a
// settings update lands between buffers, never inside one. updateSettings() and the readers run
// on the main thread; updateSettings() makes new delay lines outside the lock, and process()
// allocates nothing.
class MicProcessorState final {
public:
    // The chain's settings in linear form (gains as factors, mixes as shares of 1).
    struct ProcessorSettings {
        float inputBoostGain = 1.0f;
        bool compressionEnabled = true;
        float thresholdDB = -18.0f;
        float ratio = 3.2f;
        float attack = 0.01f;   // seconds
        float release = 0.12f;  // seconds
        float kneeDB = 6.0f;
        float makeupGain = 1.5f;
        float compressionMix = 1.0f;
        float outputGain = 1.0f;
        bool limiterEnabled = true;
        float limiterCeiling = 0.891f;
        float limiterRelease = 0.08f; // seconds
        float lowGain = 1.0f;
        float midGain = 1.0f;
        float highGain = 1.0f;
        float reverbMix = 0.0f;
        float reverbFeedback = 0.18f;

        bool operator==(const ProcessorSettings&) const = default;
    };

    // Smoothed gain reductions in dB, 0 or more, for the meters.
    struct GainReductions {
        float compressorDB = 0;
        float limiterDB = 0;
    };

    static constexpr float kSampleRate = 44100.0f;
    static constexpr int kInitialReverbLength = 8192;
    static constexpr int kShortestReverbLength = 2048;
    static constexpr int kLongestReverbLength = 32768;

    MicProcessorState();
    MicProcessorState(const MicProcessorState&) = delete;
    MicProcessorState& operator=(const MicProcessorState&) = delete;

    // The linear settings for a snapshot of the microphone settings.
    static ProcessorSettings settingsFor(const SettingsSnapshot& snapshot);
    // The highest |sample| the chain lets out with these settings: its limiter's ceiling while the
    // limiter is on, else the clip just below full scale.
    static float outputCeiling(const SettingsSnapshot& snapshot);
    // Frames of each reverb delay line for a reverb time in seconds.
    static int reverbLengthFor(double reverbTime);

    // Main thread. Filters, detector, gains and smoothed reductions carry on; the reverb tail
    // carries on unless the delay length changes, which starts both lines silent.
    void updateSettings(const SettingsSnapshot& snapshot);

    // Capture worker. Changes channels 0 and 1 in place; a buffer without sample pointers or with
    // fewer than two channels is left as it is.
    void process(float* const* channels, int channelCount, int frameCount);

    // Any thread; each takes the lock briefly.
    GainReductions smoothedGainReductions() const;
    ProcessorSettings settings() const;
    int reverbLength() const;

private:
    struct BufferSetup;
    struct Frame {
        float left;
        float right;
    };

    BufferSetup setUpBuffer() const;
    Frame applyTone(Frame x);
    Frame applyCompressor(Frame y, const BufferSetup& setup);
    Frame applyReverb(Frame s, const BufferSetup& setup);
    Frame applyLimiter(Frame s, const BufferSetup& setup);

    mutable std::mutex m_lock;
    ProcessorSettings m_settings;
    float m_lowStateL = 0;
    float m_lowStateR = 0;
    float m_highSplitStateL = 0;
    float m_highSplitStateR = 0;
    float m_detectorEnvelope = 0;
    float m_compressorGain = 1.0f;
    float m_limiterGain = 1.0f;
    float m_smoothedCompressorReductionDB = 0;
    float m_smoothedLimiterReductionDB = 0;
    int m_reverbIndex = 0;
    std::vector<float> m_reverbBufferL;
    std::vector<float> m_reverbBufferR;
    float m_reverbDampL = 0;
    float m_reverbDampR = 0;
};

} // namespace kestovane
