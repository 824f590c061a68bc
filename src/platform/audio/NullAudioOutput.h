#pragma once

#include "platform/audio/AudioOutput.h"
#include "platform/audio/PacedRenderThread.h"

#include <QPointer>

#include <cstdint>
#include <memory>

namespace kestovane {

class AudioGraph;

// The null device as an output of its own: renders its graph in real time on a thread paced by
// the real clock and discards the audio. For machines without a sound server or device, and for
// tests that want real-time playback without one. (A device output falls back to the same
// renderer by itself when its device or server goes away.)
//
// Main thread API.
class NullAudioOutput final : public AudioOutput {
public:
    explicit NullAudioOutput(AudioGraph& graph, int blockFrames = PacedRenderThread::kDefaultBlockFrames);
    ~NullAudioOutput() override;

    // Starts rendering and the graph's main-thread event poll.
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    bool waitsForDecodedData() const override { return false; }

    AudioGraph* graph() const { return m_graph; }
    // Frames rendered so far (any thread).
    std::int64_t renderedFrames() const { return m_renderer ? m_renderer->renderedFrames() : 0; }

protected:
    void releaseGraph() override;

private:
    QPointer<AudioGraph> m_graph;
    std::unique_ptr<PacedRenderThread> m_renderer;
    bool m_running = false;
};

} // namespace kestovane
