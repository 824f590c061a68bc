// The microphone's queue against a real sound-server source that hands its capture over in
// bursts: a private pulseaudio daemon's sine source has a fixed latency of 2 s and delivers 2 s at
// once whatever the recording stream asks for.

#include "PulseDaemonFixture.h"

#include "microphone/CaptureBlockRing.h"
#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/PcmBuffer.h"
#include "streaming/BroadcastPCMQueue.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace kestovane::test {
namespace {

constexpr int kToneRate = 44100;
constexpr int kMixRenderFrames = 512;

class MicrophoneQueueDeviceTest : public PulseDaemonTest {};

// The source is recorded as the microphone records (20 ms blocks asked for), and every block is
// noted with the moment it arrived. The arrivals are then replayed into the microphone's queue on
// their own time line against the mix's 512-frame renders, so the check depends on the server's
// timing but not on how fast this machine replays: nothing is trimmed, and the mix falls silent
// only once, for its cushion, while the first burst waits (without the burst cushion each 2 s
// burst kept 1 s and left 1 s of silence).
TEST_F(MicrophoneQueueDeviceTest, ASourceThatDeliversInBurstsReachesTheMixWhole)
{
    daemon.pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"), QStringLiteral("source_name=tone"),
        QStringLiteral("frequency=440"), QStringLiteral("rate=44100")});

    struct Arrival {
        double at = 0.0;
        long long firstSample = 0;
        int frames = 0;
    };
    constexpr long long kCapturedFrames = 9LL * kToneRate;
    std::vector<float> samples(std::size_t(2 * (kCapturedFrames + 4 * kToneRate)));
    std::vector<Arrival> arrivals(8192);
    std::atomic<int> arrivalCount{0};
    std::atomic<long long> framesCaptured{0};

    AudioCaptureStream::Options options;
    options.sampleRate = kToneRate;
    options.channels = 2;
    options.blockSeconds = 0.02;
    options.adjustSourceLatency = false;
    options.serverAddress = daemon.address();
    AudioCaptureStream capture(options);
    ASSERT_TRUE(capture.start(QStringLiteral("tone"), [&](const AudioCaptureStream::Block& block) {
        const long long first = framesCaptured.load(std::memory_order_relaxed);
        const int count = arrivalCount.load(std::memory_order_relaxed);
        const int frames = int(std::min<long long>(block.frames, (long long)samples.size() / 2 - first));
        if (frames <= 0 || count >= int(arrivals.size())) {
            return;
        }
        std::copy(block.samples, block.samples + 2 * frames, samples.begin() + 2 * first);
        arrivals[std::size_t(count)] = {AudioCaptureStream::monotonicSeconds(), first, frames};
        framesCaptured.store(first + frames, std::memory_order_release);
        arrivalCount.store(count + 1, std::memory_order_release);
    })) << capture.errorText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return framesCaptured.load(std::memory_order_acquire) >= kCapturedFrames; }, 60.0));
    capture.stop();

    const int arrived = arrivalCount.load(std::memory_order_acquire);
    int largestBurst = 0;
    for (int i = 0, burst = 0; i < arrived; ++i) {
        const bool together = i > 0 && arrivals[std::size_t(i)].at - arrivals[std::size_t(i - 1)].at < 0.1;
        burst = together ? burst + arrivals[std::size_t(i)].frames : arrivals[std::size_t(i)].frames;
        largestBurst = std::max(largestBurst, burst);
    }
    ASSERT_GE(largestBurst, kToneRate) << "the source no longer delivers in bursts, so this test shows nothing";

    BroadcastPCMQueue queue(BroadcastPCMQueue::FillSettings::microphone());
    constexpr int kSlotFrames = CaptureBlockRing::kSlotFrames;
    auto block = PcmBuffer::make(PcmFormat::mix(), kSlotFrames);
    std::vector<float> out(2 * kMixRenderFrames);
    for (int i = 0; i < 100; ++i) {
        queue.renderInterleaved(out.data(), kMixRenderFrames); // the mix ran before the microphone opened
    }
    long long trims = 0;
    long long silence = 0;
    long long longestSilence = 0;
    bool started = false;
    const double opened = arrivals[0].at;
    int next = 0;
    for (long long rendered = 0; next < arrived; rendered += kMixRenderFrames) {
        for (; next < arrived && arrivals[std::size_t(next)].at <= opened + double(rendered) / kToneRate; ++next) {
            // In the capture worker's pieces: the capture ring's slots.
            const Arrival& arrival = arrivals[std::size_t(next)];
            for (int done = 0; done < arrival.frames; done += kSlotFrames) {
                const int frames = std::min(kSlotFrames, arrival.frames - done);
                block->setFrameLength(frames);
                for (int k = 0; k < frames; ++k) {
                    const auto at = std::size_t(2 * (arrival.firstSample + done + k));
                    block->floatChannelData()[0][k] = samples[at];
                    block->floatChannelData()[1][k] = samples[at + 1];
                }
                const int before = queue.snapshot().bufferedFrames;
                queue.write(*block);
                trims += queue.snapshot().bufferedFrames < before + frames ? 1 : 0;
            }
        }
        queue.renderInterleaved(out.data(), kMixRenderFrames);
        for (int k = 0; k < kMixRenderFrames; ++k) {
            const bool silent = out[std::size_t(2 * k)] == 0.0f && out[std::size_t(2 * k + 1)] == 0.0f;
            started = started || !silent;
            silence = started && silent ? silence + 1 : 0;
            longestSilence = std::max(longestSilence, silence);
        }
    }
    EXPECT_EQ(trims, 0);
    const int cushion = BroadcastPCMQueue::FillSettings::microphone().minimumBufferedFrames;
    EXPECT_LE(longestSilence, cushion + 2 * kMixRenderFrames) << "the longest silence held " << longestSilence << " frames";
}

} // namespace
} // namespace kestovane::test
