/*
 * Owns a tree of audio nodes and renders stereo blocks from its root while the main thread edits
 * the tree. One map holds the nodes by id and another links each connected node to its single
 * mixer, so a walk upwards from a node follows one path. Rendering advances a frame counter and
 * queues events; the main-thread poll takes those events, passes them to their nodes by id and
 * frees retired objects. The same poll slows down when it finds nothing that could sound, and
 * leaveRest() restores the started interval.
 */
#include "platform/audio/AudioGraph.h"

#include "platform/audio/AudioOutput.h"
#include "platform/audio/MixerNode.h"
#include "platform/audio/PeakLimiterNode.h"
#include "platform/audio/PlayerNode.h"
#include "platform/foundation/DiagnosticLine.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

AudioGraph::AudioGraph(int sampleRate, QObject* parent)
    : QObject(parent)
    , m_sampleRate(sampleRate > 0 ? sampleRate : kDefaultSampleRate)
    , m_playedTimeline(std::make_shared<PlayedTimeline>(m_sampleRate))
    , m_events(kEventCapacity)
{
    // Made in the body, once the node map and the id counter that addNode() uses exist.
    m_mainMixer = addNode<MixerNode>();
}

AudioGraph::~AudioGraph()
{
    // The order matters: no poll may fire into a graph being taken apart, and the output must let
    // go before the nodes it renders are destroyed.
    stopEventPolling();
    if (m_output) {
        // The member is already null while releaseGraph() runs, so whatever asks the graph for its
        // output meanwhile finds none.
        AudioOutput* output = std::exchange(m_output, nullptr);
        output->releaseGraph();
    }
    // Nothing renders any more: nodes can go at once.
    m_connections.clear();
    m_nodes.clear();
}

template <typename Node, typename... Args>
Node* AudioGraph::addNode(Args&&... args)
{
    // Ids count upwards and a removed node's id does not pass to the next one, so an event still
    // queued for a removed node is dropped and does not reach a newer node.
    const std::uint32_t id = m_nextNodeId++;
    auto node = std::make_shared<Node>(*this, id, std::forward<Args>(args)...);
    Node* raw = node.get();
    m_nodes.emplace(id, std::move(node));
    return raw;
}

PlayerNode* AudioGraph::addPlayerNode()
{
    return addNode<PlayerNode>();
}

SourceNode* AudioGraph::addSourceNode(SourceNode::Callback callback, int sampleRate)
{
    SourceNode* node = addNode<SourceNode>(std::move(callback), sampleRate);
    // The poll may be at its slow interval, and the new source may have audio at once.
    leaveRest();
    return node;
}

MixerNode* AudioGraph::addMixerNode()
{
    return addNode<MixerNode>();
}

PeakLimiterNode* AudioGraph::addPeakLimiterNode(AudioNode* input)
{
    return addNode<PeakLimiterNode>(input);
}

// True when `node` is `mixer` or feeds it, directly or through other mixers.
bool AudioGraph::feeds(const AudioNode* node, const MixerNode* mixer) const
{
    // If mixer A feeds mixer B, connecting B into A walks from A to B, meets the node itself and
    // is refused. Starting at the mixer also catches a mixer connected to itself.
    for (const AudioNode* step = mixer; step;) {
        if (step == node) {
            return true;
        }
        const auto it = m_connections.find(step);
        step = it == m_connections.end() ? nullptr : it->second;
    }
    return false;
}

bool AudioGraph::connectNode(AudioNode* node, MixerNode* mixer, float volume)
{
    if (!node || node == m_mainMixer || !m_nodes.count(node->id())) {
        return false;
    }
    mixer = mixer ? mixer : m_mainMixer;
    if (feeds(node, mixer)) {
        return false;
    }
    // Only a move to another mixer takes the old link out first, because the map holds one mixer
    // for each node. A node already in this mixer keeps its link and goes to addInput() again with
    // the new volume.
    if (MixerNode* current = mixerOf(node); current && current != mixer) {
        disconnectNode(node);
    }
    mixer->addInput(node, volume);
    m_connections[node] = mixer;
    return true;
}

void AudioGraph::disconnectNode(AudioNode* node)
{
    const auto it = m_connections.find(node);
    if (it == m_connections.end()) {
        return;
    }
    it->second->removeInput(node);
    m_connections.erase(it);
}

void AudioGraph::removeNode(AudioNode* node)
{
    if (!node || node == m_mainMixer) {
        return;
    }
    const auto it = m_nodes.find(node->id());
    // Each graph numbers its nodes from 1, so the pointer is compared too: a node of another graph
    // can have the same id.
    if (it == m_nodes.end() || it->second.get() != node) {
        return;
    }
    disconnectNode(node);
    // The inputs stay in the graph unconnected and can be connected elsewhere. Without this step
    // their links would go on pointing at the removed mixer.
    if (auto* mixer = dynamic_cast<MixerNode*>(node)) {
        for (AudioNode* input : mixer->inputs()) {
            disconnectNode(input);
        }
    }
    // underrunCount() asks only the nodes still in the map, so this player's count is carried over
    // before it leaves.
    if (const auto* player = dynamic_cast<const PlayerNode*>(node)) {
        m_removedPlayerUnderruns += player->underrunCount();
    }
    // Ownership goes to the deferred deleter, because a render under way may still be using the
    // node; erasing the entry while it held the pointer could destroy the node at once.
    std::shared_ptr<AudioNode> owned = std::move(it->second);
    m_nodes.erase(it);
    retire(std::move(owned));
}

MixerNode* AudioGraph::mixerOf(const AudioNode* node) const
{
    const auto it = m_connections.find(node);
    return it == m_connections.end() ? nullptr : it->second;
}

std::int64_t AudioGraph::framesFor(double seconds) const
{
    // Rounds to the nearest frame: 0.5 s at 48000 Hz gives 24000. NaN and infinity have no
    // meaningful frame number and give 0.
    return std::isfinite(seconds) ? std::llround(seconds * m_sampleRate) : 0;
}

void AudioGraph::setOutput(AudioOutput* output)
{
    m_output = output;
    // The stored level is set again because a change of output can change which side applies it.
    setOutputLevel(m_outputLevel);
}

void AudioGraph::setOutputLevel(float level)
{
    m_outputLevel = level;
    const bool outputApplies = m_output && m_output->appliesOutputLevel();
    // Exactly one side applies the level. If both did, a level of 0.5 would be heard as 0.25.
    m_renderedLevel.setTarget(outputApplies ? 1.0f : level);
    if (outputApplies) {
        m_output->setOutputLevel(level);
    }
}

bool AudioGraph::waitsForDecodedData() const
{
    return m_output && m_output->waitsForDecodedData();
}

std::int64_t AudioGraph::outputLatencyFrames() const
{
    return m_output ? std::max<std::int64_t>(m_output->latencyFrames(), 0) : 0;
}

void AudioGraph::hearChangesNow()
{
    if (m_output) {
        m_output->hearChangesNow();
    }
}

void AudioGraph::render(float* interleaved, int frames) noexcept
{
    renderBlocks(interleaved, frames, false);
}

void AudioGraph::renderRest(float* interleaved, int frames) noexcept
{
    renderBlocks(interleaved, frames, true);
}

void AudioGraph::renderBlocks(float* interleaved, int frames, bool restSilence) noexcept
{
    // The enter and leave calls enclose the whole loop, so objects retired during any of its
    // blocks are kept until the render is over.
    m_deleter.enterRender();
    while (frames > 0) {
        const int block = std::min(frames, kMaximumBlockFrames);
        // Relaxed order is enough here, since the counter is written only by the rendering thread
        // itself.
        const RenderContext context{m_timeline.load(std::memory_order_relaxed), m_sampleRate, &m_events, restSilence};
        m_mainMixer->render(interleaved, block, context);
        if (!m_renderedLevel.isSteadyAt(1.0f)) {
            m_renderedLevel.apply(interleaved, block);
        }
        // Stored once the block is finished. The release pairs with the acquire in currentFrame(),
        // so a thread that sees the new frame also sees what was written before it.
        m_timeline.store(context.timelineFrame + block, std::memory_order_release);
        interleaved += 2 * block;
        frames -= block;
    }
    m_deleter.leaveRender();
}

void AudioGraph::waitForDecodedData(int frames)
{
    if (frames > 0) {
        // Runs on the rendering thread before render(), so currentFrame() is the very frame the
        // next render begins with.
        m_mainMixer->waitForData(RenderContext{currentFrame(), m_sampleRate, &m_events}, frames);
    }
}

bool AudioGraph::takeEvent(GraphEvent& event)
{
    return m_events.pop(event);
}

void AudioGraph::dispatchEvent(const GraphEvent& event)
{
    const auto it = m_nodes.find(event.nodeId);
    if (it != m_nodes.end()) {
        // Held: the handler may remove the node.
        std::shared_ptr<AudioNode> node = it->second;
        node->handleEvent(event);
    }
}

void AudioGraph::deliverPendingEvents()
{
    collectRetired();
    logSkippedFrames();
    GraphEvent event;
    while (takeEvent(event)) {
        dispatchEvent(event);
    }
}

void AudioGraph::logSkippedFrames()
{
    // Read once, because the audio thread may add to the counter meanwhile; later frames wait for
    // the next line. With 4800 frames logged before and 7200 now at 48000 Hz, it reports 0.05 s
    // skipped and 0.15 s in all.
    const std::int64_t skipped = skippedFrames();
    if (skipped == m_loggedSkippedFrames) {
        return;
    }
    printDiagnosticLine(QStringLiteral("Audio output fell behind real time: %1 s skipped (%2 s in all)")
            .arg(secondsFor(skipped - m_loggedSkippedFrames), 0, 'f', 2)
            .arg(secondsFor(skipped), 0, 'f', 2));
    m_loggedSkippedFrames = skipped;
}

void AudioGraph::startEventPolling(double seconds)
{
    m_pollInterval = seconds;
    m_pollingAtRest = false;
    schedulePoll(seconds);
}

void AudioGraph::schedulePoll(double seconds)
{
    // The old timer goes first, so at most one poll is scheduled. This also runs from inside the
    // poll's own callback, when the interval changes there.
    Clock::shared().cancel(std::exchange(m_pollTimer, kNoTimer));
    m_pollTimer = Clock::shared().every(seconds, [this] { pollEvents(); }, this);
}

// Events come only from players that play; a graph without any, and without a source that has
// audio, polls slowly until one starts.
void AudioGraph::pollEvents()
{
    // Events go first, because a handler may start or stop a player and the rest test must judge
    // the state after that.
    deliverPendingEvents();
    if (!m_pollingAtRest && findsRest()) {
        // The flag and the slow interval are set before the watchers are told, so a watcher that
        // starts a player has a complete rest for leaveRest() to undo.
        m_atRest.store(true, std::memory_order_release);
        m_pollingAtRest = true;
        schedulePoll(kRestingEventPollSeconds);
        tellRestWatchers(true);
    } else if (m_pollingAtRest && !findsRest()) {
        // A source that rested has audio again (players say so themselves when told to play).
        leaveRest();
    }
}

bool AudioGraph::findsRest() const
{
    // Connections play no part: a source or player outside the tree keeps the graph awake as well.
    // Mixers and limiters are not asked, as they only pass on what others produce.
    for (const auto& [id, node] : m_nodes) {
        if (const auto* source = dynamic_cast<const SourceNode*>(node.get()); source && !source->restsNow()) {
            return false;
        }
        if (const auto* player = dynamic_cast<const PlayerNode*>(node.get())) {
            // The plan is checked too, so a player that is due to start later but does not play
            // yet prevents the rest.
            if (player->isPlaying() || (player->plan() && player->plan()->playing)) {
                return false;
            }
        }
    }
    return true;
}

void AudioGraph::leaveRest()
{
    // The exchange returns the earlier state, so watchers hear of the end of a rest once and
    // repeated calls tell them nothing.
    const bool wasAtRest = m_atRest.exchange(false, std::memory_order_acq_rel);
    if (m_pollingAtRest) {
        m_pollingAtRest = false;
        schedulePoll(m_pollInterval);
    }
    if (wasAtRest) {
        tellRestWatchers(false);
    }
}

AudioGraph::RestWatchId AudioGraph::watchRest(RestWatcher watcher)
{
    const RestWatchId id = m_nextRestWatch++;
    m_restWatchers.emplace_back(id, std::move(watcher));
    return id;
}

void AudioGraph::unwatchRest(RestWatchId id)
{
    std::erase_if(m_restWatchers, [id](const auto& entry) { return entry.first == id; });
}

// Watchers come and go from their own calls (an output swaps one renderer for another): each is
// looked up again before it is called, so a removed one is never called and a new one waits for
// the next change.
void AudioGraph::tellRestWatchers(bool atRest)
{
    std::vector<RestWatchId> ids;
    ids.reserve(m_restWatchers.size());
    for (const auto& entry : m_restWatchers) {
        ids.push_back(entry.first);
    }
    for (const RestWatchId id : ids) {
        const auto it = std::find_if(m_restWatchers.begin(), m_restWatchers.end(), [id](const auto& entry) { return entry.first == id; });
        if (it != m_restWatchers.end()) {
            // A copy: the watcher may remove itself while it runs.
            const RestWatcher watcher = it->second;
            watcher(atRest);
        }
    }
}

void AudioGraph::stopEventPolling()
{
    Clock::shared().cancel(std::exchange(m_pollTimer, kNoTimer));
    m_pollingAtRest = false;
    // No poll is left to notice the end of a rest, so the graph stops reporting one. The watchers
    // are not called for this change.
    m_atRest.store(false, std::memory_order_release);
}

std::int64_t AudioGraph::underrunCount() const
{
    std::int64_t total = m_removedPlayerUnderruns;
    for (const auto& [id, node] : m_nodes) {
        if (const auto* player = dynamic_cast<const PlayerNode*>(node.get())) {
            total += player->underrunCount();
        }
    }
    return total;
}

} // namespace kestovane
