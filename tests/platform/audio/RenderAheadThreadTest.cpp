// The ring between a graph's render thread and the sound server's callback: the consumer never
// waits for the renderer, a renderer held up for less than the ring's depth is not heard, and a
// dry ring plays silence and picks up again on the very next rendered frame. No sound server: the
// test thread plays the server's callback.

#include "platform/audio/AudioGraph.h"
#include "platform/audio/RenderAheadThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kestovane::test {
namespace {

constexpr int kRenderAheadRate = 48000;
constexpr int kPullFrames = 480;

// A source whose samples count the frames it has rendered (1, 2, 3, ...), so that the consumer
// can tell whether any frame was dropped, repeated or replaced by silence. It can be held: the
// render thread then waits inside render() until it is let go, or for `stallSeconds` once.
class CountingSource {
public:
    explicit CountingSource(AudioGraph& graph)
    {
        graph.connectNode(graph.addSourceNode([this](float* interleaved, int frames) { fill(interleaved, frames); }, kRenderAheadRate));
    }
    void holdUntilReleased() { m_held.store(true); }
    void release() { m_held.store(false); }
    void stallOnceAfter(std::int64_t frames, double seconds)
    {
        m_stallAfter.store(frames);
        m_stallSeconds = seconds;
    }
    std::int64_t rendered() const { return m_count.load(); }

private:
    void fill(float* interleaved, int frames)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_held.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (const std::int64_t after = m_stallAfter.load(); after >= 0 && m_count.load() >= after) {
            m_stallAfter.store(-1);
            std::this_thread::sleep_for(std::chrono::duration<double>(m_stallSeconds));
        }
        for (int i = 0; i < frames; ++i) {
            const float value = float(m_count.fetch_add(1) + 1);
            interleaved[2 * i] = interleaved[2 * i + 1] = value;
        }
    }

    std::atomic<std::int64_t> m_count{0};
    std::atomic<bool> m_held{false};
    std::atomic<std::int64_t> m_stallAfter{-1};
    double m_stallSeconds = 0;
};

// Plays the server: pulls one block every `kPullFrames` of real time, as a device would.
class Listener {
public:
    explicit Listener(RenderAheadThread& ring) : m_ring(ring) {}

    // Pulls for `seconds` of audio at the real pace; each pull must return at once.
    void listen(double seconds)
    {
        const auto period = std::chrono::duration<double>(double(kPullFrames) / kRenderAheadRate);
        auto due = std::chrono::steady_clock::now();
        for (int n = 0; n < int(seconds * kRenderAheadRate / kPullFrames); ++n) {
            pullBlock();
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(due);
        }
    }
    // Pulls `frames` (whole blocks) as fast as the consumer can, without waiting for the renderer.
    void pullAtOnce(std::int64_t frames)
    {
        for (std::int64_t pulled = 0; pulled < frames; pulled += kPullFrames) {
            pullBlock();
        }
    }
    // Pulls the whole blocks the ring holds now: the renderer only adds to them meanwhile, so
    // these pulls never find it dry.
    void pullBuffered()
    {
        const std::int64_t buffered = m_ring.bufferedFrames();
        for (std::int64_t pulled = kPullFrames; pulled <= buffered; pulled += kPullFrames) {
            pullBlock();
        }
    }
    // Waits (bounded) until the renderer has filled the ring again.
    bool waitForRing(std::int64_t frames)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_ring.bufferedFrames() < frames && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return m_ring.bufferedFrames() >= frames;
    }
    // Every frame heard is the one after the previous non-silent one: nothing dropped or repeated.
    bool consecutive() const
    {
        float last = 0;
        for (float value : heard) {
            if (value == 0) {
                continue;
            }
            if (last != 0 && value != last + 1) {
                return false;
            }
            last = value;
        }
        return true;
    }
    std::int64_t silentFrames() const { return std::count(heard.begin(), heard.end(), 0.0f); }

    std::vector<float> heard;

private:
    void pullBlock()
    {
        m_ring.pull(m_block.data(), kPullFrames);
        for (int i = 0; i < kPullFrames; ++i) {
            heard.push_back(m_block[std::size_t(2 * i)]);
        }
    }

    RenderAheadThread& m_ring;
    std::vector<float> m_block = std::vector<float>(2 * kPullFrames);
};

class RenderAhead : public ::testing::Test {
protected:
    AudioGraph graph{kRenderAheadRate};
    CountingSource source{graph};
};

TEST_F(RenderAhead, aRendererHeldUpForLessThanTheRingsDepthIsNotHeard)
{
    RenderAheadThread ring(graph, 0.5, nullptr);
    ring.start();
    Listener listener(ring);
    ASSERT_TRUE(listener.waitForRing(ring.depthFrames()));
    source.stallOnceAfter(source.rendered() + kRenderAheadRate / 4, 0.2);
    listener.listen(1.5);
    ring.stop();

    EXPECT_EQ(listener.silentFrames(), 0);
    EXPECT_TRUE(listener.consecutive());
    EXPECT_EQ(listener.heard.front(), 1.0f) << "the first frame heard is the graph's first";
    const RenderAheadThread::Figures figures = ring.figures();
    EXPECT_EQ(figures.dryRuns, 0);
    EXPECT_GE(figures.worstLatenessSeconds, 0.2) << "the stall shows in the render lateness";
    EXPECT_LT(figures.lowestFillSeconds, 0.45) << "and in how low the ring got";
}

TEST_F(RenderAhead, aDryRingPlaysSilenceWithoutWaitingAndPicksUpOnTheNextFrame)
{
    // The pulls here are not paced: what is checked does not depend on timing, only on the
    // renderer being held, so a busy machine cannot add a dry stretch of its own.
    RenderAheadThread ring(graph, 0.05, nullptr);
    ring.start();
    Listener listener(ring);
    ASSERT_TRUE(listener.waitForRing(ring.depthFrames()));
    listener.pullBuffered();

    // The renderer is stuck inside the graph: the consumer's pulls still return, with silence.
    source.holdUntilReleased();
    listener.pullAtOnce(ring.depthFrames() + kRenderAheadRate * 3 / 10);
    const std::int64_t silentWhileHeld = listener.silentFrames();
    EXPECT_GT(silentWhileHeld, kRenderAheadRate / 10);
    const RenderAheadThread::Figures dry = ring.figures();
    EXPECT_EQ(dry.dryRuns, 1) << "one dry stretch, however many pulls it lasted";
    EXPECT_EQ(dry.dryFrames, silentWhileHeld);

    source.release();
    ASSERT_TRUE(listener.waitForRing(kPullFrames));
    listener.pullBuffered();
    ring.stop();
    EXPECT_NE(listener.heard.back(), 0.0f) << "sound again after the renderer caught up";
    EXPECT_TRUE(listener.consecutive()) << "nothing rendered was dropped or repeated around the dry stretch";
    EXPECT_EQ(ring.figures().dryRuns, 1);
}

TEST_F(RenderAhead, aRestartedRingBeginsAtTheGraphsPresentFrame)
{
    RenderAheadThread ring(graph, 0.05, nullptr);
    ring.start();
    Listener listener(ring);
    ASSERT_TRUE(listener.waitForRing(ring.depthFrames()));
    ring.stop();
    // Another renderer (the null device) moves the graph on in between.
    std::vector<float> elsewhere(2 * 4800);
    graph.render(elsewhere.data(), 4800);
    const std::int64_t renderedBefore = source.rendered();

    ring.start();
    Listener after(ring);
    ASSERT_TRUE(after.waitForRing(kPullFrames));
    after.listen(0.02);
    ring.stop();
    EXPECT_EQ(after.heard.front(), float(renderedBefore + 1)) << "nothing left over from before the stop";
}

} // namespace
} // namespace kestovane::test
