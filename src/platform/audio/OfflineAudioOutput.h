#pragma once

#include "platform/audio/AudioGraph.h"
#include "platform/audio/AudioOutput.h"
#include "platform/foundation/ManualClock.h"

#include <QPointer>

#include <cstdint>
#include <vector>

namespace kestovane {

// Renders a graph in step with a ManualClock, for tests: advancing the clock renders exactly the
// frames of the time that passed, in blocks, with the clock's callbacks in between. Graph frame
// f (counted from the start) falls on clock time start + f / rate.
//
// It plays the audio thread on the thread that advances the clock. Before each block it waits
// until the players have their decoded data, so what it renders never depends on how fast the
// decode workers run (a stalled worker, see MediaPlayer::setDecodingStalled(), is not waited
// for: that is how a test makes data late). Events raised in a block (a boundary crossed, an
// item's end) are delivered at their own frame's time on the clock, in order with the clock's
// other callbacks: the output stops after such a block so that they run before anything later.
//
// Main thread only; the output must not outlive the clock.
class OfflineAudioOutput final : public AudioOutput, private TimeDrivenSource {
public:
    static constexpr int kDefaultBlockFrames = 512;

    OfflineAudioOutput(AudioGraph& graph, ManualClock& clock, int blockFrames = kDefaultBlockFrames);
    ~OfflineAudioOutput() override;

    // Starts rendering from the clock's present time; stop() pauses it (the timeline stands).
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    bool waitsForDecodedData() const override { return true; }

    AudioGraph* graph() const { return m_graph; }
    int blockFrames() const { return m_blockFrames; }

    // Keeps every rendered frame (off until asked for): what a listener would have heard.
    void setRecording(bool recording) { m_recording = recording; }
    const std::vector<float>& recorded() const { return m_recorded; }
    std::int64_t recordedFrames() const { return std::int64_t(m_recorded.size() / 2); }
    void clearRecording() { m_recorded.clear(); }

    std::int64_t renderedFrames() const { return m_renderedFrames; }
    // Clock time at which graph frame `frame` sounds.
    double timeOfFrame(std::int64_t frame) const;

protected:
    void releaseGraph() override;

private:
    double runUntil(double limit) override;
    std::int64_t frameAtTime(double time) const;
    bool deliverEvents();

    QPointer<AudioGraph> m_graph;
    ManualClock& m_clock;
    const int m_blockFrames;
    bool m_running = false;
    bool m_recording = false;
    // Clock time and graph frame at which rendering started.
    double m_startTime = 0;
    std::int64_t m_startFrame = 0;
    std::int64_t m_renderedFrames = 0;
    std::vector<float> m_block;
    std::vector<float> m_recorded;
};

} // namespace kestovane
