// readEach() lends the frames readInto() copies: the same samples, in the same runs of position,
// whether they come straight from the decoder's own output (float stereo or mono at the output
// rate) or through the converter (integer samples, another rate, a seek that lands mid-frame).

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "TestHome.h"

#include "platform/audio/AudioDecoder.h"

namespace kestovane::test {
namespace {

using DecoderLending = KestovaneTest;

struct LentRead {
    std::vector<float> interleaved;
    // A run with a step of 1 is the decoder's own output (channel planes, or mono), lent in place.
    bool sawPlanes = false;
    AudioReadResult result;
};

LentRead readEachInto(AudioDecoder& decoder, std::int64_t frames)
{
    LentRead read;
    read.result = decoder.readEach(frames, [&](const StereoFrameView& run) {
        read.sawPlanes = read.sawPlanes || run.step == 1;
        for (std::int64_t i = 0; i < run.frames; ++i) {
            read.interleaved.push_back(run.left[i * run.step]);
            read.interleaved.push_back(run.right[i * run.step]);
        }
    });
    return read;
}

TEST_F(DecoderLending, lentFramesAreTheCopiedFrames)
{
    struct Case {
        const char* name;
        AudioFileFormat format;
        QStringList channels;
        int outputRate;
        bool lendsPlanes;
    };
    const QString left = sineExpression(440.0, 0.5);
    const QString right = sineExpression(660.0, 0.3);
    const Case cases[] = {
        {"MP3 stereo, lent in place", AudioFileFormat::mp3, {left, right}, 0, true},
        {"MP3 mono, lent in place to both sides", AudioFileFormat::mp3, {left}, 0, true},
        {"float WAV mono", AudioFileFormat::wavFloat, {left}, 0, true},
        {"16-bit WAV through the converter", AudioFileFormat::wav16, {left, right}, 0, false},
        {"MP3 at another rate through the converter", AudioFileFormat::mp3, {left, right}, 48000, false},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        const QString path = home.file(QStringLiteral("lend-%1.%2").arg(index).arg(extensionFor(c.format)));
        ASSERT_TRUE(writeAudioFile(path, c.format, {c.channels, 3.0, 44100}));
        AudioDecoder copying;
        AudioDecoder lending;
        ASSERT_EQ(copying.open(path, c.outputRate), AudioDecodeStatus::ok);
        ASSERT_EQ(lending.open(path, c.outputRate), AudioDecodeStatus::ok);

        // Odd lengths end reads inside decoded frames; the seek lands inside one too.
        bool sawPlanes = false;
        for (const std::int64_t seekTo : {std::int64_t(-1), std::int64_t(70001)}) {
            if (seekTo >= 0) {
                ASSERT_EQ(copying.seekToFrame(seekTo), AudioDecodeStatus::ok);
                ASSERT_EQ(lending.seekToFrame(seekTo), AudioDecodeStatus::ok);
            }
            for (const std::int64_t frames : {std::int64_t(777), std::int64_t(5000), std::int64_t(1 << 20)}) {
                const AudioBlock copied = copying.read(frames);
                const LentRead lent = readEachInto(lending, frames);
                sawPlanes = sawPlanes || lent.sawPlanes;
                EXPECT_EQ(lent.result.frames, copied.frameCount());
                EXPECT_EQ(lent.result.endOfStream, copied.endOfStream);
                EXPECT_EQ(lent.result.status, copied.status);
                EXPECT_EQ(lent.interleaved, copied.samples) << "reading " << frames << " frames";
                EXPECT_EQ(lending.position(), copying.position());
            }
        }
        EXPECT_EQ(sawPlanes, c.lendsPlanes);
    }
}

} // namespace
} // namespace kestovane::test
