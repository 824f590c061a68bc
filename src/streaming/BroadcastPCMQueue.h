#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace kestovane {

class PcmBuffer;

// The jitter cushion between one producer of mix-format audio (a deck, the overlay, the
// microphone) and the source node that the streaming mix renders it through.
//
// A stereo ring of 524,288 frames per channel (one slot stays free, so it holds 524,287). The
// queue plays only once a minimum fill is reached, and a write that leaves more than the maximum
// drops one step of the oldest audio (never below the target; a queue fed in bursts also drains a
// backlog that stays above its target: see FillSettings::burstWindowFrames). Every jump
// of the read position (an overflow, a trim, a refill after an underrun, however many silent
// callbacks came between) is bridged by a 256-frame linear crossfade from the last sample played;
// missing frames fade out linearly over 512 frames, on into the following callbacks when one
// callback is too short. Only a fresh or reset queue starts without a crossfade. The silence of a
// queue that ran dry while its source played on is counted (lackedFrames()).
//
// Threads: write() on the producer's thread (one producer per queue), render() on the audio
// thread, reset() on any thread. The ring is allocated by the constructor; render() takes no
// lock, allocates nothing and never waits. The read and write positions, the primed flag and the
// crossfade count live together in one atomic word: each operation reads it, does its work and
// publishes the new word with a compare-exchange; a render that finds the word changed by a write
// while it ran starts again from the new word, so every render sees a write either whole or not
// at all. A render announces the ring slots it reads, and the producer, before it copies into
// slots, waits until no render reads them. That can only happen when the writes of one render's
// time go round the whole ring onto the oldest frames (about 12 s of audio at once), and the wait
// lasts for the rest of that one render; the producer never waits for room.
//
// Storage: the ring's slots are laid out in pages of 4,096 frames, and a page of slots gets its
// memory only while it holds audio. The producer gives the memory of every page the reader has
// left back to a stack and takes the most recently given back for each page it starts to write,
// so a queue that holds a second of audio keeps reusing a few warm pages instead of walking 4 MiB
// of memory that left the cache seconds ago. Which memory a page has never changes while a render
// may read it: the producer changes it only for pages outside the buffered frames, and waits, as
// for any copy, until no render reads the page that had it before.
class BroadcastPCMQueue {
public:
    struct FillSettings {
        int minimumBufferedFrames;
        int targetBufferedFrames;
        int maximumBufferedFrames;
        // 0: a write that leaves more than the maximum trims. Otherwise the producer may hand
        // over its audio in bursts (a sound-server source delivers what a stalled process missed
        // at once): up to the maximum, a write trims only when the fill stayed a trim step above
        // the target at every render of the last whole window of burstWindowFrames rendered
        // frames, so each burst is played whole while a backlog that stays (a capture clock that
        // runs fast, the audio a stall left behind) drains back to the target, through its quiet
        // frames first; beyond the maximum a write always trims; and after an underrun
        // the queue plays again only once it has also held audio for the minimum fill's length
        // of silent renders, which leaves a cushion for the next burst's lateness.
        int burstWindowFrames = 0;

        // Every source plays 0.5 s behind its producer, so the four stay aligned in the mix and a
        // producer held up for that long is not heard. The microphone keeps what a sound server
        // hands over at once after a stall (a source with a high latency hands over 2 s at a time)
        // on top of its cushion, 3 s in all, and judges its bursts over 2 s, so that a backlog
        // left after one drains back to the target within 10 s.
        static constexpr FillSettings deck() { return {22050, 44100, 132300}; }
        static constexpr FillSettings overlay() { return {22050, 22050, 88200}; }
        static constexpr FillSettings microphone() { return {22050, 22050, 132300, 88200}; }
    };

    // One channel of a render's output: `frames` samples `stride` apart. A null data pointer is
    // left alone; byteSize is set to frames × 4 for every other one.
    struct OutputBuffer {
        float* data = nullptr;
        int stride = 1;
        std::uint32_t byteSize = 0;
    };

    // A consistent reading of the queue's positions.
    struct Snapshot {
        int readPosition = 0;
        int writePosition = 0;
        bool isPrimed = false;
        int refillRampRemaining = 0;
        int bufferedFrames = 0;
    };

    static constexpr int kChannelCount = 2;
    static constexpr int kCapacity = 1 << 19;
    static constexpr int kRefillRampFrames = 256;
    static constexpr int kUnderrunFadeFrames = 512;
    static constexpr int kPageFrames = 1 << 12;
    static constexpr int kPageCount = kCapacity / kPageFrames;
    // A backlog drains through frames below this level (-40 dBFS) first, keeping this much of each
    // pause, and through any after this many burst windows running.
    static constexpr float kQuietLevel = 0.01f;
    static constexpr int kPauseKeptFrames = 2048;
    static constexpr int kWindowsBeforeAudibleDrain = 3;

    explicit BroadcastPCMQueue(FillSettings settings);
    ~BroadcastPCMQueue();
    BroadcastPCMQueue(const BroadcastPCMQueue&) = delete;
    BroadcastPCMQueue& operator=(const BroadcastPCMQueue&) = delete;

    const FillSettings& fillSettings() const { return m_settings; }

    // Any thread: empties the queue (not primed, no crossfade pending).
    void reset();

    // Whether a write's audio follows on from the source's previous write without a pause in the
    // source (a deck that plays on), or starts it afresh (a new item, a resumed one).
    enum class SourceRun { startsAfresh, continues };

    // Producer thread: appends the buffer's frames (the newest 524,287 of a longer one). The left
    // channel takes channel 0, the right channel 1 (channel 0 again for mono); further channels
    // are ignored, and a buffer that is not 32-bit float adds silence of its length.
    void write(const PcmBuffer& buffer, SourceRun run = SourceRun::startsAfresh);

    // Audio thread: fills every output buffer with `frameCount` frames (buffer i plays ring
    // channel min(i, 1)) and returns 0, always.
    int render(int frameCount, std::span<OutputBuffer> buffers) noexcept;
    // Audio thread: the same into `frames` interleaved stereo frames (a source node's block).
    int renderInterleaved(float* interleaved, int frames) noexcept;

    Snapshot snapshot() const;
    // Frames the queue rendered silent while its source played on: from the moment it ran dry to
    // the moment it played again, counted when audio that continues the source ends the silence
    // (a source that stopped, or started afresh, leaves no hole). Since the queue was made.
    std::int64_t lackedFrames() const { return m_lackedFrames.load(std::memory_order_relaxed); }
    // The last sample render() played on ring channel `channel` (0 or 1).
    float lastOutput(int channel) const { return m_lastOutput[channel & 1].load(std::memory_order_relaxed); }

private:
    struct State;
    static State unpack(std::uint64_t word);
    static std::uint64_t pack(const State& state);

    int trimStep() const;
    void trimExcess(State& state) const;
    // Frames of a backlog of `excess` frames over the target that a write drops.
    int backlogDrop(const State& state, int excess) const;
    // How many of the `most` frames from ring slot `from` on are quiet before the first that is not.
    int quietFramesAt(int from, int most) const;
    // Renderer: notes the fill a render found, for the burst window.
    void noteRenderFill(int buffered, int frameCount) noexcept;
    bool restedLongEnough(int silentSinceUnderrun) const noexcept;
    void copyIntoRing(const PcmBuffer& buffer, int skip, int frames, int at);
    // Producer: gives back the memory of the pages that neither hold buffered frames nor take
    // the write of `frames` frames at the write position, and gives memory to every page the
    // write takes that has none.
    void mapPagesForWrite(const State& state, int frames);
    // The memory of ring slot `index` on channel `channel`; its page's run goes on to the page's end.
    float* slot(int channel, int index) const noexcept;
    // Producer: returns once no render reads ring slots [at, at + frames).
    void waitUntilNoRenderReads(int at, int frames) const;
    // Renderer: announces that it reads `frames` frames from `from` on; false (and `word` the
    // queue's word now) when the queue changed before the announcement could be seen.
    bool announceReading(int from, int frames, std::uint64_t& word) noexcept;
    void renderSilence(int frameCount, std::span<OutputBuffer> buffers, float* last) const noexcept;
    // `fadeFrom` receives where an underrun's fade starts, per channel.
    void renderFromRing(const State& state, int frameCount, int buffered, std::span<OutputBuffer> buffers, float* last,
        float* fadeFrom) const noexcept;
    float ringSample(int channel, int index) const noexcept;
    // `frames` frames of ring channel `channel` from index `from` on, `stride` apart into `out`.
    void copyFromRing(int channel, int from, int frames, float* out, std::size_t stride) const noexcept;
    // Both channels' frames from index `from` on into `frames` interleaved frames.
    void copyStereoFromRing(int from, int frames, float* interleaved) const noexcept;

    struct RingDeleter {
        void operator()(float* ring) const;
    };
    static std::unique_ptr<float[], RingDeleter> makeRing();

    const FillSettings m_settings;
    // kPageCount pages of memory, each kPageFrames left samples, then kPageFrames right ones.
    std::unique_ptr<float[], RingDeleter> m_ring;
    // The memory page of each page of slots; written by the producer, read by renders.
    std::array<std::atomic<std::uint8_t>, kPageCount> m_pageMemory;
    // Producer only: which pages of slots have memory, the first page the reader had not left at
    // the last write, and the stack of memory pages no page of slots has (the warmest on top),
    // each with the page of slots that had it last.
    std::array<bool, kPageCount> m_pageHasMemory{};
    int m_firstUnreleasedPage = 0;
    struct FreePage {
        std::uint8_t memory;
        std::uint8_t lastSlotPage;
    };
    std::array<FreePage, kPageCount> m_freePages;
    int m_freePageCount = 0;
    alignas(64) std::atomic<std::uint64_t> m_state{0};
    // The ring slots a render is reading at this moment (0 when none).
    alignas(64) std::atomic<std::uint64_t> m_renderWindow{0};
    // Written by the renderer only (reset() clears them, a value no render can tell from another).
    alignas(64) std::atomic<float> m_lastOutput[2] = {0.0f, 0.0f};
    // The underrun fade still running into the renders after the one it began in: where it
    // started, per channel, and how many of its 512 frames have played.
    float m_fadeFrom[2] = {0.0f, 0.0f};
    int m_fadeFramesPlayed = kUnderrunFadeFrames;
    // Renderer only: the lowest fill at the renders of the burst window under way, and how many
    // frames it has rendered. How many windows running ended with the fill a trim step above the
    // target throughout (written by the renderer, read by the producer).
    int m_windowLowestFill = kCapacity;
    int m_windowRenderedFrames = 0;
    std::atomic<int> m_windowsAboveTarget{0};
    // Renderer only: the frames rendered silent with audio waiting since the last underrun (a
    // fresh queue has waited).
    int m_silentFramesSinceUnderrun = kCapacity;
    // Renderer only: frames rendered without audio since the queue last played from its ring.
    std::int64_t m_dryFrames = 0;
    std::atomic<std::int64_t> m_lackedFrames{0};
};

} // namespace kestovane
