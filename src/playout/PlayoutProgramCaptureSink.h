#pragma once

#include <QString>

namespace kestovane {

class ProgramAudioBuffer;

// A consumer of the program audio: the post-gain blocks of the engine's players, each with its
// player's deck label ("A", "B", "Overlay", or "Overlay 2" for the overlay player's second voice,
// which sounds beside the first while two overlays lie over one carrier). The streaming service is the consumer; it
// registers with ProgramOutput::addProgramCaptureSink() and is held weakly there.
class PlayoutProgramCaptureSink {
public:
    virtual ~PlayoutProgramCaptureSink() = default;

    // Called on the delivering tap's own serial queue ("Kestovane.ProgramAudioTap"), once per
    // block, in the order the player rendered its blocks; the three players deliver independently,
    // from different threads. The buffer carries the playback gain, the soft clip and the ramp to
    // the player's capture gain. It belongs to the tap's pool and is filled again once this
    // returns: copy what you keep, keep no reference, and do not block.
    virtual void receiveProgramBuffer(const ProgramAudioBuffer& buffer, const QString& deckLabel) = 0;
};

} // namespace kestovane
