#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

namespace kestovane {

// What a graph's output has made of the graph's frames: the frame before which nothing can change
// any more on the device (committedFrame), and the stretches of rendered frames the device will
// never play (skips). Whatever carries the program on after the device (the taps that feed the
// stream and the recording) hands a frame on only once it is committed, and leaves out the skipped
// ones, so it carries exactly what the device played.
//
// Why it exists: a device output keeps audio queued at the sound server ahead of the device and
// writes a change over what the server has not played yet (DeviceAudioOutput::hearChangesNow). So
// a rendered frame may still be replaced until it comes within the rewrite horizon of the frame
// being heard, and the frames between the seam and the change are never heard at all.
//
// The graph owns one (AudioGraph::playedTimeline) and its output keeps it up to date. An output
// that plays what it renders at once, or none that ever rewrites (the null device, the offline
// output), leaves it ungated: every rendered frame counts as committed at once.
//
// Threads. The output's side (ungate, follow, skip) is for one writer at a time: the output calls
// it from its connection thread or with the connection's lock held, and never waits or allocates
// in it. The readers' side is lock-free and may be called on any thread, the real-time ones
// included.
class PlayedTimeline {
public:
    // The most skips kept; older ones are forgotten. A reader asks about frames within the device's
    // latency of the present, and a skip takes an operator's change, so a few dozen reach far.
    static constexpr int kSkipCapacity = 64;
    // What committedFrame() gives while ungated: every frame rendered so far.
    static constexpr std::int64_t kEverything = std::numeric_limits<std::int64_t>::max();

    // Graph frames [from, to) the device never plays.
    struct Skip {
        std::int64_t from = 0;
        std::int64_t to = 0;
        bool operator==(const Skip&) const = default;
    };

    explicit PlayedTimeline(int sampleRate);

    PlayedTimeline(const PlayedTimeline&) = delete;
    PlayedTimeline& operator=(const PlayedTimeline&) = delete;

    int sampleRate() const { return m_sampleRate; }

    // --- The output (one writer at a time) ---
    // Every rendered frame counts as committed: the output plays what it renders, or there is no
    // device queue left that could change (stopped, paused at rest, closed).
    void ungate();
    // The device plays `heardFrame` at `atNanos` of the steady clock and goes on at the real pace;
    // it has been given the frames before `givenFrame`; a change can be written over what it holds
    // only beyond `horizonFrames` after the frame heard.
    void follow(std::int64_t heardFrame, std::int64_t atNanos, std::int64_t givenFrame, std::int64_t horizonFrames);
    // The device will never play graph frames [from, to). Published before the committed frame can
    // pass `from`. What a reader has already handed on (handedOnUpTo) stays handed on: the skip
    // begins after it, and after the skip before it.
    void skip(std::int64_t from, std::int64_t to);

    // --- Readers (any thread) ---
    bool isGated() const;
    // The graph frame before which nothing can change on the device any more; kEverything while
    // ungated.
    std::int64_t committedFrame() const { return committedFrameAt(steadyNanos()); }
    std::int64_t committedFrameAt(std::int64_t nanos) const;
    // The earliest skip that ends after `frame` (it may begin before it), if one is kept.
    std::optional<Skip> nextSkipAfter(std::int64_t frame) const;
    // How many frames before `frame` the device skipped, since the graph began: a frame the device
    // played is its `frame - framesSkippedBefore(frame)`-th, so the frames either side of a skip
    // follow on.
    std::int64_t framesSkippedBefore(std::int64_t frame) const;
    // A reader hands the frames before `frame` on to its consumers: no skip published later
    // takes them back.
    void noteHandedOn(std::int64_t frame);
    std::int64_t handedOnUpTo() const { return m_handedOn.load(std::memory_order_acquire); }

    // The steady clock follow() and committedFrame() count on, in nanoseconds.
    static std::int64_t steadyNanos();

private:
    // A kept skip: `index` is its place in the order of publication, -1 while the slot is rewritten
    // (each slot is a small sequence lock, so a reader never takes a half-written skip).
    struct SkipSlot {
        std::atomic<std::int64_t> index{-1};
        std::atomic<std::int64_t> from{0};
        std::atomic<std::int64_t> to{0};
        std::atomic<std::int64_t> skippedBefore{0};
    };
    struct KeptSkip {
        Skip skip;
        std::int64_t skippedBefore = 0;
    };
    // The skip published `index`-th, when it is still kept.
    std::optional<KeptSkip> keptSkip(std::int64_t index) const;
    // Hands the kept skips to `visit` (bool(const KeptSkip&): go on?), newest first.
    template <typename Visit>
    void visitNewestFirst(const Visit& visit) const;

    const int m_sampleRate;

    // The device's pace, under a sequence lock (odd while the writer changes it).
    std::atomic<std::uint64_t> m_sequence{0};
    std::atomic<bool> m_gated{false};
    std::atomic<std::int64_t> m_heardFrame{0};
    std::atomic<std::int64_t> m_heardNanos{0};
    std::atomic<std::int64_t> m_givenFrame{0};
    std::atomic<std::int64_t> m_horizonFrames{0};

    std::array<SkipSlot, kSkipCapacity> m_skips;
    std::atomic<std::int64_t> m_skipCount{0};
    // Writer only: where the last skip ended, and the frames skipped up to there.
    std::int64_t m_lastSkipEnd = std::numeric_limits<std::int64_t>::min();
    std::int64_t m_skippedTotal = 0;

    std::atomic<std::int64_t> m_handedOn{std::numeric_limits<std::int64_t>::min()};
};

} // namespace kestovane
