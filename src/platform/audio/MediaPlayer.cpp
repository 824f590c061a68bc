/*
 * Plays one item at a time by keeping the control state here and passing it to the audio graph as
 * snapshots. The feed decodes into a ring, publishPlan() gives the node that ring with the
 * transport state, and the node's events come back through handleNodeEvent(). Loading and seeking
 * each replace the ring, so a new plan has to follow before the node reads from it. Whatever
 * depends on decoding progress, such as the item's status and the completions of seeks and
 * prerolls, is settled in pump(), which runs from a timer and repeats until nothing is pending.
 */
#include "platform/audio/MediaPlayer.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/PlayerFeed.h"
#include "platform/audio/PlayerNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestovane {

namespace {
// A seek completes once this much audio at the target is decoded (or the file ends there).
constexpr std::int64_t kSeekReadyFrames = 1024;
// A preroll completes once this much is decoded ahead.
constexpr double kPrerollSeconds = 0.5;
// How often a player on a real-time output looks at its worker while something is pending.
constexpr double kPollSeconds = 0.005;
// How long a player on an offline output waits for its worker at most.
constexpr auto kOfflineWaitTimeout = std::chrono::seconds(30);

// NaN, infinite and negative times become frame 0. Half a second at 44100 Hz gives 22050.
std::int64_t framesAt(double seconds, int sampleRate)
{
    return std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * sampleRate) : 0;
}
} // namespace

MediaPlayer::MediaPlayer(QObject* parent)
    : QObject(parent)
    , m_feed(std::make_unique<PlayerFeed>())
{
}

// The timer and the node's event handler both capture this object, so both have to go before it
// does.
MediaPlayer::~MediaPlayer()
{
    Clock::shared().cancel(m_pumpTimer);
    detachNode();
}

// ---- Item ------------------------------------------------------------------------------------

void MediaPlayer::replaceCurrentItem(const QString& path)
{
    interruptWaiters();
    endFade();
    // Zero stands for no item. Loading the same path twice still gives two numbers, which is how
    // late events of the earlier load are told apart.
    m_item = path.isEmpty() ? 0 : ++m_itemCounter;
    m_path = path;
    m_errorText.clear();
    m_info = {};
    // The tap and the end time go with the old item, while boundary observers and volume carry
    // over to the new one.
    m_tap.reset();
    m_endTime.reset();
    if (path.isEmpty()) {
        m_feed->unload();
        m_ring.reset();
    } else {
        m_ring = m_feed->load(path, sampleRate(), 0);
    }
    setStatus(Status::unknown);
    publishPlan();
    schedulePump();
}

void MediaPlayer::replaceCurrentItem(const QUrl& url)
{
    if (url.isEmpty() || url.isLocalFile()) {
        replaceCurrentItem(url.toLocalFile());
        return;
    }
    // Clears the player first, then gives the unplayable URL an item number of its own, so it
    // shows up as a failed item and not as an empty player.
    replaceCurrentItem(QString());
    m_item = ++m_itemCounter;
    m_path = url.toString();
    m_errorText = audioDecodeMessage(AudioDecodeStatus::notLocalFile, url.fileName());
    setStatus(Status::failed);
}

double MediaPlayer::duration() const
{
    if (m_item == 0 || m_status != Status::readyToPlay) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The exact length wins over the duration the file states. With neither known the result is
    // NaN, which seek() takes as having no upper limit.
    const std::int64_t exact = m_feed->exactLengthFrames();
    if (exact >= 0) {
        return double(exact) / sampleRate();
    }
    return m_info.statedDurationSeconds > 0 ? m_info.statedDurationSeconds : std::numeric_limits<double>::quiet_NaN();
}

void MediaPlayer::setPlaybackEndTime(std::optional<double> seconds)
{
    m_endTime = seconds && std::isfinite(*seconds) ? seconds : std::nullopt;
    publishPlan();
}

void MediaPlayer::setProcessingTap(std::shared_ptr<AudioProcessingTap> tap)
{
    if (tap == m_tap) {
        return;
    }
    // The tap the audio thread may still hold leaves with the old plan, on the main thread.
    m_tap = std::move(tap);
    ++m_tapSerial;
    publishPlan();
}

// ---- Transport -------------------------------------------------------------------------------

void MediaPlayer::setRate(double rate)
{
    // Any positive rate plays at normal speed, so 0.5 becomes 1.
    const double newRate = rate > 0 ? 1.0 : 0.0;
    // A fade leaves the rate at 1, so playing again during or after one changes no rate, yet has
    // to go through to cancel the fade and request a new start.
    const bool resumesFromFade = newRate > 0 && m_fadeRequest != 0;
    if (newRate == m_rate && !resumesFromFade) {
        return;
    }
    if (newRate > 0) {
        endFade();
        ++m_startRequests;
        m_startAtFrame = -1;
    }
    const bool changed = newRate != m_rate;
    m_rate = newRate;
    publishPlan();
    if (changed) {
        emit rateChanged(m_rate);
    }
}

void MediaPlayer::playAtFrame(std::int64_t frame)
{
    endFade();
    ++m_startRequests;
    m_startAtFrame = std::max<std::int64_t>(frame, 0);
    const bool changed = m_rate != 1.0;
    m_rate = 1.0;
    publishPlan();
    if (changed) {
        emit rateChanged(m_rate);
    }
}

MediaPlayer::TimeControlStatus MediaPlayer::timeControlStatus() const
{
    if (m_rate == 0) {
        return TimeControlStatus::paused;
    }
    if (m_status != Status::readyToPlay || !m_graph) {
        return TimeControlStatus::waitingToPlay;
    }
    // The start frame is compared with the graph's clock, not with a position in the file, so a
    // scheduled start counts as waiting until the graph gets there.
    if (m_startAtFrame >= 0 && m_graph->currentFrame() < m_startAtFrame) {
        return TimeControlStatus::waitingToPlay;
    }
    return TimeControlStatus::playing;
}

void MediaPlayer::seek(double seconds, Completion completion)
{
    if (m_item == 0 || m_status == Status::failed || !m_ring) {
        // Even a refused request gets its answer through the queue, so the completion doesn't run
        // inside this call.
        completeLater(std::move(completion), false);
        return;
    }
    interruptWaiters();
    std::int64_t frame = framesAt(seconds, sampleRate());
    // With a known length the target stops at the end: seeking to 12 s in a 10 s file at 44100 Hz
    // gives frame 441000.
    if (const double length = duration(); std::isfinite(length)) {
        frame = std::min(frame, framesAt(length, sampleRate()));
    }
    m_ring = m_feed->restartAt(frame);
    publishPlan();
    // The waiter holds the new ring, so audio decoded for an earlier position can't complete this
    // seek.
    m_waiters.push_back(Waiter{m_item, m_ring, kSeekReadyFrames, std::move(completion)});
    schedulePump();
}

void MediaPlayer::preroll(Completion completion)
{
    if (m_item == 0 || m_status == Status::failed || m_rate != 0 || !m_ring) {
        completeLater(std::move(completion), false);
        return;
    }
    // Capped at the ring's capacity, because a paused player reads nothing and the worker could
    // not write beyond a full ring.
    const std::int64_t frames = std::min<std::int64_t>(framesAt(kPrerollSeconds, sampleRate()), m_ring->capacity());
    m_waiters.push_back(Waiter{m_item, m_ring, frames, std::move(completion)});
    schedulePump();
}

double MediaPlayer::currentTime() const
{
    return double(currentFrame()) / sampleRate();
}

double MediaPlayer::audibleTime() const
{
    const std::int64_t frame = currentFrame();
    if (!m_graph || !m_ring || timeControlStatus() != TimeControlStatus::playing) {
        return currentTime();
    }
    // Latency must not take the result back before this run began. At frame 50000 with 2000 frames
    // of latency and a run that starts at 49000, the answer is 49000, not 48000.
    const std::int64_t runStart = std::min(frame, m_ring->startFrame());
    return double(std::max(frame - m_graph->outputLatencyFrames(), runStart)) / sampleRate();
}

std::optional<std::int64_t> MediaPlayer::timelineFrameForTime(double seconds) const
{
    const PlayerNode* player = node();
    if (!player || m_rate <= 0 || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> offset = player->timelineOffset();
    if (!offset) {
        return std::nullopt;
    }
    // Moves a file position onto the graph's timeline: 10 s at 44100 Hz with an offset of 5000
    // gives 441000 + 5000 = 446000.
    return std::llround(seconds * sampleRate()) + *offset;
}

std::int64_t MediaPlayer::currentFrame() const
{
    return m_ring ? m_ring->position() : 0;
}

int MediaPlayer::sampleRate() const
{
    return m_graph ? m_graph->sampleRate() : AudioGraph::kDefaultSampleRate;
}

// ---- Output ----------------------------------------------------------------------------------

void MediaPlayer::setVolume(float volume)
{
    setVolume(volume, volume);
}

void MediaPlayer::setVolume(float volume, float renderedVolume)
{
    // Only the rendered volume reaches the node. Both are kept, and attachNode() applies the
    // rendered one to a node created later.
    m_volume = volume;
    m_renderedVolume = renderedVolume;
    if (PlayerNode* player = node()) {
        player->setVolume(renderedVolume);
    }
}

void MediaPlayer::setOutput(AudioGraph* graph)
{
    if (graph == m_graph && (m_node || !graph)) {
        return;
    }
    // Taken before the switch and in seconds, because the new graph may run at another rate: frame
    // 44100 at 44100 Hz has to become frame 48000 at 48000 Hz.
    const double seconds = currentTime();
    const int oldRate = sampleRate();
    detachNode();
    m_graph = graph;
    attachNode();
    // A fresh ring from where playback stood: two graphs must never read one ring.
    if (m_item != 0 && m_status != Status::failed && !m_path.isEmpty()) {
        const std::int64_t frame = framesAt(seconds, sampleRate());
        // An unchanged rate only needs a restart at the frame; another rate means loading the file
        // again to be decoded at that rate.
        m_ring = sampleRate() == oldRate ? m_feed->restartAt(frame) : m_feed->load(m_path, sampleRate(), frame);
    }
    publishPlan();
}

PlayerNode* MediaPlayer::node() const
{
    return m_graph ? m_node : nullptr;
}

void MediaPlayer::attachNode()
{
    if (!m_graph) {
        return;
    }
    m_node = m_graph->addPlayerNode();
    m_graph->connectNode(m_node);
    m_node->setVolume(m_renderedVolume);
    m_node->setEventHandler([this](const GraphEvent& event) { handleNodeEvent(event); });
}

void MediaPlayer::detachNode()
{
    if (PlayerNode* player = node()) {
        // Cleared before the removal, so the node has no way back into this object afterwards.
        player->setEventHandler({});
        m_graph->removeNode(player);
    }
    m_node = nullptr;
}

// Builds a complete new plan from the current members each time and leaves the published one
// alone. Code that changes a member used here has to call this afterwards, or the node goes on
// with the old value. Volume is the exception and goes to the node directly.
void MediaPlayer::publishPlan()
{
    PlayerNode* player = node();
    if (!player) {
        return;
    }
    const int rate = sampleRate();
    auto plan = std::make_shared<PlayerPlan>();
    plan->item = m_item;
    plan->ring = m_status == Status::failed ? nullptr : m_ring;
    plan->playing = m_rate > 0;
    plan->startRequest = m_startRequests;
    plan->startAtFrame = m_startAtFrame >= 0 ? m_startAtFrame : PlayerPlan::kNoFrame;
    if (m_endTime) {
        plan->endFrame = framesAt(*m_endTime, rate);
    }
    for (const auto& [token, observer] : m_observers) {
        for (double time : observer.times) {
            plan->boundaries.push_back(PlaybackBoundary{framesAt(time, rate), token});
        }
    }
    // The loops above group the times by observer, so the list is in frame order only after this
    // sort.
    std::sort(plan->boundaries.begin(), plan->boundaries.end(),
        [](const PlaybackBoundary& a, const PlaybackBoundary& b) { return a.frame < b.frame; });
    plan->tap = m_tap;
    plan->tapSerial = m_tapSerial;
    plan->fadeOutRequest = m_fadeRequest;
    plan->fadeOutFrames = m_fadeFrames;
    player->setPlan(std::move(plan));
}

void MediaPlayer::fadeOut(double seconds, std::function<void(bool silent)> done)
{
    endFade();
    // With nothing playing there is nothing to fade, so the callback reports silence at once,
    // inside this call.
    if (!node() || m_item == 0 || m_rate == 0 || m_status == Status::failed) {
        if (done) {
            done(true);
        }
        return;
    }
    m_fadeRequest = ++m_fadeRequests;
    // At least one frame, so a fade of zero seconds still has a positive length.
    m_fadeFrames = std::max<std::int64_t>(std::llround(std::max(seconds, 0.0) * sampleRate()), 1);
    m_fadeDone = std::move(done);
    publishPlan();
}

// A fade in progress or done no longer holds: the next plan plays at full level again.
void MediaPlayer::endFade()
{
    if (m_fadeRequest == 0) {
        return;
    }
    m_fadeRequest = 0;
    m_fadeFrames = 0;
    // The member is emptied before the call, so a later fadedOut event can't run the same callback
    // again.
    if (auto done = std::exchange(m_fadeDone, {})) {
        done(false);
    }
}

// ---- Observers -------------------------------------------------------------------------------

MediaPlayer::ObserverToken MediaPlayer::addBoundaryTimeObserver(std::vector<double> times,
    std::function<void()> callback, const QObject* context)
{
    // Negative and non-finite times are dropped. If none remain, nothing is registered and the
    // caller gets kNoObserver.
    std::erase_if(times, [](double time) { return !std::isfinite(time) || time < 0; });
    if (times.empty() || !callback) {
        return kNoObserver;
    }
    const ObserverToken token = m_nextObserver++;
    m_observers.emplace(token, Observer{std::move(times), guardedByContext(std::move(callback), context)});
    publishPlan();
    return token;
}

void MediaPlayer::removeTimeObserver(ObserverToken token)
{
    if (m_observers.erase(token) > 0) {
        publishPlan();
    }
}

void MediaPlayer::handleNodeEvent(const GraphEvent& event)
{
    if (m_item == 0 || event.item != m_item) {
        return; // raised for an item that has been replaced since
    }
    switch (event.kind) {
    case GraphEvent::Kind::boundaryCrossed:
        if (const auto it = m_observers.find(event.tag); it != m_observers.end()) {
            const std::function<void()> callback = it->second.callback; // it may remove itself
            callback();
        }
        break;
    case GraphEvent::Kind::reachedEnd:
        reachEnd(false);
        break;
    case GraphEvent::Kind::failed:
        reachEnd(true);
        break;
    case GraphEvent::Kind::fadedOut:
        // The tag rules out events of an earlier, cancelled fade. The request stays set after the
        // fade is done, so later plans still carry it until endFade() clears it.
        if (event.tag == m_fadeRequest) {
            if (auto done = std::exchange(m_fadeDone, {})) {
                done(true);
            }
        }
        break;
    }
}

// A damaged file that stops part-way ends there, so that whatever plays next still follows; a
// file that gives no audio at all is a failed item instead and never ends.
void MediaPlayer::reachEnd(bool failed)
{
    // A very short file may end before the pump has picked up the feed's outcome, so the status is
    // brought up to date first.
    settleStatus();
    if (m_status != Status::readyToPlay) {
        return;
    }
    if (failed) {
        m_errorText = m_feed->decodeFailure();
    }
    // Saved first because a slot on rateChanged may load another item, and the end signal has to
    // name the one that ended.
    const std::uint64_t item = m_item;
    if (m_actionAtItemEnd == ActionAtItemEnd::pause && m_rate > 0) {
        m_rate = 0.0;
        publishPlan();
        emit rateChanged(m_rate);
    }
    emit didPlayToEndTime(item);
}

// ---- Settling what waits for the worker ------------------------------------------------------

void MediaPlayer::schedulePump()
{
    // At most one timer is outstanding. The zero delay still goes through the clock, so callers
    // return before anything is settled.
    if (m_pumpTimer == kNoTimer && pendingWork()) {
        m_pumpTimer = Clock::shared().after(0, [this] { pump(); }, this);
    }
}

void MediaPlayer::pump()
{
    // Cleared first so that a callback run below can schedule the pump again, which is why the
    // timer is checked once more before polling starts.
    m_pumpTimer = kNoTimer;
    for (;;) {
        deliverDecided();
        settleStatus();
        settleWaiters();
        if (!pendingWork()) {
            return;
        }
        // An offline output can afford to block until the worker gets further and then loops at
        // once. Otherwise the pump returns and looks again after 5 ms.
        const bool offline = m_graph && m_graph->waitsForDecodedData();
        if (!offline || !waitForProgress()) {
            if (m_pumpTimer == kNoTimer) {
                m_pumpTimer = Clock::shared().after(kPollSeconds, [this] { pump(); }, this);
            }
            return;
        }
    }
}

bool MediaPlayer::pendingWork() const
{
    return (m_item != 0 && m_status == Status::unknown) || !m_waiters.empty() || !m_decided.empty();
}

// Offline only: blocks until the worker has got somewhere. False when it cannot (stalled on
// purpose, or far too slow): the player then polls instead.
bool MediaPlayer::waitForProgress()
{
    if (m_item != 0 && m_status == Status::unknown) {
        return m_feed->waitForOutcome(kOfflineWaitTimeout);
    }
    // The list can't be empty here: pump() calls this only with work pending, the status is
    // already known, and settleWaiters() has just delivered what was decided.
    const Waiter& waiter = m_waiters.front();
    return waiter.ring->waitForWritten(waiter.frames, kOfflineWaitTimeout);
}

void MediaPlayer::settleStatus()
{
    if (m_item == 0 || m_status != Status::unknown) {
        return;
    }
    const PlayerFeed::Outcome outcome = m_feed->outcome();
    switch (outcome.state) {
    case PlayerFeed::Outcome::State::pending:
        return;
    case PlayerFeed::Outcome::State::ready:
        // Stored before the signal, so a slot that asks for the duration already finds it.
        m_info = outcome.info;
        setStatus(Status::readyToPlay);
        return;
    case PlayerFeed::Outcome::State::failed:
        m_errorText = outcome.message;
        // The status is still unknown when the plan is published, so dropping the ring is what
        // takes it away from the node.
        m_ring.reset();
        publishPlan();
        setStatus(Status::failed);
        return;
    }
}

void MediaPlayer::settleWaiters()
{
    if (m_status == Status::unknown && m_item != 0) {
        return;
    }
    // A waiter for a replaced or failed item is decided as false, and one still short of frames
    // stays. The end of the data also counts as success: a seek that wants 1024 frames with 300
    // left in the file completes as true.
    std::erase_if(m_waiters, [&](Waiter& waiter) {
        bool finished = false;
        if (waiter.item == m_item && m_status == Status::readyToPlay) {
            if (waiter.ring->writtenFrames() < waiter.frames && waiter.ring->endFrame() < 0) {
                return false;
            }
            finished = true;
        }
        // Queued rather than called, since a completion may seek and so change m_waiters while it
        // is being filtered.
        m_decided.emplace_back(std::move(waiter.completion), finished);
        return true;
    });
    deliverDecided();
}

void MediaPlayer::deliverDecided()
{
    // A completion may start a new request, which may decide more: take them in turns.
    while (!m_decided.empty()) {
        auto [completion, finished] = std::move(m_decided.front());
        // Removed before the call, so a completion that leads back here doesn't get delivered
        // twice.
        m_decided.erase(m_decided.begin());
        if (completion) {
            completion(finished);
        }
    }
}

void MediaPlayer::interruptWaiters()
{
    // The list is emptied up front, and the completions are only queued, so none of them runs
    // while the caller is halfway through changing the item or ring.
    for (Waiter& waiter : std::exchange(m_waiters, {})) {
        completeLater(std::move(waiter.completion), false);
    }
}

void MediaPlayer::completeLater(Completion completion, bool finished)
{
    if (completion) {
        m_decided.emplace_back(std::move(completion), finished);
        schedulePump();
    }
}

void MediaPlayer::setStatus(Status status)
{
    // Replacing an item that is still loading keeps the status unknown and so emits nothing.
    if (status != m_status) {
        m_status = status;
        emit statusChanged(status);
    }
}

// ---- Diagnostics -----------------------------------------------------------------------------

std::int64_t MediaPlayer::underrunCount() const
{
    const PlayerNode* player = node();
    return player ? player->underrunCount() : 0;
}

void MediaPlayer::setDecodingStalled(bool stalled)
{
    m_feed->setStalled(stalled);
}

} // namespace kestovane
