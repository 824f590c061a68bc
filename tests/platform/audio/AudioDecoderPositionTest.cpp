// Reads start on the frame asked for and join without gaps. The fixture is a float WAV whose
// every sample holds its own frame index (left n / 2^24, right -n / 2^24), so any sample shows
// where it came from.

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "TestHome.h"

#include "platform/audio/AudioDecoder.h"

#include <thread>

namespace kestovane::test {
namespace {

// The ramp, the fixture file and the expected frame numbers share this one rate, so a time t in
// the tests maps to frame t * 44100.
constexpr int kRate = 44100;
// Three seconds make 132,300 frames, numbered 0 to 132,299.
constexpr std::int64_t kFrames = 3 * kRate;
// 2^24. A float has 24 significant bits, so a whole number below 2^24 divided by it is stored
// exactly, and multiplying back in double returns the same whole number. That is what lets
// holdsFrames() compare with != and no tolerance. A ramp longer than 2^24 frames would lose this.
constexpr double kIndexScale = 16777216.0;

class DecoderPosition : public KestovaneTest {
protected:
    void SetUp() override
    {
        path = home.file("index-ramp.wav");
        // The right channel is the left one negated, so swapped channels or a mixdown to mono show
        // up as well as a wrong position.
        ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::wavFloat, {{"n/16777216", "-n/16777216"}, 3.0, kRate}));
    }

    // Checks that `samples` are frames [firstFrame, firstFrame + count) of the ramp.
    static ::testing::AssertionResult holdsFrames(const std::vector<float>& samples, std::int64_t firstFrame)
    {
        // Samples are interleaved, two to a frame. An empty vector passes, which is why callers
        // that care check the frame count separately.
        for (std::size_t i = 0; i < samples.size() / 2; ++i) {
            const double left = samples[2 * i] * kIndexScale;
            const double right = samples[2 * i + 1] * kIndexScale;
            const auto expected = double(firstFrame + std::int64_t(i));
            if (left != expected || right != -expected) {
                return ::testing::AssertionFailure()
                    << "sample " << i << " holds frame " << left << " / " << -right << ", expected " << expected;
            }
        }
        return ::testing::AssertionSuccess();
    }

    QString path;
};

TEST_F(DecoderPosition, timeRangeStartsOnItsFrameAndCoversItsLength)
{
    struct Range {
        double start;
        // No value means up to the end of the file.
        std::optional<double> length;
        std::int64_t firstFrame;
        std::int64_t frames;
    };
    // At 44,100 frames a second, 0.0001 s is 4.41 frames and gives 4. 2.9 s is frame 127,890,
    // leaving 4,410 of the 44,100 asked for. For the start at -5 the length counts from frame 0,
    // so 0.1 s still gives 4,410 frames.
    const Range ranges[] = {
        {0.0, std::nullopt, 0, kFrames},
        {1.0, 0.5, 44100, 22050},
        {0.25, 0.0001, 11025, 4},
        {2.9, 1.0, 127890, kFrames - 127890}, // clipped at the end of the file
        {-5.0, 0.1, 0, 4410},                // a start before the file reads from its start
        {3.5, 1.0, kFrames, 0},              // past the end: nothing, and no error
    };
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.start);
        const AudioDecodeResult result = AudioDecoder::decodeFile(path, {range.start, range.length, 0});
        ASSERT_EQ(result.status, AudioDecodeStatus::ok) << result.message.toStdString();
        EXPECT_EQ(result.startFrame, range.firstFrame);
        EXPECT_EQ(result.frameCount(), range.frames);
        EXPECT_TRUE(holdsFrames(result.samples, range.firstFrame));
    }
}

TEST_F(DecoderPosition, chunkedReadsJoinWithoutGapsUntilTheEnd)
{
    AudioDecoder decoder;
    ASSERT_EQ(decoder.open(path), AudioDecodeStatus::ok);
    // One round of these sizes is 5,437 frames. 24 rounds reach frame 130,488, and with
    // full-length reads the fourth read of the next round comes up short at the end, 124 reads in
    // all and far below the limit of 1,000.
    const std::int64_t sizes[] = {1, 7, 1000, 4096, 333};
    std::int64_t expectedStart = 0;
    AudioBlock block;
    for (int i = 0; !block.endOfStream; ++i) {
        ASSERT_LT(i, 1000) << "reads never reach the end";
        block = decoder.read(sizes[i % 5]);
        ASSERT_EQ(block.status, AudioDecodeStatus::ok);
        // Comparing with the sum of the earlier frame counts catches a frame dropped or repeated
        // between two reads.
        ASSERT_EQ(block.startFrame, expectedStart);
        ASSERT_TRUE(holdsFrames(block.samples, expectedStart));
        expectedStart += block.frameCount();
    }
    EXPECT_EQ(expectedStart, kFrames);
    // Reading on after the end is no error: it gives an empty block that again says the stream has
    // ended.
    const AudioBlock afterEnd = decoder.read(100);
    EXPECT_EQ(afterEnd.status, AudioDecodeStatus::ok);
    EXPECT_EQ(afterEnd.frameCount(), 0);
    EXPECT_TRUE(afterEnd.endOfStream);
}

TEST_F(DecoderPosition, seekLandsOnTheRequestedFrameInAnyOrder)
{
    AudioDecoder decoder;
    ASSERT_EQ(decoder.open(path), AudioDecodeStatus::ok);
    // Forward, back to the start, to the last frame, then back to the middle. From the last frame
    // a read of 500 gives min(500, 1) = 1 frame.
    for (const std::int64_t target : {std::int64_t(12345), std::int64_t(0), kFrames - 1, std::int64_t(50000)}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(decoder.seekToFrame(target), AudioDecodeStatus::ok);
        EXPECT_EQ(decoder.position(), target);
        const AudioBlock block = decoder.read(500);
        EXPECT_EQ(block.frameCount(), std::min<std::int64_t>(500, kFrames - target));
        EXPECT_TRUE(holdsFrames(block.samples, target));
    }

    // 1.00001 s is 44,100.441 frames.
    ASSERT_EQ(decoder.seek(1.00001), AudioDecodeStatus::ok);
    EXPECT_EQ(decoder.position(), 44100) << "a time rounds to the nearest frame";

    ASSERT_EQ(decoder.seekToFrame(kFrames + 5000), AudioDecodeStatus::ok);
    EXPECT_TRUE(decoder.atEnd());
    EXPECT_EQ(decoder.position(), kFrames) << "a seek past the end stays at the end";
    EXPECT_EQ(decoder.read(10).frameCount(), 0);
}

TEST_F(DecoderPosition, decodersOnManyThreadsDeliverWhatOneDoes)
{
    const QString mp3 = home.file("tone.mp3");
    ASSERT_TRUE(writeAudioFile(mp3, AudioFileFormat::mp3, {{sineExpression(440.0, 0.5)}, 2.0, kRate}));
    // MP3 is lossy, so its samples cannot be worked out beforehand as the ramp's can. One decode
    // made before the threads start serves as the measure.
    const AudioDecodeResult reference = AudioDecoder::decodeFile(mp3, {0.5, 1.0, 0});
    ASSERT_EQ(reference.status, AudioDecodeStatus::ok);

    constexpr int kThreads = 6;
    // Sized before the threads start: each thread writes its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<AudioDecodeResult> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        const QString file = i % 2 == 0 ? mp3 : path;
        // i and file are captured by value because both change or go away while the threads still
        // run.
        threads.emplace_back([&results, i, file] { results[i] = AudioDecoder::decodeFile(file, {0.5, 1.0, 0}); });
    }
    // The results may be read only after the joins, which also make the threads' writes visible
    // here.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(results[i].status, AudioDecodeStatus::ok);
        if (i % 2 == 0) {
            EXPECT_EQ(results[i].samples, reference.samples);
        } else {
            EXPECT_TRUE(holdsFrames(results[i].samples, 22050));
        }
    }
}

} // namespace
} // namespace kestovane::test
