#include "ProgramCaptureTestSupport.h"
#include "TestHome.h"

#include "platform/audio/PlayedTimeline.h"
#include "playout/ProgramAudioTapBox.h"
#include "playout/ProgramCaptureState.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using namespace kestovane;
using namespace kestovane::test;

namespace {

constexpr AudioFormat kFormat{48000, 2};

std::vector<float> block(int frames, float value)
{
    return std::vector<float>(std::size_t(2 * frames), value);
}

class ProgramAudioTapBoxTest : public KestovaneTest {
protected:
    // Renders one block of `frames` frames at `value` through the box, as the audio thread would.
    std::vector<float> render(ProgramAudioTapBox& box, int frames, float value)
    {
        std::vector<float> samples = block(frames, value);
        box.process(samples.data(), frames);
        return samples;
    }

    ProgramCaptureState state;
    std::shared_ptr<RecordingCaptureSink> sink = std::make_shared<RecordingCaptureSink>();
};

} // namespace

TEST_F(ProgramAudioTapBoxTest, TheHeardAudioGetsThePlaybackGainAndIsCopiedOnlyWhileSomebodyListens)
{
    ProgramAudioTapBox box(QStringLiteral("A"), state, 2.0f);
    EXPECT_EQ(box.deliveryQueueLabel(), "Kestovane.ProgramAudioTap");

    // Not prepared yet: the audio passes untouched and nothing is captured.
    state.addSink(sink);
    EXPECT_EQ(render(box, 64, 0.6f), block(64, 0.6f));
    box.waitUntilDelivered();
    EXPECT_TRUE(sink->blocks().empty());

    box.prepare(kFormat);
    ASSERT_TRUE(box.format().has_value());
    EXPECT_EQ(box.format()->sampleRate, 48000);
    EXPECT_EQ(render(box, 0, 0.6f), block(0, 0.6f));

    // Gain 2 on 0.6 runs into the soft knee: 0.985 + 0.015 (1 - e^(-4 × 0.215)).
    const float clipped = 0.985f + 0.015f * (1.0f - std::exp(-4.0f * 0.215f));
    state.removeSink(sink);
    for (float sample : render(box, 64, 0.6f)) {
        ASSERT_NEAR(sample, clipped, 1e-6f);
    }
    box.waitUntilDelivered();
    EXPECT_TRUE(sink->blocks().empty());
    EXPECT_EQ(box.blocksDelivered(), 0);

    // The copy carries what is heard: the playback gain and the soft clip.
    state.addSink(sink);
    const std::vector<float> heard = render(box, 64, 0.6f);
    box.waitUntilDelivered();
    ASSERT_EQ(sink->blocks().size(), 1u);
    EXPECT_EQ(sink->blocks()[0].samples, heard);
    EXPECT_EQ(sink->blocks()[0].label, "A");
    EXPECT_EQ(sink->blocks()[0].sampleRate, 48000);
}

TEST_F(ProgramAudioTapBoxTest, EachBlockIsRampedFromThePreviousCaptureGainToTheCurrentOneInRenderOrder)
{
    state.setGains({1.0f, 0.5f, 0.25f});
    state.addSink(sink);
    ProgramAudioTapBox box(QStringLiteral("B"), state, 1.0f);
    box.prepare(kFormat);

    // A new tap starts from the gain in force, not from full level.
    render(box, 100, 1.0f);
    box.waitUntilDelivered();
    state.setGains({1.0f, 0.25f, 0.25f});
    render(box, 100, 1.0f);
    render(box, 100, 1.0f);
    box.waitUntilDelivered();
    state.setGains({1.0f, 0.2504f, 0.25f}); // a move within 0.0005 is no ramp
    render(box, 1, 1.0f);
    box.waitUntilDelivered();

    const std::vector<float> left = sink->left(QStringLiteral("B"));
    ASSERT_EQ(left.size(), 301u);
    for (int i = 0; i < 100; ++i) {
        ASSERT_FLOAT_EQ(left[i], 0.5f) << i;
        ASSERT_NEAR(left[100 + i], 0.5f - 0.25f * float(i) / 99.0f, 1e-6f) << i;
        ASSERT_FLOAT_EQ(left[200 + i], 0.25f) << i;
    }
    EXPECT_FLOAT_EQ(left[300], 0.2504f);
}

// The delivery queue runs at normal priority and a busy machine holds it up: the box keeps the
// blocks of more than two seconds meanwhile, in order and with their place on the timeline, and
// only a ring that is full leaves a block uncaptured.
TEST_F(ProgramAudioTapBoxTest, ADeliveryQueueHeldUpForTwoSecondsLosesNothingAndOnlyAFullRingLeavesBlocksUncaptured)
{
    state.addSink(sink);
    ProgramAudioTapBox box(QStringLiteral("A"), state, 1.0f);
    box.prepare(kFormat);
    constexpr int kBlock = 1024;
    const auto renderAt = [&](int index) {
        std::vector<float> samples = block(kBlock, float(index));
        box.processAt(samples.data(), kBlock, std::int64_t(index) * kBlock);
    };

    sink->setGateOpen(false); // the consumer, and so the delivery queue, does not return
    const int twoSeconds = 2 * kFormat.sampleRate / kBlock + 1;
    int rendered = 0;
    for (; rendered < twoSeconds; ++rendered) {
        renderAt(rendered);
    }
    EXPECT_EQ(box.blocksNotCaptured(), 0);
    // The ring takes blocks until it is full (the delivery queue may have taken the first out).
    const int ringBlocks = ProgramAudioTapBox::kCushionFrames / kBlock;
    while (box.blocksNotCaptured() == 0 && rendered <= ringBlocks + 1) {
        renderAt(rendered++);
    }
    ASSERT_EQ(box.blocksNotCaptured(), 1);
    const int missing = rendered - 1;
    EXPECT_GE(missing, ringBlocks);
    sink->setGateOpen(true);
    box.waitUntilDelivered();
    renderAt(rendered++);
    box.waitUntilDelivered();

    const std::vector<RecordingCaptureSink::Block> blocks = sink->blocks();
    ASSERT_EQ(int(blocks.size()), rendered - 1);
    for (int i = 0; i < rendered - 1; ++i) {
        const int index = i < missing ? i : i + 1;
        ASSERT_EQ(blocks[std::size_t(i)].samples.front(), float(index)) << i;
        ASSERT_EQ(blocks[std::size_t(i)].timelineFrame, std::int64_t(index) * kBlock) << i;
    }
}

TEST_F(ProgramAudioTapBoxTest, OfflinePacingWaitsForRoomInsteadOfDroppingTheBlock)
{
    state.addSink(sink);
    ProgramAudioTapBox box(QStringLiteral("Overlay"), state, 1.0f, ProgramAudioTapBox::Pacing::offline);
    box.prepare(kFormat);
    sink->setGateOpen(false);
    for (int i = 0; i < ProgramAudioTapBox::kCushionFrames / 512 + 1; ++i) {
        render(box, 512, float(i)); // the ring is full and one block is with the consumer
    }
    sink->setGateOpen(true);
    for (int i = 0; i < 200; ++i) {
        render(box, 512, float(i));
    }
    box.waitUntilDelivered();
    EXPECT_EQ(box.blocksNotCaptured(), 0);
    EXPECT_EQ(sink->left(QStringLiteral("Overlay")).size(), std::size_t(ProgramAudioTapBox::kCushionFrames / 512 + 1 + 200) * 512u);
}

namespace {

// A device whose committed frame is wherever the test puts it.
void commitUpTo(PlayedTimeline& timeline, std::int64_t frame)
{
    const std::int64_t anHourOn = PlayedTimeline::steadyNanos() + 3600LL * 1'000'000'000;
    timeline.follow(frame, anHourOn, frame, 0);
}

// Keeps, with every block, the timeline's committed frame as the block arrived.
class CommitWatchingSink : public RecordingCaptureSink {
public:
    explicit CommitWatchingSink(std::shared_ptr<PlayedTimeline> timeline)
        : m_timeline(std::move(timeline))
    {
    }
    void receiveProgramBuffer(const ProgramAudioBuffer& buffer, const QString& deckLabel) override
    {
        {
            std::lock_guard guard(m_lock);
            m_committedAtArrival.push_back(m_timeline->committedFrame());
        }
        RecordingCaptureSink::receiveProgramBuffer(buffer, deckLabel);
    }
    std::vector<std::int64_t> committedAtArrival() const
    {
        std::lock_guard guard(m_lock);
        return m_committedAtArrival;
    }

private:
    std::shared_ptr<PlayedTimeline> m_timeline;
    mutable std::mutex m_lock;
    std::vector<std::int64_t> m_committedAtArrival;
};

class PlayedTapBoxTest : public ProgramAudioTapBoxTest {
protected:
    static constexpr int kBlock = 100;
    // Renders the blocks [first, first + count) of kBlock frames on the graph's timeline, each
    // sample telling its graph frame.
    void renderBlocks(ProgramAudioTapBox& box, int first, int count)
    {
        for (int index = first; index < first + count; ++index) {
            std::vector<float> samples(2 * kBlock);
            for (int i = 0; i < kBlock; ++i) {
                samples[std::size_t(2 * i)] = samples[std::size_t(2 * i + 1)] = float(index * kBlock + i);
            }
            box.processAt(samples.data(), kBlock, std::int64_t(index) * kBlock);
        }
    }

    std::shared_ptr<PlayedTimeline> timeline = std::make_shared<PlayedTimeline>(kFormat.sampleRate);
};

} // namespace

// A block reaches the consumers only once the device can no longer change it, and the box that
// waits for the device is destroyed at once.
TEST_F(PlayedTapBoxTest, ABlockIsHandedOnOnlyOnceTheDeviceCommittedItsEnd)
{
    auto watching = std::make_shared<CommitWatchingSink>(timeline);
    state.addSink(watching);
    auto box = std::make_unique<ProgramAudioTapBox>(QStringLiteral("A"), state, 1.0f, ProgramAudioTapBox::Pacing::realTime, timeline);
    box->prepare(kFormat);
    commitUpTo(*timeline, 0);
    renderBlocks(*box, 0, 5);
    for (std::int64_t committed = 0; committed <= 5 * kBlock; committed += 10) {
        commitUpTo(*timeline, committed);
    }
    box->waitUntilDelivered();

    const std::vector<std::int64_t> committed = watching->committedAtArrival();
    const std::vector<RecordingCaptureSink::Block> blocks = watching->blocks();
    ASSERT_EQ(blocks.size(), 5u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_GE(committed[i], blocks[i].timelineFrame + blocks[i].frames) << i;
        EXPECT_EQ(blocks[i].timelineFrame, std::int64_t(i) * kBlock);
    }

    renderBlocks(*box, 5, 1); // never committed
    box.reset();
    EXPECT_EQ(watching->blocks().size(), 5u);
}

// The frames the device skipped at a rewrite are left out, and what the device played either side
// of the seam reaches the consumers as one run: each block's timeline frame follows on from the
// one before. An ungated timeline (an output that never rewrites) hands every block on whole.
TEST_F(PlayedTapBoxTest, TheFramesTheDeviceSkippedAreLeftOutAndTheRunGoesOnAcrossTheSeam)
{
    const struct {
        const char* name;
        std::vector<PlayedTimeline::Skip> skips;
        bool gated;
        std::vector<std::pair<int, int>> playedRanges;
    } cases[] = {
        {"ungated", {}, false, {{0, 500}}},
        {"nothing skipped", {}, true, {{0, 500}}},
        {"within a block", {{120, 180}}, true, {{0, 120}, {180, 500}}},
        {"across blocks and a whole block", {{150, 250}, {300, 400}}, true, {{0, 150}, {250, 300}, {400, 500}}},
        {"from a block's start to another's end", {{100, 300}}, true, {{0, 100}, {300, 500}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto played = std::make_shared<PlayedTimeline>(kFormat.sampleRate);
        auto recording = std::make_shared<RecordingCaptureSink>();
        ProgramCaptureState rowState;
        rowState.addSink(recording);
        ProgramAudioTapBox box(QStringLiteral("A"), rowState, 1.0f, ProgramAudioTapBox::Pacing::realTime, played);
        box.prepare(kFormat);
        if (row.gated) {
            commitUpTo(*played, 0);
        }
        renderBlocks(box, 0, 5);
        for (const PlayedTimeline::Skip& skip : row.skips) {
            played->skip(skip.from, skip.to);
        }
        if (row.gated) {
            commitUpTo(*played, 5 * kBlock);
        }
        box.waitUntilDelivered();

        std::vector<float> expected;
        for (const auto& [from, to] : row.playedRanges) {
            for (int frame = from; frame < to; ++frame) {
                expected.push_back(float(frame));
            }
        }
        EXPECT_EQ(recording->left(QStringLiteral("A")), expected);
        std::int64_t runEnd = 0;
        for (const RecordingCaptureSink::Block& block : recording->blocks()) {
            EXPECT_EQ(block.timelineFrame, runEnd) << "a hole in the run";
            runEnd = block.timelineFrame + block.frames;
        }
    }
}

// The capture gain in force as a block is rendered goes with it: the stream's ducks and fades line
// up with the device's however long the block waits for the device.
TEST_F(PlayedTapBoxTest, TheCaptureGainIsTheOneInForceWhenTheBlockWasRendered)
{
    state.addSink(sink);
    ProgramAudioTapBox box(QStringLiteral("B"), state, 1.0f, ProgramAudioTapBox::Pacing::realTime, timeline);
    box.prepare(kFormat);
    commitUpTo(*timeline, 0);
    state.setGains({1.0f, 0.5f, 1.0f});
    renderBlocks(box, 1, 1);
    state.setGains({1.0f, 0.25f, 1.0f});
    renderBlocks(box, 2, 1);
    state.setGains({1.0f, 1.0f, 1.0f}); // after both were rendered, before the device played them
    commitUpTo(*timeline, 3 * kBlock);
    box.waitUntilDelivered();

    const std::vector<float> left = sink->left(QStringLiteral("B"));
    ASSERT_EQ(left.size(), std::size_t(2 * kBlock));
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_FLOAT_EQ(left[std::size_t(i)], 0.5f * float(kBlock + i)) << i;
        const float ramp = 0.5f - 0.25f * float(i) / float(kBlock - 1);
        ASSERT_NEAR(left[std::size_t(kBlock + i)], ramp * float(2 * kBlock + i), 1e-3f) << i;
    }
}

TEST(ProgramCaptureStateTest, LabelsPickTheirGainAndConsumersAreHeldWeaklyInTheOrderTheyCame)
{
    ProgramCaptureState state;
    state.setGains({0.1f, 0.2f, 0.3f});
    const struct {
        const char16_t* label;
        float gain;
    } labels[] = {{u"A", 0.1f}, {u"B", 0.2f}, {u"Overlay", 0.3f}, {u"O", 0.3f}, {u"X", 0.1f}, {u"", 0.1f}};
    for (const auto& row : labels) {
        EXPECT_EQ(state.gain(row.label), row.gain) << QString::fromUtf16(row.label).toStdString();
    }

    auto first = std::make_shared<RecordingCaptureSink>();
    auto second = std::make_shared<RecordingCaptureSink>();
    EXPECT_FALSE(state.hasConsumers());
    state.addSink(first);
    state.addSink(second);
    state.addSink(first);
    ProgramCaptureState sameState = state; // a handle on the same table
    EXPECT_EQ(sameState.sinks(), (ProgramCaptureState::SinkList{first, second}));

    first.reset(); // a consumer that goes away drops out by itself
    EXPECT_EQ(state.consumerCount(), 1);
    EXPECT_EQ(state.sinks(), (ProgramCaptureState::SinkList{second}));
    state.removeSink(second);
    EXPECT_EQ(state.consumerCount(), 0);
    EXPECT_FALSE(state.hasConsumers());
}

TEST(ProgramAudioBufferTest, GainRampsReachTheirEndsAndSmallMovesAreConstant)
{
    const struct {
        int frames;
        float start;
        float end;
        std::vector<float> left;
    } cases[] = {
        {1, 0.5f, 1.0f, {0.5f}},                // one frame: the start gain
        {2, 0.5f, 1.0f, {0.5f, 1.0f}},
        {3, 1.0f, 0.0f, {1.0f, 0.5f, 0.0f}},
        {2, 0.3f, 0.3004f, {0.3004f, 0.3004f}}, // within 0.0005: the end gain alone
        {2, 1.0f, 1.0f, {2.0f, 2.0f}},          // unity: untouched
        {0, 0.5f, 1.0f, {}},
    };
    for (const auto& row : cases) {
        ProgramAudioBuffer buffer(8);
        const std::vector<float> twos(16, 2.0f);
        buffer.fill(twos.data(), row.frames, kFormat);
        applyGainRamp(buffer, row.start, row.end);
        std::vector<float> left;
        for (int frame = 0; frame < buffer.frameLength(); ++frame) {
            left.push_back(buffer.samples()[std::size_t(2 * frame)] / (row.end == 1.0f && row.start == 1.0f ? 1.0f : 2.0f));
            EXPECT_EQ(buffer.samples()[std::size_t(2 * frame)], buffer.samples()[std::size_t(2 * frame + 1)]);
        }
        ASSERT_EQ(left.size(), row.left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            EXPECT_NEAR(left[i], row.left[i], 1e-6f) << row.frames << " " << row.start << " " << row.end;
        }
    }
}
