#pragma once

#include "platform/audio/AudioNode.h"
#include "platform/audio/DeferredDeleter.h"
#include "platform/audio/SmoothedGain.h"
#include "platform/audio/PlayedTimeline.h"
#include "platform/audio/SourceNode.h"
#include "platform/foundation/Clock.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestovane {

class AudioOutput;
class MixerNode;
class PeakLimiterNode;
class PlayerNode;

// A pull graph that renders interleaved 32-bit float stereo at one sample rate. Player nodes
// (decoded files), source nodes (callbacks) and mixers (per-input volume) form a tree whose root
// is the main mixer; an output pulls blocks from the root with render().
//
// Threads. Everything but render() is main-thread API: building the tree, volumes, events. The
// output calls render() on its audio thread; the render path takes no lock, allocates nothing,
// logs nothing, reads no file and touches no Qt object (the graph is a QObject only so that
// players can hold a guarded pointer to it). Changes reach the audio thread as atomically
// swapped immutable snapshots; what the audio thread may still be reading is freed later, on the
// main thread (DeferredDeleter).
//
// Time. The timeline counts the frames rendered since the graph was made: currentFrame() is the
// frame the next render() begins with. A player started at a timeline frame begins on exactly
// that frame, so several players given one anchor start together to the sample.
//
// Events that nodes raise on the audio thread (boundaries crossed, ends reached) wait in a
// lock-free queue. A real-time output's main-thread poll hands them out with
// deliverPendingEvents(); the offline output takes them itself and delivers each at its own time
// on the clock.
//
// 48 kHz is the default rate: the sound server's usual rate, so device output needs no
// conversion in the common case. Files are decoded at the graph's rate by their players.
class AudioGraph : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultSampleRate = 48000;
    static constexpr int kMaximumBlockFrames = kMaximumRenderBlockFrames;
    static constexpr std::size_t kEventCapacity = 4096;
    static constexpr double kEventPollSeconds = 0.01;
    // The poll while the graph rests: no player plays or waits to start and no source feeds it,
    // so nothing can raise an event and only retired objects are collected.
    static constexpr double kRestingEventPollSeconds = 0.25;

    explicit AudioGraph(int sampleRate = kDefaultSampleRate, QObject* parent = nullptr);
    // Stops the output first; every node goes with the graph.
    ~AudioGraph() override;

    int sampleRate() const { return m_sampleRate; }
    MixerNode& mainMixer() { return *m_mainMixer; }

    // --- Building the tree (main thread) ---
    // New nodes are not connected: connectNode() puts them into a mixer.
    PlayerNode* addPlayerNode();
    SourceNode* addSourceNode(SourceNode::Callback callback, int sampleRate);
    MixerNode* addMixerNode();
    // A limiter that renders `input` itself (which must not be connected to a mixer); connect the
    // limiter where the limited signal should go.
    PeakLimiterNode* addPeakLimiterNode(AudioNode* input);
    // Connects `node` to `mixer` (the main mixer when null) at `volume`, leaving any mixer it fed
    // before. False (and nothing changed) for a connection that would close a loop.
    bool connectNode(AudioNode* node, MixerNode* mixer = nullptr, float volume = 1.0f);
    void disconnectNode(AudioNode* node);
    // Disconnects the node (and whatever fed it, when it is a mixer) and deletes it once the
    // audio thread can no longer reach it. The main mixer stays.
    void removeNode(AudioNode* node);
    MixerNode* mixerOf(const AudioNode* node) const;

    // --- Timeline (any thread) ---
    std::int64_t currentFrame() const { return m_timeline.load(std::memory_order_acquire); }
    std::int64_t framesFor(double seconds) const;
    double secondsFor(std::int64_t frames) const { return double(frames) / m_sampleRate; }

    // --- Output ---
    AudioOutput* output() const { return m_output; }
    // Called by an output when it is made (itself) and destroyed (null).
    void setOutput(AudioOutput* output);
    bool waitsForDecodedData() const;
    // Frames rendered but not heard yet (the output's latency); the frame heard now is
    // currentFrame() less this.
    std::int64_t outputLatencyFrames() const;
    // Main thread: an operator's change has just been made in the graph; the output makes it heard
    // at once (AudioOutput::hearChangesNow).
    void hearChangesNow();
    // Main thread: a gain on everything the graph renders (a program's main volume). An output
    // that keeps audio queued ahead of the device applies it to what it hands over, so a change is
    // heard at once (AudioOutput::appliesOutputLevel); otherwise the graph applies it as it
    // renders, ramped across a block.
    void setOutputLevel(float level);
    // Which rendered frames the device has played for good and which it skipped, kept up to date by
    // the output (ungated, every rendered frame committed at once, for outputs that never rewrite).
    // Shared, so that taps may hold it beyond the graph. Any thread.
    const std::shared_ptr<PlayedTimeline>& playedTimeline() const { return m_playedTimeline; }

    // --- Rendering ---
    // Audio thread only: renders `frames` frames of the mix into `interleaved` and moves the
    // timeline on. No locks, no allocation, no logging, no file access, no Qt.
    void render(float* interleaved, int frames) noexcept;
    // Audio thread only: as render(), for frames of a rest that ended while they were due but not
    // yet rendered: the source nodes render silence (their audio came after the rest), everything
    // downstream of them (mixers, limiters, taps) runs as usual and the timeline moves on.
    void renderRest(float* interleaved, int frames) noexcept;
    // Offline rendering only, before render() on the same thread: waits until the players that
    // will sound in the next `frames` frames have their decoded data.
    void waitForDecodedData(int frames);

    // --- Events (main thread) ---
    bool takeEvent(GraphEvent& event);
    // Hands one event to the node that raised it; nothing when that node is gone.
    void dispatchEvent(const GraphEvent& event);
    // Takes and dispatches every queued event, and frees what the audio thread has let go of.
    void deliverPendingEvents();
    // For real-time outputs: runs deliverPendingEvents() every `seconds` on the shared clock until
    // stopped (or the graph goes). Starting again changes the interval.
    void startEventPolling(double seconds = kEventPollSeconds);
    void stopEventPolling();
    bool isPollingEvents() const { return m_pollTimer != kNoTimer; }
    // The interval the poll runs at now: kRestingEventPollSeconds once a poll found the graph at
    // rest, the started interval again as soon as a player is told to play or a source is added.
    double eventPollInterval() const { return m_pollingAtRest ? kRestingEventPollSeconds : m_pollInterval; }

    // --- Rest (main thread, but isAtRest() any thread) ---
    // True from a poll that found no player playing or scheduled and no source node other than
    // resting ones (SourceNode::setRestsWhen), until a player is told to play, a source is added
    // or a poll finds a resting source with audio. What renders the graph may then render less
    // often: it renders silence.
    bool isAtRest() const { return m_atRest.load(std::memory_order_acquire); }
    // Called by a player node given a plan that plays, before the plan reaches the audio thread,
    // and by an owner whose graph is heard live from now on: whatever the rest changed in how the
    // graph is rendered is undone before the next frame is rendered.
    void noteActive() { leaveRest(); }
    // Called on the main thread with true when a poll finds the graph at rest and with false when
    // it leaves its rest (a renderer that sleeps longer at rest wakes, an output that paused its
    // device resumes it). A watcher may add or remove watchers from its call.
    using RestWatcher = std::function<void(bool atRest)>;
    using RestWatchId = std::uint64_t;
    RestWatchId watchRest(RestWatcher watcher);
    void unwatchRest(RestWatchId id);
    // Any thread. Whether whoever renders the graph less often at rest must still render the
    // silence of a rest that ended while it slept (renderRest), so that the timeline keeps pace
    // with the clock: set while a consumer counts on the graph's time (a recording of its output).
    // Off, the timeline goes on from the rest's end and the silence due meanwhile is left out.
    void setKeepsTimeLineAtRest(bool keeps) { m_keepsTimeLineAtRest.store(keeps, std::memory_order_relaxed); }
    bool keepsTimeLineAtRest() const { return m_keepsTimeLineAtRest.load(std::memory_order_relaxed); }

    // --- Hand-over (main thread) ---
    // Keeps `object` alive until no render that may have seen it is running.
    void retire(std::shared_ptr<const void> object) { m_deleter.retire(std::move(object)); }
    void collectRetired() { m_deleter.collect(); }

    // Underruns of all player nodes together, those already removed included: blocks that played
    // silence because a player's decoded data was late.
    std::int64_t underrunCount() const;

    // Audio thread: an output skipped `frames` frames of real time that it could not render in
    // time (it fell further behind than its buffers bridge). The next deliverPendingEvents() logs
    // them; nothing on the audio thread.
    void countSkippedFrames(std::int64_t frames) noexcept { m_skippedFrames.fetch_add(frames, std::memory_order_relaxed); }
    // Any thread: frames skipped so far.
    std::int64_t skippedFrames() const { return m_skippedFrames.load(std::memory_order_relaxed); }

private:
    void renderBlocks(float* interleaved, int frames, bool restSilence) noexcept;
    // Main thread: one diagnostic line for the frames skipped since the last one.
    void logSkippedFrames();
    void pollEvents();
    bool findsRest() const;
    void leaveRest();
    void tellRestWatchers(bool atRest);
    void schedulePoll(double seconds);

    template <typename Node, typename... Args>
    Node* addNode(Args&&... args);
    bool feeds(const AudioNode* node, const MixerNode* mixer) const;

    const int m_sampleRate;
    std::uint32_t m_nextNodeId = 1;
    std::unordered_map<std::uint32_t, std::shared_ptr<AudioNode>> m_nodes;
    std::unordered_map<const AudioNode*, MixerNode*> m_connections;
    MixerNode* m_mainMixer = nullptr;
    AudioOutput* m_output = nullptr;
    float m_outputLevel = 1.0f;
    // The output level as the graph applies it: 1 while the output applies it itself.
    SmoothedGain m_renderedLevel{1.0f};
    std::int64_t m_removedPlayerUnderruns = 0;
    TimerId m_pollTimer = kNoTimer;
    double m_pollInterval = kEventPollSeconds;
    bool m_pollingAtRest = false;
    std::atomic<bool> m_atRest{false};
    std::atomic<bool> m_keepsTimeLineAtRest{false};
    std::vector<std::pair<RestWatchId, RestWatcher>> m_restWatchers;
    RestWatchId m_nextRestWatch = 1;

    std::atomic<std::int64_t> m_timeline{0};
    const std::shared_ptr<PlayedTimeline> m_playedTimeline;
    std::atomic<std::int64_t> m_skippedFrames{0};
    std::int64_t m_loggedSkippedFrames = 0;
    GraphEventQueue m_events;
    DeferredDeleter m_deleter;
};

} // namespace kestovane
