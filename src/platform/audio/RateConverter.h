#pragma once

#include <functional>
#include <vector>

namespace kestovane {

// Converts a stream of interleaved float stereo from one sample rate to another on the audio
// thread: windowed-sinc interpolation from a precomputed table, with the pass band cut below the
// lower of the two Nyquist frequencies so downsampling does not alias. All memory is allocated by
// the constructor; process() allocates nothing.
//
// Output frame n stands for input time n × inputRate / outputRate: the stream is neither delayed
// nor advanced.
class RateConverter {
public:
    // Input frames one pull delivers: (pull target, frame count).
    using Pull = std::function<void(float* interleaved, int frames)>;

    RateConverter(int inputRate, int outputRate, int maximumOutputFrames);

    int inputRate() const { return m_inputRate; }
    int outputRate() const { return m_outputRate; }
    // The most frames one pull can ask for.
    int maximumPullFrames() const;

    // Audio thread: writes `frames` (at most maximumOutputFrames) output frames, pulling the
    // input it needs, in order and without gaps.
    void process(float* out, int frames, const Pull& pull) noexcept;
    // Forgets the history (the next output starts a fresh stream).
    void reset();

private:
    float kernel(double distance) const noexcept;
    void discardConsumedInput() noexcept;

    int m_inputRate;
    int m_outputRate;
    double m_step;     // input frames per output frame
    int m_halfWidth;   // input frames on each side of an output instant
    int m_oversampling;
    std::vector<float> m_table;
    std::vector<float> m_history; // interleaved input frames
    int m_historyCapacity = 0;    // frames
    int m_historyFrames = 0;
    double m_time = 0;            // input position of the next output frame, relative to m_history
};

} // namespace kestovane
