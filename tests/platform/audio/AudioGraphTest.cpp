// The render graph on its own: source nodes at other rates, mixers and their volumes, player
// nodes playing segments from an exact frame, and hand-over between the main thread and a real
// audio thread.

#include "AudioTestSupport.h"
#include "PlaybackRig.h"

#include "platform/audio/MediaPlayer.h"
#include "platform/audio/MixerNode.h"
#include "platform/audio/PlayerNode.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace kestovane::test {
namespace {

class AudioGraphRendering : public PlaybackRig {};

// A sine generator for a source node, at its own rate.
SourceNode::Callback sine(double frequency, double amplitude, int sampleRate)
{
    auto phase = std::make_shared<double>(0.0);
    return [=](float* out, int frames) {
        for (int i = 0; i < frames; ++i) {
            const auto value = float(amplitude * std::sin(*phase));
            out[2 * i] = value;
            out[2 * i + 1] = value;
            *phase += 2 * std::numbers::pi * frequency / sampleRate;
        }
    };
}

SourceNode::Callback constant(float value)
{
    return [value](float* out, int frames) { std::fill(out, out + 2 * frames, value); };
}

TEST_F(AudioGraphRendering, sourceNodeIsConvertedToTheGraphRate)
{
    for (const int sourceRate : {48000, 44100, 96000, 22050}) {
        SCOPED_TRACE(sourceRate);
        output.clearRecording();
        SourceNode* source = graph.addSourceNode(sine(1000, 0.5, sourceRate), sourceRate);
        graph.connectNode(source);
        clock.advance(1.0);
        graph.removeNode(source);

        const StereoSignal signal{output.recorded()};
        EXPECT_EQ(signal.frames(), kRate);
        EXPECT_NEAR(signal.frequency(0, 2000, kRate - 2000, kRate), 1000.0, 0.05);
        EXPECT_NEAR(signal.rms(0, 2000, kRate - 2000), 0.5 / std::sqrt(2.0), 0.002);
        EXPECT_EQ(signal.channelDifference(), 0.0f);
    }
}

TEST_F(AudioGraphRendering, downsamplingKeepsToneAboveTheNewNyquistOut)
{
    // 30 kHz is above 24 kHz: converted naively it would fold back to 18 kHz at full level.
    SourceNode* source = graph.addSourceNode(sine(30000, 0.5, 96000), 96000);
    graph.connectNode(source);
    clock.advance(0.5);
    const StereoSignal signal{output.recorded()};
    EXPECT_LT(signal.rms(0, 1000, signal.frames()), 0.005);
}

TEST_F(AudioGraphRendering, mixerAppliesInputAndOutputVolumes)
{
    MixerNode* bus = graph.addMixerNode();
    SourceNode* a = graph.addSourceNode(constant(0.5f), kRate);
    SourceNode* b = graph.addSourceNode(constant(0.25f), kRate);
    ASSERT_TRUE(graph.connectNode(a, bus, 0.5f));
    ASSERT_TRUE(graph.connectNode(b, bus, 1.0f));
    ASSERT_TRUE(graph.connectNode(bus, nullptr, 1.0f));
    bus->setOutputVolume(0.5f);
    graph.mainMixer().setInputVolume(bus, 2.0f);

    EXPECT_FALSE(graph.connectNode(bus, bus)) << "a mixer cannot feed itself";
    MixerNode* inner = graph.addMixerNode();
    ASSERT_TRUE(graph.connectNode(inner, bus));
    EXPECT_FALSE(graph.connectNode(bus, inner)) << "nor close a loop through another mixer";

    clock.advance(0.1);
    EXPECT_EQ(left(0), (0.25f + 0.25f) * 0.5f * 2.0f);

    graph.disconnectNode(a);
    clock.advance(0.1);
    EXPECT_EQ(right(frames() - 1), 0.25f * 0.5f * 2.0f);
    EXPECT_EQ(bus->inputVolume(a), 0.0f);
}

// The streaming mix renders on at volume 0 with no monitor, so that its tap keeps its pace.
TEST_F(AudioGraphRendering, aMixerHeldSilentStillPullsItsInputsAndOpensAtTheirNewVolumes)
{
    MixerNode* bus = graph.addMixerNode();
    auto pulled = std::make_shared<std::int64_t>(0);
    SourceNode* source = graph.addSourceNode(
        [pulled](float* out, int frames) {
            *pulled += frames;
            std::fill(out, out + 2 * frames, 0.5f);
        },
        kRate);
    ASSERT_TRUE(graph.connectNode(source, bus, 1.0f));
    ASSERT_TRUE(graph.connectNode(bus, nullptr, 1.0f));
    bus->setOutputVolume(0.0f);
    clock.advance(0.1);
    bus->setInputVolume(source, 0.5f);
    clock.advance(0.1);
    EXPECT_EQ(*pulled, frames());
    EXPECT_EQ(firstSound(), -1) << "held at 0, nothing is heard";

    const std::int64_t opened = frames();
    bus->setOutputVolume(1.0f);
    clock.advance(0.1);
    // Only the output ramps up: the input already plays at the volume it was given meanwhile.
    EXPECT_GT(left(opened), 0.0f);
    EXPECT_EQ(left(opened + 1), 2 * left(opened));
    EXPECT_EQ(right(frames() - 1), 0.5f * 0.5f);
}

// A hand-over between two outputs ramps a mixer's output on the audio thread, from the frame it
// was asked to wait for, straight to its end, whatever the blocks; a volume set meanwhile ends it.
TEST_F(AudioGraphRendering, aMixerRampWaitsItsFramesThenRunsStraightToItsEnd)
{
    SourceNode* source = graph.addSourceNode(constant(1.0f), kRate);
    ASSERT_TRUE(graph.connectNode(source, nullptr, 1.0f));
    MixerNode& main = graph.mainMixer();
    main.setOutputVolume(0.0f);
    clock.advance(0.1);
    const std::int64_t asked = frames();
    constexpr std::int64_t kDelay = 1000;
    constexpr std::int64_t kRamp = 2400;
    main.rampOutputVolume(0.8f, kRamp, kDelay);
    EXPECT_EQ(main.outputVolume(), 0.8f) << "the volume a ramp ends on";
    clock.advance(0.2);
    EXPECT_EQ(left(asked + kDelay - 1), 0.0f) << "the ramp waits its frames";
    EXPECT_GT(left(asked + kDelay), 0.0f);
    for (const std::int64_t at : {kRamp / 4, kRamp / 2, 3 * kRamp / 4}) {
        EXPECT_NEAR(left(asked + kDelay + at - 1), 0.8f * float(at) / float(kRamp), 1e-5f) << at;
    }
    EXPECT_EQ(left(asked + kDelay + kRamp - 1), 0.8f);
    EXPECT_EQ(right(frames() - 1), 0.8f);

    const std::int64_t back = frames();
    main.rampOutputVolume(0.0f, kRamp, 0);
    clock.advance(0.02);
    main.setOutputVolume(0.5f);
    clock.advance(0.1);
    EXPECT_LT(left(back + kRamp / 4), 0.8f) << "the ramp down began";
    EXPECT_EQ(right(frames() - 1), 0.5f) << "a volume set meanwhile ended it";
}

TEST_F(AudioGraphRendering, playerNodeSegmentStartsOnItsFrameAndReportsCompletion)
{
    const QString path = indexFile("index.wav", 1.0);
    PlayerNode* node = graph.addPlayerNode();
    graph.connectNode(node);
    clock.advance(0.01);
    const std::int64_t startFrame = graph.currentFrame() + 1000;
    std::optional<bool> completed;
    double completedAt = -1;
    node->scheduleSegment(path, 0.1, 0.2, startFrame, [&](bool played) {
        completed = played;
        completedAt = clock.monotonicSeconds();
    });
    EXPECT_TRUE(node->isPlaying());
    clock.advance(0.5);

    EXPECT_EQ(completed, std::optional<bool>(true));
    EXPECT_FALSE(node->isPlaying());
    const std::int64_t segmentEnd = startFrame + 4800;
    EXPECT_GE(completedAt, graph.secondsFor(segmentEnd));
    EXPECT_LT(completedAt, graph.secondsFor(segmentEnd + output.blockFrames()));
    EXPECT_EQ(left(startFrame - 1), 0.0f);
    EXPECT_EQ(frameIndexAt(left(startFrame)), 4800);
    EXPECT_EQ(frameIndexAt(left(segmentEnd - 1)), 9599);
    EXPECT_EQ(firstSound(segmentEnd), -1) << "silent after the segment";

    // Stopping a segment that is still to come completes it with false, and nothing sounds.
    output.clearRecording();
    completed.reset();
    node->scheduleSegment(path, 0.0, std::nullopt, graph.currentFrame() + 100, [&](bool played) { completed = played; });
    node->stop();
    EXPECT_EQ(completed, std::optional<bool>(false));
    clock.advance(0.1);
    EXPECT_EQ(firstSound(), -1);
}

TEST_F(AudioGraphRendering, segmentOfAMissingFileCompletesUnplayed)
{
    PlayerNode* node = graph.addPlayerNode();
    graph.connectNode(node);
    std::optional<bool> completed;
    node->scheduleSegment(home.file("gone.wav"), 0.0, std::nullopt, std::nullopt, [&](bool played) { completed = played; });
    clock.advance(0.1);
    EXPECT_EQ(completed, std::optional<bool>(false));
}

// A real-time output renders on its own thread and leaves the events to the graph's poll on the
// clock. Here the test thread plays that thread; it waits for decoded data only to stay exact.
// A graph on the test's ManualClock, and a file of 4,800 frames at 0.5 for its players.
class AudioGraphPolling : public testing::Test {
protected:
    AudioGraphPolling() { Clock::setShared(&clock); }
    ~AudioGraphPolling() override { Clock::setShared(nullptr); }
    void SetUp() override
    {
        ASSERT_TRUE(writeFloatWav(path, 48000, generateFrames(4800, [](std::int64_t, int) { return 0.5f; })));
    }

    ManualClock clock;
    TestHome home;
    const QString path = home.file("short.wav");
};

TEST_F(AudioGraphPolling, eventsOfARealTimeOutputArriveWithThePoll)
{
    {
        AudioGraph graph;
        MediaPlayer player;
        player.setOutput(&graph);
        player.replaceCurrentItem(path);
        int ends = 0;
        QObject::connect(&player, &MediaPlayer::didPlayToEndTime, [&] { ++ends; });
        player.play();
        graph.startEventPolling();

        std::vector<float> block(2 * 512);
        for (int i = 0; i < 20; ++i) {
            graph.waitForDecodedData(512);
            graph.render(block.data(), 512);
        }
        EXPECT_EQ(ends, 0) << "nothing is delivered from the render itself";
        clock.advance(AudioGraph::kEventPollSeconds);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(player.rate(), 0.0);
        EXPECT_EQ(player.currentFrame(), 4800);
    }
    EXPECT_EQ(clock.pendingTimerCount(), 0) << "the poll ends with its graph";
}


// At rest (no player playing or waiting to start, no source) nothing can raise an event: the poll
// slows to a few times a second and the graph says so to what renders it. A play, or a source
// added, brings the quick poll back at once and tells the renderer; the end of the play rests
// the graph again.
TEST_F(AudioGraphPolling, aGraphAtRestPollsSlowlyUntilSomethingPlays)
{
    AudioGraph graph;
    {
        int restEnds = 0;
        int restBegins = 0;
        const AudioGraph::RestWatchId watch = graph.watchRest([&](bool atRest) { ++(atRest ? restBegins : restEnds); });
        MediaPlayer player;
        player.setOutput(&graph);
        player.replaceCurrentItem(path);
        graph.startEventPolling();
        EXPECT_FALSE(graph.isAtRest());
        clock.advance(AudioGraph::kEventPollSeconds);
        EXPECT_TRUE(graph.isAtRest()) << "a loaded player that does not play";
        EXPECT_EQ(restBegins, 1);
        EXPECT_EQ(graph.eventPollInterval(), AudioGraph::kRestingEventPollSeconds);

        player.play();
        EXPECT_FALSE(graph.isAtRest());
        EXPECT_EQ(restEnds, 1);
        EXPECT_EQ(graph.eventPollInterval(), AudioGraph::kEventPollSeconds);
        int ends = 0;
        QObject::connect(&player, &MediaPlayer::didPlayToEndTime, [&] { ++ends; });
        std::vector<float> block(2 * 512);
        for (int i = 0; i < 20; ++i) {
            graph.waitForDecodedData(512);
            graph.render(block.data(), 512);
        }
        clock.advance(AudioGraph::kEventPollSeconds);
        EXPECT_EQ(ends, 1) << "the end arrives with the quick poll";
        clock.advance(AudioGraph::kEventPollSeconds);
        EXPECT_TRUE(graph.isAtRest());
        EXPECT_EQ(restBegins, 2);

        graph.addSourceNode(constant(0.1f), 48000);
        EXPECT_FALSE(graph.isAtRest()) << "a source may feed the graph at any time";
        EXPECT_EQ(restEnds, 2);
        clock.advance(1.0);
        EXPECT_FALSE(graph.isAtRest());
        EXPECT_EQ(restBegins, 2);
        graph.unwatchRest(watch);
    }
}

// A source that says it has nothing to play rests like an idle player; the first poll that finds
// it has audio again ends the rest, and a source without the test never rests.
TEST_F(AudioGraphPolling, aSourceWithNothingToPlayLetsTheGraphRest)
{
    AudioGraph graph;
    bool hasAudio = false;
    int restEnds = 0;
    const AudioGraph::RestWatchId watch = graph.watchRest([&](bool atRest) { restEnds += atRest ? 0 : 1; });
    SourceNode* source = graph.addSourceNode(constant(0.1f), 48000);
    source->setRestsWhen([&] { return !hasAudio; });
    graph.connectNode(source);
    graph.startEventPolling();
    clock.advance(AudioGraph::kEventPollSeconds);
    EXPECT_TRUE(graph.isAtRest());

    hasAudio = true;
    clock.advance(AudioGraph::kEventPollSeconds);
    EXPECT_TRUE(graph.isAtRest()) << "the resting poll comes a little later";
    clock.advance(AudioGraph::kRestingEventPollSeconds);
    EXPECT_FALSE(graph.isAtRest());
    EXPECT_EQ(restEnds, 1);
    EXPECT_EQ(graph.eventPollInterval(), AudioGraph::kEventPollSeconds);

    hasAudio = false;
    graph.addSourceNode(constant(0.1f), 48000);
    clock.advance(1.0);
    EXPECT_FALSE(graph.isAtRest()) << "a source without the test may feed the graph at any time";
    graph.unwatchRest(watch);
}

// The silence of a rest that ended while its renderer slept: sources render silence without being
// asked for audio, which stays for the frames after it, and the timeline moves on over it.
TEST_F(AudioGraphPolling, aRestsSilenceKeepsTheSourcesAudioForAfterIt)
{
    AudioGraph graph;
    int callbackFrames = 0;
    SourceNode* source = graph.addSourceNode(
        [&](float* out, int frames) {
            callbackFrames += frames;
            std::fill(out, out + 2 * frames, 0.25f);
        },
        48000);
    graph.connectNode(source);
    std::vector<float> block(2 * 480, 1.0f);

    graph.renderRest(block.data(), 480);
    EXPECT_EQ(callbackFrames, 0);
    EXPECT_EQ(*std::max_element(block.begin(), block.end()), 0.0f);
    EXPECT_EQ(graph.currentFrame(), 480);

    graph.render(block.data(), 480);
    EXPECT_EQ(callbackFrames, 480);
    EXPECT_EQ(block.front(), 0.25f);
    EXPECT_EQ(graph.currentFrame(), 960);
}

// What renders a resting graph may throw its audio away (a paused device's paced renderer): it is
// told of the rest's end, and makes way, before the audio thread can see the play. Whatever it
// renders up to then is silence, and the song still starts on its first frame. A watcher that
// removes another from its own call leaves that one uncalled.
TEST_F(AudioGraphPolling, theRestEndsBeforeThePlayReachesTheAudioThread)
{
    AudioGraph graph;
    MediaPlayer player;
    player.setOutput(&graph);
    player.replaceCurrentItem(path);
    graph.startEventPolling();
    clock.advance(AudioGraph::kEventPollSeconds);
    ASSERT_TRUE(graph.isAtRest());

    std::vector<float> block(2 * 256);
    float peakInWatcher = -1.0f;
    int laterCalls = 0;
    AudioGraph::RestWatchId later = 0;
    const AudioGraph::RestWatchId first = graph.watchRest([&](bool atRest) {
        if (!atRest) {
            graph.waitForDecodedData(256);
            graph.render(block.data(), 256);
            peakInWatcher = *std::max_element(block.begin(), block.end());
            graph.unwatchRest(later);
        }
    });
    later = graph.watchRest([&](bool) { ++laterCalls; });
    player.play();
    EXPECT_EQ(peakInWatcher, 0.0f) << "the play was rendered before the rest's end was told";
    EXPECT_EQ(laterCalls, 0);

    graph.waitForDecodedData(256);
    graph.render(block.data(), 256);
    EXPECT_EQ(block.front(), 0.5f) << "the song's first frame";
    EXPECT_EQ(player.currentFrame(), 256);
    graph.unwatchRest(first);
}
// A tap that notes the thread it dies on.
class CountingTap : public AudioProcessingTap {
public:
    explicit CountingTap(std::atomic<int>& offMainThread) : m_offMainThread(offMainThread) {}
    ~CountingTap() override
    {
        if (QThread::currentThread() != qApp->thread()) {
            ++m_offMainThread;
        }
    }
    void prepare(const AudioFormat&) override {}
    void process(float* interleaved, int frames) override { interleaved[2 * frames - 1] += 0.0f; }

private:
    std::atomic<int>& m_offMainThread;
};

// Renders on a thread of its own, as a device output does, while the main thread rebuilds
// everything the audio thread reads. Nothing may be freed under the audio thread, and what it
// held goes away on the main thread once it has let go.
TEST(AudioGraphHandOver, mainThreadChangesWhileAnAudioThreadRenders)
{
    ManualClock clock;
    Clock::setShared(&clock);
    TestHome home;
    const QString path = home.file("tone.wav");
    ASSERT_TRUE(writeFloatWav(path, 48000, generateFrames(48000, [](std::int64_t n, int) { return float(n % 100) / 100.0f; })));
    AudioGraph graph;
    std::atomic<bool> rendering{true};
    std::atomic<std::int64_t> blocks{0};
    std::thread audioThread([&] {
        std::vector<float> buffer(2 * 256);
        while (rendering.load()) {
            graph.render(buffer.data(), 256);
            ++blocks;
        }
    });

    std::atomic<int> tapsFreedOffMainThread{0};
    for (int round = 0; round < 200; ++round) {
        auto player = std::make_unique<MediaPlayer>();
        player->setOutput(&graph);
        player->replaceCurrentItem(path);
        player->setProcessingTap(std::make_shared<CountingTap>(tapsFreedOffMainThread));
        player->addBoundaryTimeObserver({0.01 * (round % 7)}, [] {});
        player->play();
        player->seek(0.5 * (round % 3));
        player->setProcessingTap(std::make_shared<CountingTap>(tapsFreedOffMainThread));
        SourceNode* source = graph.addSourceNode(constant(0.1f), 44100);
        graph.connectNode(source);
        graph.deliverPendingEvents();
        graph.removeNode(source);
        player.reset();
    }
    rendering = false;
    audioThread.join();
    graph.collectRetired();

    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(tapsFreedOffMainThread.load(), 0);
    Clock::setShared(nullptr);
}

} // namespace
} // namespace kestovane::test
