// Output is always stereo, at the file's rate or the one asked for: rates convert without
// changing pitch, length, level or timing, and channels fold to two without losing any.

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "TestHome.h"

#include "platform/audio/AudioDecoder.h"

namespace kestovane::test {
namespace {

using DecoderConversion = KestovaneTest;

TEST_F(DecoderConversion, rateConversionKeepsPitchLengthAndLevel)
{
    struct Conversion {
        int from;
        int to;
    };
    // The pairs cover a rise and a fall by an uneven ratio, and an exact doubling.
    for (const Conversion conversion : {Conversion{44100, 48000}, Conversion{48000, 44100}, Conversion{22050, 44100}}) {
        SCOPED_TRACE(std::to_string(conversion.from) + " to " + std::to_string(conversion.to));
        const QString path = home.file(QStringLiteral("tone-%1.wav").arg(conversion.from));
        ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::wav16, {{sineExpression(1000.0, 0.5)}, 1.0, conversion.from}));

        const AudioDecodeResult result = AudioDecoder::decodeFile(path, {0.0, std::nullopt, conversion.to});

        ASSERT_EQ(result.status, AudioDecodeStatus::ok);
        EXPECT_EQ(result.sampleRate, conversion.to);
        EXPECT_EQ(result.info.sourceSampleRate, conversion.from);
        // The source lasts one second, so the expected frame count equals the target rate, give or
        // take one frame of rounding.
        EXPECT_NEAR(double(result.frameCount()), conversion.to, 1.0);
        const StereoSignal signal{result.samples};
        const int rate = conversion.to;
        // Measured from 0.1 s to 0.9 s, which keeps the edges of the tone, where a resampling
        // filter runs into silence, out of the result.
        EXPECT_NEAR(signal.frequency(0, rate / 10, rate * 9 / 10, rate), 1000.0, 0.5);
        // Taken on the second channel while the frequency came from the first, so both sides of
        // the folded mono tone are covered. A sine of amplitude 0.5 has an RMS of about 0.354.
        EXPECT_NEAR(signal.rms(1, rate / 10, rate * 9 / 10), 0.5 / std::sqrt(2.0), 0.005);
    }
}

TEST_F(DecoderConversion, convertedClickStaysOnItsInstant)
{
    const QString path = home.file("click.wav");
    // A single sample of 0.9 at frame 24000, with silence all around it.
    ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::wavFloat, {{"if(eq(n,24000),0.9,0)"}, 1.0, 48000}));

    const AudioDecodeResult result = AudioDecoder::decodeFile(path, {0.0, std::nullopt, 44100});

    ASSERT_EQ(result.status, AudioDecodeStatus::ok);
    const StereoSignal signal{result.samples};
    std::int64_t peak = 0;
    // Finds the loudest frame by magnitude, since a filter spreads the click over its neighbours.
    // 24000 * 44100 / 48000 is exactly 22050, so no tolerance is needed.
    for (std::int64_t i = 0; i < signal.frames(); ++i) {
        if (std::abs(signal.at(i, 0)) > std::abs(signal.at(peak, 0))) {
            peak = i;
        }
    }
    EXPECT_EQ(peak, 22050) << "0.5 s at 48 kHz is 0.5 s at 44.1 kHz";
}

TEST_F(DecoderConversion, seekWithRateConversionMatchesContinuousRead)
{
    const QString path = home.file("chirp.flac");
    // The pitch climbs from 300 Hz to 3900 Hz over the two seconds, so a block read from the wrong
    // place does not match, as it could with a steady tone.
    ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::flac, {{"0.4*sin(2*PI*(300+900*t)*t)"}, 2.0, 44100}));
    const AudioDecodeResult whole = AudioDecoder::decodeFile(path, {0.0, std::nullopt, 48000});
    ASSERT_EQ(whole.status, AudioDecodeStatus::ok);

    AudioDecoder decoder;
    ASSERT_EQ(decoder.open(path, 48000), AudioDecodeStatus::ok);
    // Targets count frames at the output rate of 48000, not the file's 44100. Their order makes
    // the decoder jump forward, back almost to the start, and forward again.
    for (const std::int64_t target : {std::int64_t(60001), std::int64_t(3), std::int64_t(48000), std::int64_t(91000)}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(decoder.seekToFrame(target), AudioDecodeStatus::ok);
        const AudioBlock block = decoder.read(2000);
        EXPECT_EQ(block.startFrame, target);
        // The file yields about 96000 frames, so even the read at 91000 gets its full 2000; the
        // minimum would matter only within 2000 frames of the end.
        EXPECT_EQ(block.frameCount(), std::min<std::int64_t>(2000, whole.frameCount() - target));
        // Leaves room for float rounding only: a slip of one frame would differ by far more.
        EXPECT_LE(largestDifference(whole.samples, target, block.samples), 1.0e-6f);
    }
}

TEST_F(DecoderConversion, channelsFoldToStereo)
{
    struct Layout {
        const char* name;
        QStringList channels;
        double leftRms;
        double rightRms;
    };
    const QString tone = sineExpression(1000.0, 0.5);
    const double toneRms = 0.5 / std::sqrt(2.0);
    // The centre goes to each side scaled by the square root of one half, so 0.354 becomes 0.25 on
    // both.
    const Layout layouts[] = {
        {"mono at full level on both sides", {tone}, toneRms, toneRms},
        {"stereo keeps its sides", {tone, "0"}, toneRms, 0.0},
        {"5.1 front left stays left", {tone, "0", "0", "0", "0", "0"}, toneRms, 0.0},
        {"5.1 front right stays right", {"0", tone, "0", "0", "0", "0"}, 0.0, toneRms},
        {"5.1 centre reaches both sides", {"0", "0", tone, "0", "0", "0"}, toneRms * std::sqrt(0.5), toneRms * std::sqrt(0.5)},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // The three six-channel layouts share one file name, so each must be written and decoded
        // before the next takes its place.
        const QString path = home.file(QStringLiteral("channels-%1.wav").arg(layout.channels.size()));
        ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::wav16, {layout.channels, 0.5, 44100}));

        const AudioDecodeResult result = AudioDecoder::decodeFile(path);

        ASSERT_EQ(result.status, AudioDecodeStatus::ok);
        EXPECT_EQ(result.info.sourceChannels, layout.channels.size());
        const StereoSignal signal{result.samples};
        // The whole length can be measured here, as no rate is converted and 0.5 s holds exactly
        // 500 periods of the tone.
        EXPECT_NEAR(signal.rms(0, 0, signal.frames()), layout.leftRms, 0.002);
        EXPECT_NEAR(signal.rms(1, 0, signal.frames()), layout.rightRms, 0.002);
    }
}

} // namespace
} // namespace kestovane::test
