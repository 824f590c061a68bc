/*
 * Runs one worker thread that turns the latest request into decoded audio. The control calls
 * replace m_request under the signal's mutex and wake the worker; run() compares it with what it
 * took last, opens or seeks the decoder as needed, then fills the ring chunk by chunk. A new item
 * number means a file to open, a changed ring alone means another position in the same file.
 * Decoding runs with the mutex released, so an outcome is published with the number of the item it
 * belongs to.
 */
#include "platform/audio/PlayerFeed.h"

#include <algorithm>

namespace kestovane {

namespace {
// The worker refills once this much room has opened up in the ring.
constexpr std::int64_t kRefillFrames = 1024;
// A worker facing a full ring sleeps until the reader frees room and wakes it. It looks again
// after this long all the same, as a safety: well within the seconds the ring holds, yet a full,
// idle ring costs next to nothing.
constexpr auto kFullRingSafetyWake = std::chrono::seconds(2);
} // namespace

// The ring holds at least two chunks, 8192 frames. The thread starts in the body, once the members
// it uses are built.
PlayerFeed::PlayerFeed(std::int64_t ringFrames)
    : m_ringFrames(std::max<std::int64_t>(ringFrames, 2 * kChunkFrames))
    , m_signal(std::make_shared<DecodeSignal>())
{
    m_thread = std::thread([this] { run(); });
}

PlayerFeed::~PlayerFeed()
{
    {
        std::lock_guard lock(m_signal->mutex);
        // The flag is set before the cancel, so a worker whose read is broken off finds it at the
        // loop's next turn and ends, and join() returns.
        m_stopping = true;
    }
    m_signal->notify();
    m_decoder.cancel();
    m_thread.join();
}

std::shared_ptr<FrameRing> PlayerFeed::load(const QString& path, int sampleRate, std::int64_t startFrame)
{
    auto ring = std::make_shared<FrameRing>(startFrame, m_ringFrames, m_signal);
    {
        std::lock_guard lock(m_signal->mutex);
        // The new item number makes the worker open the file even when the path is the same. The
        // caller gets the ring without waiting for that, so a failure to open shows in the ring's
        // end and in outcome().
        m_request = Request{m_request.item + 1, path, sampleRate, ring};
        m_decodeFailure.clear();
        m_exactLength.store(-1, std::memory_order_release);
    }
    m_signal->notify();
    return ring;
}

std::shared_ptr<FrameRing> PlayerFeed::restartAt(std::int64_t startFrame)
{
    std::shared_ptr<FrameRing> ring;
    {
        std::lock_guard lock(m_signal->mutex);
        if (m_request.path.isEmpty()) {
            return nullptr;
        }
        ring = std::make_shared<FrameRing>(startFrame, m_ringFrames, m_signal);
        // The item number stays, so the worker seeks in the open file instead of opening it again,
        // and a known outcome stays valid.
        m_request.ring = ring;
    }
    m_signal->notify();
    return ring;
}

void PlayerFeed::unload()
{
    {
        std::lock_guard lock(m_signal->mutex);
        m_request = Request{m_request.item + 1, {}, 0, nullptr};
        m_decodeFailure.clear();
        m_exactLength.store(-1, std::memory_order_release);
    }
    m_signal->notify();
}

bool PlayerFeed::hasItem() const
{
    std::lock_guard lock(m_signal->mutex);
    return !m_request.path.isEmpty();
}

int PlayerFeed::sampleRate() const
{
    std::lock_guard lock(m_signal->mutex);
    return m_request.sampleRate;
}

PlayerFeed::Outcome PlayerFeed::outcome() const
{
    std::lock_guard lock(m_signal->mutex);
    // While the worker is still on an older item, that item's outcome must not pass for this
    // one's: the answer is pending.
    return m_outcomeItem == m_request.item ? m_outcome : Outcome{};
}

bool PlayerFeed::waitForOutcome(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_signal->mutex);
    const auto known = [this] { return m_outcomeItem == m_request.item || m_request.path.isEmpty(); };
    m_signal->changed.wait_for(lock, timeout, [&] { return known() || m_signal->stalled.load(); });
    return known();
}

QString PlayerFeed::decodeFailure() const
{
    std::lock_guard lock(m_signal->mutex);
    return m_decodeFailure;
}

void PlayerFeed::setStalled(bool stalled)
{
    m_signal->stalled.store(stalled);
    // A stalled worker sleeps without a time limit, so lifting the stall has to wake it.
    m_signal->notify();
}

bool PlayerFeed::isStalled() const
{
    return m_signal->stalled.load();
}

void PlayerFeed::publishOutcome(std::uint64_t item, Outcome outcome)
{
    std::lock_guard lock(m_signal->mutex);
    m_outcome = std::move(outcome);
    m_outcomeItem = item;
}

void PlayerFeed::run()
{
    std::uint64_t openedItem = 0;
    bool opened = false;
    std::shared_ptr<FrameRing> ring;
    std::unique_lock lock(m_signal->mutex);
    while (!m_stopping) {
        // Taken before looking for work: new work or room after this point ends the sleep below.
        const std::uint32_t ticket = m_signal->worker.ticket();
        if (m_request.item != openedItem) {
            const Request request = m_request;
            lock.unlock();
            ring = request.ring;
            opened = openItem(request);
            openedItem = request.item;
            lock.lock();
            m_signal->changed.notify_all();
            // The request may have changed while the mutex was released, so the loop looks again
            // with a new ticket before it fills or sleeps.
            continue;
        }
        if (m_request.ring != ring) {
            ring = m_request.ring;
            if (ring) {
                lock.unlock();
                moveTo(*ring, opened);
                lock.lock();
                m_signal->changed.notify_all();
            }
            continue;
        }
        const bool fillable = ring && opened && ring->endFrame() < 0 && !m_signal->stalled.load();
        // One call decodes at most one chunk, so a new request or the stop flag is seen between
        // chunks.
        if (fillable && ring->writableFrames() >= kRefillFrames) {
            lock.unlock();
            fill(*ring);
            lock.lock();
            m_signal->changed.notify_all();
            continue;
        }
        if (fillable && ring->askForRoom(kRefillFrames)) {
            continue;
        }
        lock.unlock();
        m_signal->worker.sleep(ticket, fillable ? std::optional(kFullRingSafetyWake) : std::nullopt);
        if (fillable) {
            m_fullRingWakes.fetch_add(1, std::memory_order_relaxed);
        }
        lock.lock();
    }
}

bool PlayerFeed::openItem(const Request& request)
{
    if (request.path.isEmpty()) {
        m_decoder.close();
        return false;
    }
    const AudioDecodeStatus status = m_decoder.open(request.path, request.sampleRate);
    if (status != AudioDecodeStatus::ok) {
        if (request.ring) {
            request.ring->finish(FrameRing::End::failed);
        }
        publishOutcome(request.item, Outcome{Outcome::State::failed, m_decoder.lastMessage(), {}});
        return false;
    }
    if (request.ring) {
        // Ready means audio is there to play: the first chunk is decoded before it is said.
        moveTo(*request.ring, true);
        if (request.ring->endFrame() < 0) {
            fill(*request.ring);
        }
        // A failure before the first frame counts as a failure to open. With some frames written
        // the item is still ready, and decodeFailure() tells why the audio ends early.
        if (request.ring->endReason() == FrameRing::End::failed && request.ring->writtenFrames() == 0) {
            publishOutcome(request.item, Outcome{Outcome::State::failed, decodeFailure(), m_decoder.info()});
            return false;
        }
    }
    publishOutcome(request.item, Outcome{Outcome::State::ready, {}, m_decoder.info()});
    return true;
}

void PlayerFeed::moveTo(FrameRing& ring, bool opened)
{
    if (!opened) {
        ring.finish(FrameRing::End::failed);
        return;
    }
    if (m_decoder.position() == ring.startFrame()) {
        return;
    }
    const AudioDecodeStatus status = m_decoder.seekToFrame(ring.startFrame());
    if (!deliversAudio(status)) {
        {
            // The reason is stored before the ring is finished, so a reader that sees the failed
            // end finds it.
            std::lock_guard lock(m_signal->mutex);
            m_decodeFailure = m_decoder.lastMessage();
        }
        ring.finish(FrameRing::End::failed);
    }
}

void PlayerFeed::fill(FrameRing& ring)
{
    std::int64_t room = 0;
    float* target = ring.writeRegion(room);
    const std::int64_t wanted = std::min(room, kChunkFrames);
    if (wanted <= 0) {
        return;
    }
    const AudioReadResult result = m_decoder.readInto(target, wanted);
    ring.commit(result.frames);
    // No frames and no end of stream means no progress. It is taken as a failure, or run() would
    // keep calling for the same room.
    const bool stopped = result.frames == 0 && !result.endOfStream;
    if (!result.endOfStream && !stopped) {
        return;
    }
    if (result.status == AudioDecodeStatus::ok && result.endOfStream) {
        // The ring may begin mid-file, so its start is added: 48000 plus 96000 written gives
        // 144000. Storing it before finish() has it ready when the end is seen.
        m_exactLength.store(ring.startFrame() + ring.writtenFrames(), std::memory_order_release);
        ring.finish(FrameRing::End::endOfFile);
        return;
    }
    {
        std::lock_guard lock(m_signal->mutex);
        m_decodeFailure = result.message.isEmpty() ? m_decoder.lastMessage() : result.message;
    }
    ring.finish(FrameRing::End::failed);
}

} // namespace kestovane
