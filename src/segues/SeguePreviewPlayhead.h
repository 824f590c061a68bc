#pragma once

namespace kestovane {

// What the segue editor reads of its preview while drawing the playhead: whether an audition is
// playing and the timeline second it has reached. The preview engine implements it. Main thread
// only.
class SeguePreviewPlayhead {
public:
    virtual ~SeguePreviewPlayhead() = default;

    virtual bool isPlaying() const = 0;
    virtual double timelinePositionSeconds() const = 0;
};

} // namespace kestovane
