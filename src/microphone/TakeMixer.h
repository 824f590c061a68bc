#pragma once

#include "microphone/MicrophoneCaptureSink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestovane {

class PcmBuffer;

// Puts the two microphones of a voice take on one time line and sums them, so that a take with
// two voices lasts as long as it was spoken. Each microphone's buffers follow on from its last
// one; a microphone that starts, or comes back after a pause, is placed by its capture time
// (never beyond the end of the take, so a take never gets silence it did not have). Frames are
// ready once every microphone still sending has passed them; a microphone that has sent nothing
// for kSilentAfterSeconds of capture time counts as silent and holds nothing back.
//
// Buffers come in the take's format (44,100 Hz stereo float). The voice-track writer's queue only.
class TakeMixer {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr double kSilentAfterSeconds = 0.25;

    void add(const PcmBuffer& buffer, CaptureMicrophone microphone, double timestamp);
    // Moves the ready frames (all of them with `everything`) to `interleaved`; returns how many.
    int take(std::vector<float>& interleaved, bool everything = false);

private:
    struct Lane {
        bool started = false;
        std::int64_t cursor = 0; // take frame after its last buffer
        double endTime = 0;      // capture time at the end of its last buffer
    };

    static void addInterleaving(const float* left, const float* right, std::size_t stride, int frames, float* interleaved) noexcept;
    std::int64_t takeEnd() const;
    std::int64_t readyEnd() const;

    std::array<Lane, 2> m_lanes;
    bool m_hasOrigin = false;
    double m_origin = 0;
    double m_latestTime = 0;
    std::int64_t m_taken = 0;   // frames handed out so far
    std::vector<float> m_mix;   // interleaved, from m_taken on
};

} // namespace kestovane
