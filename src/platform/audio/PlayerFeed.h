#pragma once

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/FrameRing.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace kestovane {

// Decodes a player's file ahead of playback on a worker thread of its own. File reading and
// decoding cannot happen on the audio thread, so the worker fills a FrameRing with the frames
// that will be played next and the audio thread only copies them out.
//
// Every load() or restartAt() gives a new ring that starts at the requested frame; the worker
// drops the ring it was filling and fills the new one. The worker reads as far ahead as the ring
// holds (about 2.7 s at 48 kHz), then sleeps until the reader has made room and woken it, so a
// prerolled player that does not play costs no wakes.
//
// The control calls are for the main thread; the outcome and the ring may be read anywhere.
class PlayerFeed {
public:
    static constexpr std::int64_t kRingFrames = 1 << 17;
    static constexpr std::int64_t kChunkFrames = 4096;

    // What opening the loaded file gave.
    struct Outcome {
        enum class State { pending, ready, failed };
        State state = State::pending;
        // The operator-facing reason when failed.
        QString message;
        AudioStreamInfo info;
    };

    explicit PlayerFeed(std::int64_t ringFrames = kRingFrames);
    // Stops the worker (cancelling a long read) and waits for it.
    ~PlayerFeed();
    PlayerFeed(const PlayerFeed&) = delete;
    PlayerFeed& operator=(const PlayerFeed&) = delete;

    // Opens `path` decoded at `sampleRate` and decodes from `startFrame` into a new ring.
    std::shared_ptr<FrameRing> load(const QString& path, int sampleRate, std::int64_t startFrame = 0);
    // A new ring from `startFrame` of the loaded file; null when nothing is loaded.
    std::shared_ptr<FrameRing> restartAt(std::int64_t startFrame);
    void unload();

    bool hasItem() const;
    int sampleRate() const;
    Outcome outcome() const;
    // Non-real-time callers: blocks until the outcome is known, decoding is stalled or the
    // timeout passes; true when the outcome is known.
    bool waitForOutcome(std::chrono::milliseconds timeout) const;
    // The decoded length in frames once a ring has reached the end of the file; -1 before.
    std::int64_t exactLengthFrames() const { return m_exactLength.load(std::memory_order_acquire); }
    // The operator-facing reason when decoding failed part-way; empty otherwise.
    QString decodeFailure() const;

    // A test hook: while stalled the worker decodes nothing, so playback runs dry as it would
    // behind a slow disk.
    void setStalled(bool stalled);
    bool isStalled() const;
    // How often the worker woke from a sleep on a full ring (a test hook).
    std::int64_t fullRingWakes() const { return m_fullRingWakes.load(std::memory_order_relaxed); }

private:
    struct Request {
        std::uint64_t item = 0;
        QString path;
        int sampleRate = 0;
        std::shared_ptr<FrameRing> ring;
    };

    void run();
    bool openItem(const Request& request);
    void moveTo(FrameRing& ring, bool opened);
    void fill(FrameRing& ring);
    void publishOutcome(std::uint64_t item, Outcome outcome);

    const std::int64_t m_ringFrames;
    std::shared_ptr<DecodeSignal> m_signal;
    // Guarded by m_signal->mutex.
    Request m_request;
    Outcome m_outcome;
    std::uint64_t m_outcomeItem = 0;
    QString m_decodeFailure;
    bool m_stopping = false;

    std::atomic<std::int64_t> m_exactLength{-1};
    std::atomic<std::int64_t> m_fullRingWakes{0};
    AudioDecoder m_decoder; // the worker's; cancel() from any thread
    std::thread m_thread;
};

} // namespace kestovane
