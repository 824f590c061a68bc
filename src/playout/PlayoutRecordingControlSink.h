#pragma once

#include <QString>

namespace kestovane {

class PlayoutEngine;
struct PlayoutItem;

// Tells a recorder what playback does. The engine holds its sink weakly and calls it on the main
// thread only while one is set.
class PlayoutRecordingControlSink {
public:
    virtual ~PlayoutRecordingControlSink() = default;
    // An item started on a player ("A", "B" or "Overlay") at `startSeconds` of its file.
    virtual void didStartItem(PlayoutEngine& engine, const PlayoutItem& item, const QString& playerLabel,
        double startSeconds) = 0;
    // The on-air deck ("A" or "B") was moved to `seconds` of its file.
    virtual void didSeek(PlayoutEngine& engine, const QString& deckLetter, double seconds) = 0;
    // Playback stopped.
    virtual void didStopPlayback(PlayoutEngine& engine) = 0;
};

} // namespace kestovane
