// Magnitude samples: how decoded audio folds into levels, how many samples a read yields, and that
// every position is spread over the audio actually decoded, whatever length the file states.

#include "AnalysisTestFiles.h"

#include "analysis/MagnitudeReader.h"
#include "analysis/SilenceScanner.h"
#include "platform/audio/AudioDecoder.h"

#include <cmath>
#include <limits>

namespace kestovane::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Feeds `seconds` of constant stereo audio at 44.1 kHz in chunks of 4096 frames, as the readers do.
void feedStereo(MagnitudeSampleCollector& collector, double seconds, int stride)
{
    constexpr std::int64_t chunk = 4096;
    const std::vector<float> block(2 * chunk, 0.25f);
    auto remaining = std::int64_t(std::llround(seconds * 44100.0));
    while (remaining > 0) {
        const std::int64_t frames = std::min(chunk, remaining);
        consumeSampleBuffer({block.data(), frames, 2, 44100.0}, collector, stride);
        remaining -= frames;
    }
}

// A collector that keeps every magnitude as its own sample.
MagnitudeSampleCollector unbucketedCollector()
{
    return MagnitudeSampleCollector(1.0e-6, 100000);
}

TEST(MagnitudeSampleCollector, bucketClosesAsTheLargerOfRmsAndPeakShare)
{
    struct Case {
        std::vector<float> magnitudes;
        float expected;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, 0.72f}, // a lone transient keeps 0.72 of its peak
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0.5f},  // a steady level is its RMS
        {{0.3f, 0.4f}, 0.35355339f},       // an open bucket closes at the end with its own count
    };
    for (const Case& c : cases) {
        // One second expected at 4 magnitudes per second, one sample allowed: buckets of 4.
        MagnitudeSampleCollector collector(1.0, 1);
        for (float magnitude : c.magnitudes) {
            collector.add(magnitude, 4.0);
        }
        EXPECT_EQ(collector.bucketSize(), 4);
        const std::vector<float> samples = collector.finishSamples();
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_NEAR(samples.front(), c.expected, 1e-6f);
    }
}

TEST(MagnitudeSampleCollector, runsOfMagnitudesFoldExactlyAsOneByOne)
{
    // Uneven levels, so any change in the order of the additions shows in the last bits.
    std::vector<float> magnitudes(20000);
    for (std::size_t i = 0; i < magnitudes.size(); ++i) {
        magnitudes[i] = float(std::abs(std::sin(0.37 * double(i)) * (1.0 + 0.001 * double(i % 977))));
    }
    const std::int64_t runLengths[] = {1, 3, 31, 32, 33, 255, 256, 257, 2048, 4097};
    for (const std::int64_t bucketRate : {2, 7, 32, 300}) {
        SCOPED_TRACE(bucketRate);
        // One second expected and one sample allowed per bucketRate magnitudes: buckets of bucketRate.
        const auto collector = [&] { return MagnitudeSampleCollector(1.0, 20000 / bucketRate); };
        MagnitudeSampleCollector oneByOne = collector();
        for (float magnitude : magnitudes) {
            oneByOne.add(magnitude, 20000.0);
        }
        MagnitudeSampleCollector inRuns = collector();
        std::size_t first = 0;
        for (int run = 0; first < magnitudes.size(); ++run) {
            const auto count = std::min<std::int64_t>(runLengths[run % 10], std::int64_t(magnitudes.size() - first));
            inRuns.addEach(count, 20000.0, [&](std::int64_t i) { return magnitudes[first + std::size_t(i)]; });
            first += std::size_t(count);
        }
        MagnitudeSampleCollector inPlace = collector();
        first = 0;
        for (int run = 0; first < magnitudes.size(); ++run) {
            const auto count = std::min<std::int64_t>(runLengths[(run + 3) % 10], std::int64_t(magnitudes.size() - first));
            inPlace.addEach(count, 20000.0, MagnitudeRun{magnitudes.data() + first});
            first += std::size_t(count);
        }
        EXPECT_EQ(inRuns.bucketSize(), oneByOne.bucketSize());
        const std::vector<float> expected = oneByOne.finishSamples();
        EXPECT_EQ(inRuns.finishSamples(), expected);
        EXPECT_EQ(inPlace.finishSamples(), expected);
    }
}

TEST(MagnitudeSampleCollector, readsOfStereoAudioAt44kYieldTheirSampleCounts)
{
    struct Case {
        const char* read;
        double seconds;
        int stride;
        std::int64_t limit;
        std::int64_t bucket;
        std::size_t samples;
    };
    const Case cases[] = {
        {"whole file of 200 s", 200.0, kWholeFileStride, 48000, 46, 47935},
        {"whole file of 20 s", 20.0, kWholeFileStride, 8000, 28, 7875},
        {"window of 24 s", 24.0, kWindowStride, 16800, 32, 16538},
        {"window of 45 s", 45.0, kWindowStride, 31500, 32, 31008},
        {"window of 90 s", 90.0, kWindowStride, 63000, 32, 62016},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        const bool whole = c.stride == kWholeFileStride;
        const std::int64_t limit = whole ? magnitudeSampleLimit(8000, 96000, c.seconds, 240.0)
                                         : magnitudeSampleLimit(4096, 64000, c.seconds, 700.0);
        EXPECT_EQ(limit, c.limit);
        MagnitudeSampleCollector collector(c.seconds, limit);
        feedStereo(collector, c.seconds, c.stride);
        EXPECT_EQ(collector.bucketSize(), c.bucket);
        EXPECT_EQ(collector.finishSamples().size(), c.samples);
    }
}

TEST(MagnitudeSampleCollector, readThatRunsPastItsExpectedLengthStaysWithinTheLimit)
{
    // Expected: 1 s at 1000 magnitudes per second in 100 samples (buckets of 10). Delivered: 3 s.
    MagnitudeSampleCollector collector(1.0, 100);
    for (int i = 0; i < 3000; ++i) {
        collector.add(i == 2500 ? 1.0f : 0.1f, 1000.0);
    }
    const std::vector<float> samples = collector.finishSamples();
    ASSERT_EQ(samples.size(), 100u);
    EXPECT_NEAR(samples[83], 0.72f * 0.72f, 1e-6f); // the click at 2.5 s survives both foldings
    EXPECT_NEAR(samples[10], 0.1f, 1e-6f);
}

TEST(MagnitudeSampleLimit, scalesWithTheDurationWithinItsBounds)
{
    struct Case {
        double duration;
        std::int64_t expected;
    };
    const Case cases[] = {
        {200.0, 48000},
        {100.001, 24001}, // rounded up
        {20.0, 8000},     // raised to the lower bound
        {1000.0, 96000},  // lowered to the upper bound
        {0.0, 8000},
        {-3.0, 8000},
        {std::numeric_limits<double>::quiet_NaN(), 8000},
        {std::numeric_limits<double>::infinity(), 8000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(magnitudeSampleLimit(8000, 96000, c.duration, 240.0), c.expected) << c.duration;
    }
}

TEST(ConsumeSampleBuffer, takesEveryStrideThFrameAsItsMeanAbsoluteLevel)
{
    struct Case {
        const char* buffer;
        std::vector<float> interleaved;
        int channels;
        int stride;
        std::vector<float> magnitudes;
    };
    const Case cases[] = {
        {"mono, stride 2", {-0.5f, 9.0f, 0.25f, 9.0f, -1.0f}, 1, 2, {0.5f, 0.25f, 1.0f}},
        {"stereo, stride 1", {-0.2f, 0.4f, 1.0f, 0.0f}, 2, 1, {0.3f, 0.5f}},
        {"stereo, stride 2, values that are not numbers", {0.2f, -0.4f, 9.0f, 9.0f, kNaN, 0.5f, 9.0f, 9.0f, kInfinity, 0.0f},
            2, 2, {0.3f, 0.0f, 0.0f}},
        {"stride below 1 counts as 1", {0.1f, 0.3f}, 1, 0, {0.1f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        MagnitudeSampleCollector collector = unbucketedCollector();
        const auto frames = std::int64_t(c.interleaved.size()) / c.channels;
        consumeSampleBuffer({c.interleaved.data(), frames, c.channels, 44100.0}, collector, c.stride);
        const std::vector<float> samples = collector.finishSamples();
        ASSERT_EQ(samples.size(), c.magnitudes.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_NEAR(samples[i], c.magnitudes[i], 1e-6f) << i;
        }
    }
}

TEST(ReduceMagnitudes, foldsGroupsLikeBucketsAndLeavesFittingArraysAlone)
{
    const std::vector<float> samples{1.0f, -1.0f, 0.0f, 0.5f, 0.5f};
    const std::vector<float> reduced = reduceMagnitudes(samples, 2);
    ASSERT_EQ(reduced.size(), 2u); // groups of 3, the last one shorter
    EXPECT_NEAR(reduced[0], 0.72f, 1e-6f); // the negative value counts as 0
    EXPECT_NEAR(reduced[1], 0.5f, 1e-6f);
    EXPECT_EQ(reduceMagnitudes(samples, 5), samples);
    EXPECT_EQ(reduceMagnitudes(samples, 0), samples);
}

class MagnitudeReading : public KestovaneTest {};

TEST_F(MagnitudeReading, wholeFileAndWindowsOfAStereoWav)
{
    const QString tone = sineExpression(440.0, 0.5);
    const QString path = home.file("tone.wav");
    ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::wav16, TestSignal{{tone, tone}, 20.0, 44100}));
    const QUrl url = QUrl::fromLocalFile(path);

    const std::optional<MagnitudeSamples> whole = readMagnitudeSamples(url);
    ASSERT_TRUE(whole);
    EXPECT_NEAR(whole->duration, 20.0, 1e-6);
    ASSERT_EQ(whole->samples.size(), 7875u);
    for (std::size_t i = 10; i + 10 < whole->samples.size(); ++i) {
        ASSERT_GT(whole->samples[i], 0.3f) << i;
        ASSERT_LT(whole->samples[i], 0.5f) << i;
    }

    struct Case {
        const char* window;
        double start;
        double length;
        double windowStart;
        double windowLength;
        std::size_t samples;
    };
    const Case cases[] = {
        {"inside the file", 5.0, 10.0, 5.0, 10.0, 6891},
        {"asked before the start", -5.0, 2.0, 0.0, 2.0, 4010},
        {"of length 0", 3.0, 0.0, 3.0, 0.05, 1103},
        {"running past the end", 18.0, 5.0, 18.0, 2.0, 4010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        const std::optional<MagnitudeWindow> window = readMagnitudeWindow(url, c.start, c.length);
        ASSERT_TRUE(window);
        EXPECT_DOUBLE_EQ(window->windowStart, c.windowStart);
        EXPECT_NEAR(window->windowLength, c.windowLength, 1e-6);
        EXPECT_NEAR(window->duration, 20.0, 1e-6);
        EXPECT_EQ(window->samples.size(), c.samples);
    }
    EXPECT_FALSE(readMagnitudeWindow(url, 25.0, 5.0)) << "a window wholly past the end holds no sample";
}

TEST_F(MagnitudeReading, filesThatCannotBeDecodedGiveNothing)
{
    QFile text(home.file("notes.mp3"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Station ID at the top of the hour.\n");
    text.close();
    QFile(home.file("empty.wav")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeVideoOnlyFile(home.file("picture.mp4")));

    for (const char* name : {"missing.wav", "notes.mp3", "empty.wav", "picture.mp4"}) {
        const QUrl url = QUrl::fromLocalFile(home.file(name));
        EXPECT_FALSE(readMagnitudeSamples(url)) << name;
        EXPECT_FALSE(readMagnitudeWindow(url, 0.0, 24.0)) << name;
    }
    EXPECT_FALSE(readMagnitudeSamples(QUrl("https://example.com/song.mp3")));
}

// Files whose stated length is not the length of their audio.
struct MisstatedFile {
    const char* name;
    double seconds;
    QString expression;
    AudioFileFormat format;
    QStringList extraArguments; // ffmpeg arguments in place of the format's own codec settings
    double keptShare;           // share of the bytes left after cutting the file
    double audibleStart;
};

QUrl writeMisstatedFile(const TestHome& home, const MisstatedFile& file)
{
    const QString path = home.file(QStringLiteral("%1.mp3").arg(file.name));
    if (file.extraArguments.isEmpty()) {
        writeAudioFile(path, file.format, TestSignal{{file.expression}, file.seconds, 44100});
    } else {
        runFfmpeg(QStringList{"-f", "lavfi", "-i",
                      QStringLiteral("aevalsrc=exprs='%1':s=44100:d=%2").arg(file.expression).arg(file.seconds)}
            + file.extraArguments + QStringList{path});
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (file.keptShare < 1.0) {
        truncateFile(url, file.keptShare);
    }
    return url;
}

std::vector<MisstatedFile> misstatedFiles()
{
    const QStringList vbrWithoutHeader{"-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0"};
    return {
        // The header still states 40 s; the frames left hold about 20.
        {"cut", 40.0, toneBetween(2.0, 41.0), AudioFileFormat::mp3, {}, 0.5, 2.0},
        // Silent first frames make the bitrate estimate, and with it the stated length, far too long.
        {"vbr-long-estimate", 30.0, "if(lt(t,1),0,0.5*sin(2*PI*440*t)+0.3*(random(0)-0.5))", AudioFileFormat::mp3,
            vbrWithoutHeader, 1.0, 1.0},
        // Loud noise first, a quiet tone after: the estimate is far too short.
        {"vbr-short-estimate", 60.0, "if(lt(t,5),0.8*(random(0)-0.5),0.3*sin(2*PI*440*t))", AudioFileFormat::mp3,
            vbrWithoutHeader, 1.0, 0.0},
    };
}

// The length the decoder really delivers, and the length the file states.
std::pair<double, double> decodedAndStatedSeconds(const QUrl& url)
{
    AudioDecoder decoder;
    decoder.open(url);
    return {decoder.countDuration().seconds(), decoder.info().statedDurationSeconds};
}

TEST_F(MagnitudeReading, positionsAreSpreadOverTheAudioActuallyDecoded)
{
    for (const MisstatedFile& file : misstatedFiles()) {
        SCOPED_TRACE(file.name);
        const QUrl url = writeMisstatedFile(home, file);
        const auto [decoded, stated] = decodedAndStatedSeconds(url);
        ASSERT_GT(std::abs(stated - decoded), 5.0) << "the fixture must misstate its length";

        const std::optional<MagnitudeSamples> whole = readMagnitudeSamples(url);
        ASSERT_TRUE(whole);
        EXPECT_NEAR(whole->duration, decoded, 0.01);
        const std::optional<double> start = audibleStartTime(whole->samples, 0.0, whole->duration);
        ASSERT_TRUE(start);
        EXPECT_NEAR(*start, file.audibleStart, 0.05);

        // A window that reaches the stated end covers the audio up to its real end.
        const double tailStart = std::min(stated, decoded) - 10.0;
        const std::optional<MagnitudeWindow> tail = readMagnitudeWindow(url, tailStart, stated - tailStart);
        ASSERT_TRUE(tail);
        EXPECT_TRUE(tail->reachedEnd);
        EXPECT_NEAR(tail->windowStart + tail->windowLength, decoded, 0.01);
        EXPECT_NEAR(tail->duration, decoded, 0.01);
    }
}

} // namespace
} // namespace kestovane::test
