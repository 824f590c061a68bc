#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace kestovane {

class AudioGraph;

// Where an AudioGraph's audio goes: the thing that calls AudioGraph::render() from its own audio
// thread (a device stream) or from the test's thread in step with the clock (OfflineAudioOutput).
// A graph has at most one output; an output registers itself with its graph when it is made and
// leaves it when it is destroyed.
//
// Main thread API.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // True for an output that renders faster than real time and waits for decoded data instead
    // of playing silence. Players then settle seeks and status changes by waiting for their
    // decode workers, so the results never depend on thread timing.
    virtual bool waitsForDecodedData() const = 0;
    // How many frames the graph has rendered that have not been heard yet: audio waiting in the
    // output's own buffer, the sound server's and the device's. 0 for an output that plays what
    // it renders at once.
    virtual std::int64_t latencyFrames() const { return 0; }
    // A change the operator made (a Stop, a Next, a start over what plays) has just been made in
    // the graph: an output that keeps rendered audio queued ahead of the device makes it heard at
    // once. Nothing to do for an output that plays what it renders at once.
    virtual void hearChangesNow() {}
    // Whether the output applies the graph's output level itself, on the audio it hands to the
    // device (AudioGraph::setOutputLevel): then a change of the level is heard at once, however
    // much audio is queued ahead of the device. Otherwise the graph applies it as it renders.
    virtual bool appliesOutputLevel() const { return false; }
    // Main thread, for an output that appliesOutputLevel(): the level from now on.
    virtual void setOutputLevel(float /*level*/) {}
    // Why what the graph renders reaches no device that takes it (no sound server, no device, the
    // output stopped); none while it plays on a device, and for outputs that stand for none.
    virtual std::optional<QString> deviceProblem() const { return std::nullopt; }

protected:
    friend class AudioGraph;
    // The graph is being destroyed: stop rendering and forget it.
    virtual void releaseGraph() = 0;
};

} // namespace kestovane
