// The program audio taps on a real sound-server device: what they hand to the stream and the
// recording is what the device played, also when a change was written over the server's queue.
// Runs against a private pulseaudio daemon whose float null sink's monitor is recorded.

#include "../platform/audio/FloatWavWriter.h"
#include "ProgramCaptureTestSupport.h"
#include "PulseDaemonFixture.h"

#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "playout/ProgramAudioTapBox.h"
#include "playout/ProgramCaptureState.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kestovane::test {
namespace {

constexpr int kRate = 48000;
// Every sample of a marked file tells its frame: ±(frame + 1) / 2^20, exact in a float.
constexpr double kMarkScale = 1 << 20;

std::int64_t markedFrame(float sample)
{
    return std::llround(std::abs(double(sample)) * kMarkScale) - 1;
}

// The longest stretch from `from` on whose samples (of `sign`) mark consecutive frames: its end.
std::size_t runEnd(const std::vector<float>& left, std::size_t from, float sign)
{
    std::size_t end = from;
    while (end < left.size() && left[end] * sign > 0.0f
        && markedFrame(left[end]) == markedFrame(left[from]) + std::int64_t(end - from)) {
        ++end;
    }
    return end;
}

class ProgramTapOnDeviceTest : public PulseDaemonTest {
protected:
    QString markedFile(const QString& name, float sign)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(writeFloatWav(path, kRate, generateFrames(10 * kRate, [sign](std::int64_t n, int) {
            return sign * float(double(n + 1) / kMarkScale);
        })));
        return path;
    }
    std::shared_ptr<ProgramAudioTapBox> tapOn(MediaPlayer& player, const QString& label, const QString& file)
    {
        auto box = std::make_shared<ProgramAudioTapBox>(label, captureState, 1.0f, ProgramAudioTapBox::Pacing::realTime,
            graph.playedTimeline());
        player.setOutput(&graph);
        player.replaceCurrentItem(file);
        player.setProcessingTap(box);
        EXPECT_TRUE(waitUntil([&] { return player.status() == MediaPlayer::Status::readyToPlay; }));
        return box;
    }
    // The monitor's left channel so far.
    std::vector<float> heard() const
    {
        std::lock_guard guard(m_heardLock);
        return m_heard;
    }
    std::unique_ptr<AudioCaptureStream> recordMonitor(const QString& sink)
    {
        AudioCaptureStream::Options options;
        options.serverAddress = daemon.address();
        auto capture = std::make_unique<AudioCaptureStream>(options);
        EXPECT_TRUE(capture->start(sink + QStringLiteral(".monitor"), [this](const AudioCaptureStream::Block& block) {
            std::lock_guard guard(m_heardLock);
            for (int i = 0; i < block.frames; ++i) {
                m_heard.push_back(block.samples[i * block.channels]);
            }
        })) << capture->errorText().toStdString();
        return capture;
    }

    AudioGraph graph{kRate};
    ProgramCaptureState captureState;
    std::shared_ptr<RecordingCaptureSink> consumer = std::make_shared<RecordingCaptureSink>();

private:
    mutable std::mutex m_heardLock;
    std::vector<float> m_heard;
};

// A Next while the first row plays: the row stops, the next starts and the change is written over
// the server's deep queue. The taps carry the first row up to the very frame the device played
// before the seam, and the next row from the very frame the device played after it: nothing of
// what the device skipped, and nothing missing.
TEST_F(ProgramTapOnDeviceTest, AfterAChangeWrittenOverTheQueueTheTapsCarryWhatTheDevicePlayed)
{
    ASSERT_GE(daemon.loadNullSink({QStringLiteral("exact_sink"), QStringLiteral("Exact"), true}), 0);
    const auto capture = recordMonitor(QStringLiteral("exact_sink"));
    captureState.addSink(consumer);
    MediaPlayer first;
    MediaPlayer next;
    const auto firstTap = tapOn(first, QStringLiteral("A"), markedFile(QStringLiteral("first.wav"), 1.0f));
    const auto nextTap = tapOn(next, QStringLiteral("B"), markedFile(QStringLiteral("next.wav"), -1.0f));
    DeviceAudioOutput::Options options;
    options.serverAddress = daemon.address();
    DeviceAudioOutput output(graph, QStringLiteral("exact_sink"), options);
    output.start();

    first.play();
    ASSERT_TRUE(waitUntil([&] { return first.audibleTime() > 0.5; }));
    ASSERT_TRUE(waitUntil([&] { return output.latencyFrames() > graph.framesFor(0.15); })) << "a deep queue";
    EXPECT_TRUE(graph.playedTimeline()->isGated());
    const std::size_t heardAtChange = heard().size();
    first.pause();
    next.play();
    output.hearChangesNow();
    ASSERT_TRUE(waitUntil([&] { return heard().size() > heardAtChange + kRate; }));
    ASSERT_TRUE(waitUntil([&] { return consumer->left(QStringLiteral("B")).size() > std::size_t(kRate / 2); }));
    ASSERT_EQ(output.underruns().rewrites, 1);

    // On the device: the first row's frames in order up to the seam, the crossfade, then the next row.
    const std::vector<float> device = heard();
    const auto firstHeard = std::size_t(std::find_if(device.begin(), device.end(), [](float s) { return s > 0.0f; }) - device.begin());
    ASSERT_LT(firstHeard, device.size());
    const std::size_t seam = runEnd(device, firstHeard, 1.0f);
    const std::size_t settled = seam + std::size_t(graph.framesFor(DeviceAudioOutput::kRewriteCrossfadeSeconds)) + 1;
    ASSERT_LT(settled, device.size());
    ASSERT_LT(device[settled], 0.0f) << "the next row follows the seam";
    ASSERT_GT(runEnd(device, settled, -1.0f), settled + std::size_t(kRate / 4));
    const std::int64_t lastFirstOnDevice = markedFrame(device[seam - 1]);
    const std::int64_t nextAtSeamOnDevice = markedFrame(device[settled]) - std::int64_t(settled - seam);

    // The taps: each row one unbroken run, ending and beginning where the device's did.
    const std::vector<float> firstCarried = consumer->left(QStringLiteral("A"));
    ASSERT_FALSE(firstCarried.empty());
    EXPECT_EQ(markedFrame(firstCarried.front()), 0);
    EXPECT_EQ(runEnd(firstCarried, 0, 1.0f), firstCarried.size()) << "the first row is carried without a break";
    EXPECT_EQ(markedFrame(firstCarried.back()), lastFirstOnDevice) << "the first row ends at the device's seam";
    const std::vector<float> nextCarried = consumer->left(QStringLiteral("B"));
    EXPECT_EQ(runEnd(nextCarried, 0, -1.0f), nextCarried.size()) << "the next row is carried without a break";
    EXPECT_EQ(markedFrame(nextCarried.front()), nextAtSeamOnDevice) << "the next row begins at the device's seam";

    // And the two runs follow on, as one program.
    const std::vector<RecordingCaptureSink::Block> blocks = consumer->blocks();
    const auto lastOfFirst = std::find_if(blocks.rbegin(), blocks.rend(), [](const auto& b) { return b.label == "A"; });
    const auto firstOfNext = std::find_if(blocks.begin(), blocks.end(), [](const auto& b) { return b.label == "B"; });
    ASSERT_TRUE(lastOfFirst != blocks.rend() && firstOfNext != blocks.end());
    EXPECT_EQ(lastOfFirst->timelineFrame + lastOfFirst->frames, firstOfNext->timelineFrame);

    // With no device queue left, nothing waits for it.
    output.stop();
    EXPECT_EQ(graph.playedTimeline()->committedFrame(), PlayedTimeline::kEverything);
}

} // namespace
} // namespace kestovane::test
