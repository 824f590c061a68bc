#pragma once

namespace kestovane {

struct PlayoutItem;

// Receives the now-playing metadata of what goes to air (the streaming service implements it).
// The engine holds its sink weakly and calls it on the main thread.
class PlayoutMetadataSink {
public:
    virtual ~PlayoutMetadataSink() = default;
    // A song that publishes its metadata (and is no voice track) has started.
    virtual void sendNowPlayingMetadata(const PlayoutItem& item) = 0;
    // Nothing is on air any more.
    virtual void clearNowPlayingMetadata() = 0;
};

} // namespace kestovane
