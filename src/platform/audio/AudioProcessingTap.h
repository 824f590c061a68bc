#pragma once

#include <cstdint>

namespace kestovane {

// The format a tap processes: interleaved 32-bit float, `channels` channels (always 2 here).
struct AudioFormat {
    int sampleRate = 0;
    int channels = 2;

    bool operator==(const AudioFormat&) const = default;
};

// Sees every block of a player item's audio before the player's volume is applied and may change
// the samples in place (a playback gain, a copy for capture). Installed with
// MediaPlayer::setProcessingTap(); it belongs to the current item.
//
// prepare() and process() run on the audio thread, under its rules: no locks that another thread
// may hold for long, no allocation, no logging, no file access, no Qt objects. The player calls
// them in order and never at the same time. A tap is destroyed on the main thread, only after the
// audio thread has let go of it, so removing one needs no care from its owner.
class AudioProcessingTap {
public:
    virtual ~AudioProcessingTap() = default;

    // Audio thread: before the first process() and again whenever the format changes.
    virtual void prepare(const AudioFormat& format) = 0;
    // Audio thread: `frames` frames of the item's audio, interleaved.
    virtual void process(float* interleaved, int frames) = 0;
    // Audio thread: the same, told the graph timeline frame of the block's first frame; the
    // player calls this one. Blocks whose frames follow on without a gap were heard back to back.
    virtual void processAt(float* interleaved, int frames, std::int64_t /*timelineFrame*/) { process(interleaved, frames); }
};

} // namespace kestovane
