#pragma once

#include "microphone/MicrophoneCaptureSink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kestovane {

class PcmBuffer;

// Puts the two microphones of a voice take on one time line and sums them, so that a take with
// two voices lasts as long as it was spoken. Each microphone's buffers follow on from its last
// one; a microphone that starts, or comes back after a pause, is placed by its capture time
// (never beyond the end of the take, so a take never gets silence it did not have). Frames are
// ready once every microphone still sending has passed them; a microphone that has sent nothing
// for kSilentAfterSeconds of capture time counts as silent and holds nothing back.
//
// Frames that only one microphone has reached are copied into the mix, not summed onto silence,
// and taken frames wait in the mix itself until released, so the writer may gather many buffers
// into one write without another copy.
//
// Buffers come in the take's format (44,100 Hz stereo float). The voice-track writer's queue only.
class TakeMixer {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr double kSilentAfterSeconds = 0.25;

    void add(const PcmBuffer& buffer, CaptureMicrophone microphone, double timestamp);
    // Takes the ready frames (all of them with `everything`): no later buffer changes them any
    // more. Returns how many were taken now.
    int take(bool everything = false);
    // The frames taken and not released yet, interleaved, in order.
    std::span<const float> taken() const;
    // Holds every taken frame within ±`ceiling` (two voices summed, or a resampled onset, can
    // reach past what each microphone's chain let out).
    void holdTakenWithin(float ceiling);
    // Forgets the taken frames (they were written).
    void release();

private:
    struct Lane {
        bool started = false;
        std::int64_t cursor = 0; // take frame after its last buffer
        double endTime = 0;      // capture time at the end of its last buffer
    };

    static void addInterleaving(const float* left, const float* right, std::size_t stride, int frames, float* interleaved) noexcept;
    static void copyInterleaving(const float* left, const float* right, std::size_t stride, int frames, float* interleaved) noexcept;
    std::int64_t takeEnd() const;
    std::int64_t readyEnd() const;
    // Room in the mix for the take's frames up to `end`; keeps those up to `used`.
    void reserveUpTo(std::int64_t end, std::int64_t used);

    std::array<Lane, 2> m_lanes;
    bool m_hasOrigin = false;
    double m_origin = 0;
    double m_latestTime = 0;
    std::int64_t m_released = 0; // take frame of the mix's first frame
    std::int64_t m_taken = 0;    // frames taken so far
    std::unique_ptr<float[]> m_mix; // interleaved, from m_released to the end of the take
    std::int64_t m_capacity = 0;    // frames the mix can hold
};

} // namespace kestovane
