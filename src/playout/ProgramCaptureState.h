#pragma once

#include <QStringView>

#include <memory>
#include <vector>

namespace kestovane {

class PlayoutProgramCaptureSink;

// What the engine shares with its program audio taps: the capture gains of its three players
// (deck A, deck B, the overlay) and the table of consumers (PlayoutProgramCaptureSink), held
// weakly. Created with the engine and never replaced; copies of this object are handles on the
// same state, so a tap keeps the state alive for as long as it may still deliver.
//
// Threads. The gains and the consumer count are atomics: the real-time audio thread reads the
// count (hasConsumers) and the delivery queues read the gains without waiting. Only the engine
// writes the gains, on the main thread; a reader may see one player's new gain before another's,
// which is harmless since each delivery reads its own player's gain only. The table itself is
// guarded by a mutex that the audio thread never takes: registration (main thread) and the
// delivery queues' snapshots take it briefly.
class ProgramCaptureState {
public:
    struct Gains {
        float deckA = 1.0f;
        float deckB = 1.0f;
        float overlay = 1.0f;
    };
    using SinkList = std::vector<std::shared_ptr<PlayoutProgramCaptureSink>>;

    ProgramCaptureState();

    Gains gains() const;
    void setGains(Gains gains);
    // The gain for a deck label: "B" is deck B; "Overlay", "Overlay 2" (the overlay player's
    // second voice) and "O" the overlay; any other label deck A. Any thread, the audio thread included.
    float gain(QStringView deckLabel) const;

    // Adds a consumer (once, however often it is added) at the end of the table; the table does
    // not keep it alive. Not on the audio thread.
    void addSink(const std::shared_ptr<PlayoutProgramCaptureSink>& sink);
    void removeSink(const std::shared_ptr<PlayoutProgramCaptureSink>& sink);
    // The live consumers in the order they were added; consumers that went away are dropped from
    // the table on the way. Not on the audio thread.
    SinkList sinks() const;
    // The same into `out`, reusing its storage (the delivery queues call this for every block).
    void snapshotSinks(SinkList& out) const;
    // The number of live consumers.
    int consumerCount() const;
    // Audio thread: whether anybody may listen. A consumer that went away without removing itself
    // counts until the next snapshot notices it.
    bool hasConsumers() const noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace kestovane
