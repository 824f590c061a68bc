#pragma once

#include "platform/audio/AudioProcessingTap.h"
#include "platform/audio/FrameRing.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace kestovane {

// A frame at which playback raises a boundaryCrossed event carrying `tag`.
struct PlaybackBoundary {
    std::int64_t frame = 0; // file frame
    std::uint64_t tag = 0;
};

// Everything the audio thread needs to know to play a player node, as one immutable value. The
// main thread builds a new plan for every change and swaps it in (PlayerNode::setPlan()); the
// audio thread reads it without locks. What moves on its own (the position, the data) lives in
// the ring.
struct PlayerPlan {
    static constexpr std::int64_t kNoFrame = -1;
    static constexpr std::int64_t kOpenEnd = std::numeric_limits<std::int64_t>::max();

    // The owner's item counter, carried in events so stale ones can be told apart.
    std::uint64_t item = 0;
    // Decoded data from the current position on. A new ring means a new position (a seek, a new
    // item); null plays nothing.
    std::shared_ptr<FrameRing> ring;
    bool playing = false;
    // Every play request gets a new number; a node honours startAtFrame once per number.
    std::uint64_t startRequest = 0;
    // Graph timeline frame at which the play request starts to sound; kNoFrame: at once.
    std::int64_t startAtFrame = kNoFrame;
    // File frame at which playback ends (exclusive), when it ends before the file does.
    std::int64_t endFrame = kOpenEnd;
    // Sorted by frame.
    std::vector<PlaybackBoundary> boundaries;
    std::shared_ptr<AudioProcessingTap> tap;
    // A new number for every tap installed, so a tap is prepared even at a recycled address.
    std::uint64_t tapSerial = 0;
    // Nonzero: the node fades what it plays to silence over fadeOutFrames, then stays silent and
    // raises fadedOut with this number as the tag. Each fade has its own number.
    std::uint64_t fadeOutRequest = 0;
    std::int64_t fadeOutFrames = 0;
};

} // namespace kestovane
