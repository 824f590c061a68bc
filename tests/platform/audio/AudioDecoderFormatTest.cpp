// Each container and codec the station plays decodes to the signal that was encoded: the right
// frequency, length and level, starting on the right frame, and a seek lands where a continuous
// read would be.

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "TestHome.h"

#include "platform/audio/AudioDecoder.h"

namespace kestovane::test {
namespace {

struct FormatCase {
    const char* name;
    AudioFileFormat format;
    int sampleRate;
    // Largest difference allowed between a read that starts after a seek and the same frames of
    // a continuous read: 0 where the decoder settles bit-exactly within the seek preroll.
    float seekTolerance;
    // Frames a lossy codec may blur the start of a tone by.
    std::int64_t onsetTolerance;
};

const FormatCase kFormats[] = {
    {"wav", AudioFileFormat::wav16, 44100, 0.0f, 0},
    {"mp3", AudioFileFormat::mp3, 44100, 0.0f, 8},
    {"m4a", AudioFileFormat::m4a, 44100, 2.0e-5f, 8},
    {"flac", AudioFileFormat::flac, 48000, 0.0f, 0},
    {"ogg", AudioFileFormat::oggVorbis, 44100, 0.0f, 8},
    {"opus", AudioFileFormat::opus, 48000, 1.0e-6f, 8},
};

void PrintTo(const FormatCase& format, std::ostream* stream)
{
    *stream << format.name;
}

class DecodedFormat : public KestovaneTest, public ::testing::WithParamInterface<FormatCase> {
protected:
    QString write(const QString& stem, const TestSignal& signal)
    {
        const QString path = home.file(stem + '.' + extensionFor(GetParam().format));
        EXPECT_TRUE(writeAudioFile(path, GetParam().format, signal));
        return path;
    }
};

TEST_P(DecodedFormat, toneArrivesAtItsFrequencyLengthAndLevel)
{
    const int rate = GetParam().sampleRate;
    const QString path = write("tone", {{sineExpression(1000.0, 0.5)}, 2.0, rate});

    const AudioDecodeResult result = AudioDecoder::decodeFile(path);

    ASSERT_EQ(result.status, AudioDecodeStatus::ok) << result.message.toStdString();
    EXPECT_EQ(result.sampleRate, rate);
    EXPECT_EQ(result.info.sourceChannels, 1);
    // Encoder priming and padding are trimmed, so the decoded length is the encoded one.
    EXPECT_EQ(result.frameCount(), 2 * rate);
    EXPECT_NEAR(result.info.statedDurationSeconds, 2.0, 0.06);
    const StereoSignal signal{result.samples};
    EXPECT_NEAR(signal.frequency(0, rate / 10, rate * 19 / 10, rate), 1000.0, 0.5);
    EXPECT_NEAR(signal.rms(0, rate / 10, rate * 19 / 10), 0.5 / std::sqrt(2.0), 0.015);
    EXPECT_EQ(signal.channelDifference(), 0.0f) << "mono reaches both channels unchanged";

    AudioDecoder decoder;
    ASSERT_EQ(decoder.open(path), AudioDecodeStatus::ok);
    const AudioDuration counted = decoder.countDuration();
    EXPECT_EQ(counted.status, AudioDecodeStatus::ok);
    EXPECT_EQ(counted.frames, result.frameCount());
    EXPECT_EQ(decoder.position(), 0) << "counting returns to where the decoder was";
}

TEST_P(DecodedFormat, toneStartsOnItsFrame)
{
    const int rate = GetParam().sampleRate;
    const QString path = write("late-tone", {{sineExpression(1000.0, 0.5, 0.5)}, 1.0, rate});

    const AudioDecodeResult result = AudioDecoder::decodeFile(path);

    ASSERT_EQ(result.status, AudioDecodeStatus::ok) << result.message.toStdString();
    // The sine first reaches half its amplitude 1/12 of a period after it starts.
    const std::int64_t expected = rate / 2 + std::int64_t(std::ceil(rate / 12000.0));
    EXPECT_NEAR(double(StereoSignal{result.samples}.onset(0, 0.25f)), double(expected),
        double(GetParam().onsetTolerance + 1));
}

TEST_P(DecodedFormat, seekedReadMatchesContinuousRead)
{
    const int rate = GetParam().sampleRate;
    const QString path = write("chirp", {{"0.4*sin(2*PI*(300+400*t)*t)", sineExpression(1700.0, 0.3)}, 3.0, rate});
    const AudioDecodeResult whole = AudioDecoder::decodeFile(path);
    ASSERT_EQ(whole.status, AudioDecodeStatus::ok) << whole.message.toStdString();

    AudioDecoder decoder;
    ASSERT_EQ(decoder.open(path), AudioDecodeStatus::ok);
    for (const double seconds : {1.7, 0.013, 2.5, 0.0, 0.9}) {
        SCOPED_TRACE(seconds);
        ASSERT_EQ(decoder.seek(seconds), AudioDecodeStatus::ok);
        const std::int64_t target = std::llround(seconds * rate);
        EXPECT_EQ(decoder.position(), target);
        const AudioBlock block = decoder.read(4096);
        ASSERT_EQ(block.frameCount(), 4096);
        EXPECT_EQ(block.startFrame, target);
        EXPECT_LE(largestDifference(whole.samples, target, block.samples), GetParam().seekTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(AudioDecoder, DecodedFormat, ::testing::ValuesIn(kFormats),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestovane::test
