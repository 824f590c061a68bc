// The streaming service's program mix: sources summed at unity and limited, the capture routing
// that follows the need for the mix, the fan-out of tapped blocks and the on-air monitor's volume.

#include "AllocationCounter.h"
#include "ProgramMixFixture.h"
#include "PcmTestSignals.h"

#include "platform/audio/BlockTap.h"
#include "platform/audio/BroadcastPCMBufferPool.h"
#include "platform/audio/PeakLimiterNode.h"
#include "platform/foundation/SerialQueue.h"
#include "playout/ProgramAudioBuffer.h"
#include "playout/engine/ProgramOutput.h"
#include "streaming/ProgramMixFanOut.h"
#include "streaming/ProgramMixInlets.h"
#include "streaming/ProgramOutputSinkBox.h"

#include <latch>
#include <thread>

namespace kestovane::test {
namespace {

using Source = ProgramMixInlets::Source;

// A tapped block of `value`, written into a buffer of the fan-out's pool as the tap writes it.
std::unique_ptr<PcmBuffer> tappedBlock(ProgramMixFanOut& fanOut, float value = 0.25f)
{
    std::unique_ptr<PcmBuffer> written = fanOut.emptyBlock(2048);
    for (int channel = 0; channel < 2; ++channel) {
        std::fill_n(written->floatChannelData()[channel], 2048, value);
    }
    return written;
}

class ProgramMixTest : public ProgramMixFixture {
protected:
    bool registeredWithEngine(const BroadcastService& broadcast)
    {
        const auto sinks = engine.programOutput().programCaptureState().sinks();
        return std::find(sinks.begin(), sinks.end(), broadcast.captureInlets()) != sinks.end();
    }
};

TEST_F(ProgramMixTest, EverySourceIsHeardAtUnityInTheTappedBlocksAndBothMicrophonesContinuously)
{
    constexpr double kLevel = 0.1; // -20 dBFS
    load(engine.deckA(), toneFile("a.wav", 440, kLevel));
    load(engine.deckB(), toneFile("b.wav", 660, kLevel));
    load(engine.overlayPlayer(), toneFile("o.wav", 880, kLevel));
    micTones = {{CaptureMicrophone::main, 300, kLevel}, {CaptureMicrophone::second, 500, kLevel}};
    configure();
    service.addProgramOutputSink(sink);
    for (MediaPlayer* player : {engine.deckA(), engine.deckB(), engine.overlayPlayer()}) {
        player->play();
    }
    run(2.0);

    ASSERT_GT(sink->blockCount(), 20u);
    for (int length : sink->blockLengths) {
        ASSERT_EQ(length, BroadcastService::kTapBlockFrames);
    }
    // The last second: every queue has long been primed.
    const std::size_t window = 44100;
    ASSERT_GT(sink->left.size(), window);
    const float* tail = sink->left.data() + sink->left.size() - window;
    for (const double frequency : {440.0, 660.0, 880.0, 300.0, 500.0}) {
        EXPECT_NEAR(toDBFS(toneAmplitude(tail, window, frequency)), -20.0, 0.3) << frequency << " Hz";
    }
    // The two microphones sound together in every block, not in turns.
    const int block = BroadcastService::kTapBlockFrames;
    for (std::size_t at = sink->left.size() - window; at + block <= sink->left.size(); at += block) {
        for (const double frequency : {300.0, 500.0}) {
            ASSERT_NEAR(toDBFS(toneAmplitude(sink->left.data() + at, block, frequency)), -20.0, 1.5)
                << frequency << " Hz at " << at;
        }
    }
}

// The application may register a program-output sink (the safety centre's watch, a recorder)
// before it wires the streaming service to the engine: the program still reaches the mix.
TEST_F(ProgramMixTest, ASinkRegisteredBeforeTheWiringStillHearsTheProgram)
{
    service.addProgramOutputSink(sink);
    ASSERT_TRUE(service.needsCaptureRouting());
    load(engine.deckA(), toneFile("a.wav", 440, 0.1));
    configure();
    engine.deckA()->play();
    run(1.0);
    const std::size_t window = 22050;
    ASSERT_GT(sink->left.size(), window);
    EXPECT_NEAR(toDBFS(toneAmplitude(sink->left.data() + sink->left.size() - window, window, 440.0)), -20.0, 0.5);
}

TEST_F(ProgramMixTest, AFullScaleSquareOnBothDecksNeverExceedsTheCeiling)
{
    load(engine.deckA(), squareFile("a.wav", 100));
    load(engine.deckB(), squareFile("b.wav", 100));
    configure();
    service.addProgramOutputSink(sink);
    engine.deckA()->play();
    engine.deckB()->play();
    run(1.0);

    float loudest = 0.0f;
    for (const auto* channel : {&sink->left, &sink->right}) {
        for (float sample : *channel) {
            loudest = std::max(loudest, std::fabs(sample));
        }
    }
    EXPECT_LE(loudest, PeakLimiterNode::ceiling() * 1.000001f);
    // The peaks between the squares' samples are held under the true-peak ceiling, a little lower.
    EXPECT_GT(loudest, PeakLimiterNode::truePeakCeiling() * 0.8f) << "the squares did reach the limiter";
    EXPECT_NEAR(toDBFS(PeakLimiterNode::ceiling()), -1.0, 1e-4);
}

// The need for the mix decides the registrations; the engine, once started, keeps rendering.
TEST_F(ProgramMixTest, CaptureRoutingFollowsTheNeedForTheMix)
{
    configure();
    EXPECT_FALSE(service.isPrepared()) << "nothing needs the mix yet";
    EXPECT_FALSE(service.captureRoutingActive());

    auto stale = numberedBuffer(0, 4096);
    service.mixInlets().write(Source::deckA, *stale);
    service.addProgramOutputSink(sink);
    EXPECT_TRUE(service.isPrepared()) << "the first sink starts the engine";
    EXPECT_TRUE(service.mixOutput()->isRunning());
    EXPECT_TRUE(service.captureRoutingActive());
    EXPECT_EQ(service.mixInlets().queue(Source::deckA).snapshot().bufferedFrames, 0) << "queues reset first";
    EXPECT_EQ(engine.programOutput().programCaptureState().consumerCount(), 1);
    EXPECT_TRUE(microphone.captureSinkBox().contains(service.captureInlets()));

    service.mixInlets().write(Source::deckA, *stale);
    service.updateCaptureRouting();
    EXPECT_EQ(engine.programOutput().programCaptureState().consumerCount(), 1) << "a second call registers nothing";
    EXPECT_EQ(service.mixInlets().queue(Source::deckA).snapshot().bufferedFrames, 4096);

    service.removeProgramOutputSink(sink);
    EXPECT_FALSE(service.captureRoutingActive());
    EXPECT_EQ(engine.programOutput().programCaptureState().consumerCount(), 0);
    EXPECT_FALSE(microphone.captureSinkBox().contains(service.captureInlets()));
    EXPECT_EQ(service.mixInlets().queue(Source::deckA).snapshot().bufferedFrames, 0);
    EXPECT_TRUE(service.mixOutput()->isRunning()) << "the engine keeps rendering";
    EXPECT_EQ(service.monitorVolume(), 0.0f);

    struct Case {
        bool streaming;
        bool connecting;
        bool sink;
        bool monitor;
        bool needed;
    };
    const Case cases[] = {
        {false, false, false, false, false},
        {true, false, false, false, true},
        {false, true, false, false, true},
        {false, false, true, false, true},
        {false, false, false, true, true},
    };
    class ScriptedService : public BroadcastService {
    public:
        using BroadcastService::setIsConnecting;
        using BroadcastService::setIsStreaming;
    };
    for (const Case& row : cases) {
        ScriptedService scripted;
        scripted.setMixOutputs(offlineOutputs());
        settings.setOnAirMonitorEnabled(row.monitor);
        scripted.configure(&engine, &microphone, &settings);
        scripted.setIsStreaming(row.streaming);
        scripted.setIsConnecting(row.connecting);
        if (row.sink) {
            scripted.addProgramOutputSink(sink);
        }
        EXPECT_EQ(scripted.needsCaptureRouting(), row.needed) << row.streaming << row.connecting << row.sink << row.monitor;
        EXPECT_EQ(scripted.captureRoutingActive(), row.needed);
        EXPECT_EQ(registeredWithEngine(scripted), row.needed);
        EXPECT_EQ(microphone.captureSinkBox().contains(scripted.captureInlets()), row.needed);
        // A sink takes the mix's blocks as its clock: a rest ending in the renderer's sleep still
        // gives it the rest's silence.
        EXPECT_EQ(scripted.mixGraph().keepsTimeLineAtRest(), row.sink);
        if (row.needed) {
            // A live or connecting stream is fed in short bursts; the sinks alone in longer ones.
            EXPECT_EQ(scripted.limiterNode()->outputTap()->blocksPerWake(), row.streaming || row.connecting
                    ? BroadcastService::kStreamingTapBlocksPerWake
                    : BroadcastService::kSinksTapBlocksPerWake);
            // While the sinks alone take the mix, its silence may be rendered a few blocks at once;
            // audio in an inlet brings it back to block by block at the next poll.
            AudioGraph& mix = scripted.mixGraph();
            mix.startEventPolling();
            clock.advance(2 * AudioGraph::kRestingEventPollSeconds);
            const bool sinksAlone = row.sink && !row.streaming && !row.connecting && !row.monitor;
            EXPECT_EQ(mix.isAtRest(), sinksAlone) << row.streaming << row.connecting << row.sink << row.monitor;
            if (sinksAlone) {
                scripted.mixInlets().write(Source::deckA, *numberedBuffer(0, 4096));
                clock.advance(AudioGraph::kRestingEventPollSeconds);
                EXPECT_FALSE(mix.isAtRest()) << "audio in an inlet ends the rest";
            }
            mix.stopEventPolling();
        }
        scripted.stopStreaming();
        scripted.removeProgramOutputSink(sink);
        settings.setOnAirMonitorEnabled(false);
        run(BroadcastService::kHandOverFadeSeconds + 0.05); // a monitor that played hands back first
        EXPECT_FALSE(scripted.captureRoutingActive());
        EXPECT_FALSE(registeredWithEngine(scripted));
        EXPECT_FALSE(scripted.mixGraph().keepsTimeLineAtRest());
        if (row.needed) {
            EXPECT_EQ(scripted.limiterNode()->outputTap()->blocksPerWake(), BroadcastService::kSinksTapBlocksPerWake);
        }
    }
}

TEST_F(ProgramMixTest, FanOutReachesTheSinksRegisteredAtDeliveryAndRecyclesEveryCopy)
{
    ProgramMixFanOut fanOut;
    const int idleAtStart = fanOut.bufferPool().idleCount();
    const auto block = [&fanOut] { return tappedBlock(fanOut); };
    std::atomic<int> encoded{0};
    fanOut.setEncodeJob([&](const PcmBuffer&) { ++encoded; });

    // Nobody to hear it: dropped, its buffer straight back to the pool.
    fanOut.deliver(block());
    EXPECT_EQ(fanOut.blocksDropped(), 1);
    EXPECT_EQ(fanOut.bufferPool().idleCount(), idleAtStart);

    // A live stream with a full line of encode jobs waiting: the sinks still get the block, the
    // encoder not, and the stream's loss is counted.
    auto first = std::make_shared<CollectingOutputSink>();
    fanOut.outputSinkBox().add(first);
    fanOut.streamLive().setActive(true);
    for (int job = 0; job < BroadcastBackpressureCounter::kMaxPending; ++job) {
        ASSERT_TRUE(fanOut.encodeBackpressure().tryAcquire());
    }
    fanOut.deliver(block());
    fanOut.waitUntilIdle();
    EXPECT_EQ(first->blockCount(), 0u) << "the sinks' copy waits for the end of the tap's run";
    fanOut.flush();
    fanOut.waitUntilIdle();
    EXPECT_EQ(first->blockCount(), 1u);
    EXPECT_EQ(encoded.load(), 0);
    EXPECT_EQ(fanOut.encoderSkippedFrames(), 2048);
    for (int job = 0; job < BroadcastBackpressureCounter::kMaxPending; ++job) {
        fanOut.encodeBackpressure().release();
    }
    fanOut.deliver(block());
    fanOut.flush();
    fanOut.waitUntilIdle();
    EXPECT_EQ(encoded.load(), 1);
    EXPECT_EQ(fanOut.encodeBackpressure().pending(), 0);
    EXPECT_EQ(fanOut.encoderSkippedFrames(), 2048);

    // Between the tap and the delivery: a sink that registers gets the block, one that leaves not.
    std::latch gate(1);
    fanOut.outputSinkQueue().async([&] { gate.wait(); });
    fanOut.deliver(block());
    fanOut.flush();
    auto late = std::make_shared<CollectingOutputSink>();
    fanOut.outputSinkBox().add(late);
    fanOut.outputSinkBox().remove(first);
    gate.count_down();
    fanOut.waitUntilIdle();
    EXPECT_EQ(first->blockCount(), 2u);
    EXPECT_EQ(late->blockCount(), 1u);
    EXPECT_EQ(late->left.front(), 0.25f);
    EXPECT_EQ(fanOut.bufferPool().idleCount(), idleAtStart) << "every pooled copy went back";
}

// A stream or a recording that starts takes the mix from its start on: neither the blocks an
// earlier stream left on a held-up encode queue nor a run of blocks tapped before it registered.
TEST_F(ProgramMixTest, AStreamOrSinkThatStartsTakesNothingTappedBeforeIt)
{
    ProgramMixFanOut fanOut;
    const int idleAtStart = fanOut.bufferPool().idleCount();
    std::mutex encodedLock;
    std::vector<float> encoded;
    fanOut.setEncodeJob([&](const PcmBuffer& buffer) {
        std::lock_guard guard(encodedLock);
        encoded.push_back(buffer.floatChannelData()[0][0]);
    });

    std::latch encoderHeldUp(1);
    fanOut.encodeQueue().async([&] { encoderHeldUp.wait(); });
    fanOut.streamLive().setActive(true);
    fanOut.deliver(tappedBlock(fanOut, 0.1f));
    fanOut.deliver(tappedBlock(fanOut, 0.1f));
    fanOut.streamLive().setActive(false);
    // The next stream goes live halfway through the block being tapped.
    fanOut.setStreamStart(fanOut.deliveredFrames() + 1024);
    fanOut.streamLive().setActive(true);
    encoderHeldUp.count_down();
    fanOut.deliver(tappedBlock(fanOut, 0.2f));
    fanOut.deliver(tappedBlock(fanOut, 0.3f));
    fanOut.waitUntilIdle();
    EXPECT_EQ(encoded, std::vector<float>{0.3f});
    EXPECT_EQ(fanOut.encoderSkippedFrames(), 0) << "what came before the stream is none of its loss";

    auto watch = std::make_shared<CollectingOutputSink>(); // registered without a start: takes every block
    auto recorder = std::make_shared<CollectingOutputSink>();
    fanOut.outputSinkBox().add(watch);
    std::latch sinksHeldUp(1);
    fanOut.outputSinkQueue().async([&] { sinksHeldUp.wait(); });
    fanOut.deliver(tappedBlock(fanOut, 0.4f));
    fanOut.flush();
    fanOut.setSinkStart(recorder.get(), fanOut.deliveredFrames());
    fanOut.outputSinkBox().add(recorder);
    sinksHeldUp.count_down();
    fanOut.deliver(tappedBlock(fanOut, 0.5f));
    fanOut.flush();
    fanOut.waitUntilIdle();
    EXPECT_EQ(watch->blockCount(), 2u);
    ASSERT_EQ(recorder->blockCount(), 1u);
    EXPECT_EQ(recorder->left.front(), 0.5f);
    EXPECT_EQ(fanOut.bufferPool().idleCount(), idleAtStart) << "every pooled copy went back";
}

// Through the service: a sink registered while blocks of the mix wait in its tap gets none of them.
TEST_F(ProgramMixTest, ASinkRegisteredMidwayGetsNoMixRenderedBeforeIt)
{
    load(engine.deckA(), toneFile("a.wav", 440, 0.1));
    configure();
    service.addProgramOutputSink(sink);
    engine.deckA()->play();
    run(1.0);
    auto recorder = std::make_shared<CollectingOutputSink>();
    const std::int64_t registeredAt = service.mixGraph().currentFrame();
    ASSERT_NE(registeredAt % BroadcastService::kTapBlockFrames, 0) << "a block is under way at the registration";
    service.addProgramOutputSink(recorder);
    run(1.0);
    const std::int64_t renderedSince = service.mixGraph().currentFrame() - registeredAt;
    EXPECT_LE(std::int64_t(recorder->left.size()), renderedSince);
    EXPECT_GT(std::int64_t(recorder->left.size()), renderedSince - 2 * BroadcastService::kTapBlockFrames);
}

TEST_F(ProgramMixTest, DeckLabelsAndFormatsReachTheirQueues)
{
    ProgramMixInlets inlets;
    const struct {
        const char* label;
        Source source;
    } labels[] = {{"A", Source::deckA}, {"B", Source::deckB}, {"Overlay", Source::overlay}, {"O", Source::overlay}, {"Overlay 2", Source::secondOverlay},
        {"X", Source::deckA}};
    for (const auto& row : labels) {
        inlets.resetQueues();
        ProgramAudioBuffer buffer(1024);
        std::vector<float> samples(2 * 1024, 0.5f);
        buffer.fill(samples.data(), 1024, AudioFormat{44100, 2});
        inlets.receiveProgramBuffer(buffer, QString::fromLatin1(row.label));
        for (Source source : ProgramMixInlets::kSources) {
            EXPECT_EQ(inlets.queue(source).snapshot().bufferedFrames > 0, source == row.source) << row.label;
        }
        ProgramAudioBuffer empty(16);
        inlets.receiveProgramBuffer(empty, QString::fromLatin1(row.label));
    }

    inlets.resetQueues();
    auto planar = numberedBuffer(0, 1000);
    inlets.receiveMicrophoneBuffer(*planar, CaptureMicrophone::main);
    EXPECT_EQ(inlets.queue(Source::microphone).snapshot().bufferedFrames, 1000);
    EXPECT_EQ(inlets.converter(Source::microphone).converterCreationCount(), 0) << "44.1 kHz planar is queued as is";
    auto empty = numberedBuffer(0, 0);
    inlets.receiveMicrophoneBuffer(*empty, CaptureMicrophone::second);
    EXPECT_EQ(inlets.queue(Source::secondMicrophone).snapshot().bufferedFrames, 0);

    auto at48k = PcmBuffer::make(PcmFormat{48000.0, 2, PcmSampleType::float32, false}, 4800);
    at48k->setFrameLength(4800);
    inlets.receiveMicrophoneBuffer(*at48k, CaptureMicrophone::second);
    EXPECT_EQ(inlets.converter(Source::secondMicrophone).converterCreationCount(), 1);
    EXPECT_NEAR(inlets.queue(Source::secondMicrophone).snapshot().bufferedFrames, 4410, 64);
}

// A player leaving deck A while still sounding delivers beside the one that took its place: the two
// producers take turns on the queue, and every frame arrives.
TEST_F(ProgramMixTest, TwoTapsOfOneDeckDeliveringAtOnceLoseNothing)
{
    ProgramMixInlets inlets;
    constexpr int kBlocks = 200;
    constexpr int kFrames = 256;
    auto deliver = [&](const char* label) {
        ProgramAudioBuffer buffer(kFrames);
        std::vector<float> samples(2 * kFrames, 0.25f);
        buffer.fill(samples.data(), kFrames, AudioFormat{44100, 2});
        for (int block = 0; block < kBlocks; ++block) {
            inlets.receiveProgramBuffer(buffer, QString::fromLatin1(label));
        }
    };
    std::thread leaving(deliver, "A");
    std::thread arriving(deliver, "X");
    leaving.join();
    arriving.join();
    EXPECT_NEAR(inlets.queue(Source::deckA).snapshot().bufferedFrames, 2 * kBlocks * kFrames, 2 * 64);
}

TEST_F(ProgramMixTest, TheMonitorVolumeFollowsOnlyTheMonitorSettings)
{
    configure();
    service.addProgramOutputSink(sink);
    const struct {
        bool monitor;
        float volume;
        float mainVolume;
        bool mainMuted;
        float expected;
    } cases[] = {
        {true, 50, 100, false, 0.5f},
        {true, 100, 100, false, 1.0f},
        {false, 100, 100, false, 0.0f},
        {true, 50, 20, true, 0.5f},
        {false, 80, 0, true, 0.0f},
    };
    for (const auto& row : cases) {
        settings.setOnAirMonitorEnabled(row.monitor);
        settings.setOnAirMonitorVolume(row.volume);
        settings.setMainVolume(row.mainVolume);
        settings.setMainMuted(row.mainMuted);
        run(BroadcastService::kHandOverFadeSeconds + 0.05); // a monitor switched off hands back first
        EXPECT_FLOAT_EQ(service.monitorVolume(), row.expected) << row.monitor << " " << row.volume;
    }
}

// Ten seconds of the mix rendered on a thread marked as the audio thread: sources, mixer,
// limiter and tap allocate nothing.
TEST_F(ProgramMixTest, RenderingTheMixAllocatesNothingOnTheAudioThread)
{
    configure();
    service.addProgramOutputSink(sink);
    service.mixOutput()->stop();
    auto block = numberedBuffer(0, 4096);
    std::vector<float> out(2 * 512);
    const auto before = audioThreadAllocationCount();
    for (int render = 0; render < 10 * 44100 / 512; ++render) {
        if (render % 8 == 0) {
            for (Source source : ProgramMixInlets::kSources) {
                service.mixInlets().write(source, *block);
            }
        }
        AudioThreadMark mark;
        service.mixGraph().render(out.data(), 512);
    }
    EXPECT_EQ(audioThreadAllocationCount(), before);
    service.waitUntilMixDelivered();
    EXPECT_GT(sink->blockCount(), 100u);
}

} // namespace
} // namespace kestovane::test
