// Silence and cue scans: the threshold of audibility, audible start and end, the closing fade-out,
// and the scan of whole files from their windows, with the weaker ways a result can be found.

#include "AnalysisTestFiles.h"

#include "analysis/MagnitudeReader.h"
#include "analysis/SilenceScanner.h"
#include "platform/audio/AudioDecoder.h"

#include <cmath>

namespace kestovane::test {
namespace {

TEST(SilenceThreshold, followsTheQuietLevelOfTheSamplesWithinItsBounds)
{
    struct Case {
        const char* samples;
        std::vector<float> values;
        float expected;
    };
    // 10,000 samples: 0.01 at even indices, 0 at odd ones. Only every second value is sorted, so
    // the zeros never reach the percentiles.
    std::vector<float> alternating(10000, 0.0f);
    for (std::size_t i = 0; i < alternating.size(); i += 2) {
        alternating[i] = 0.01f;
    }
    std::vector<float> mostlySilent(1000, 0.0f);
    std::fill(mostlySilent.begin(), mostlySilent.begin() + 100, 0.1f);
    std::vector<float> faintHiss(1000, 0.000001f);
    faintHiss[500] = 0.01f;
    const Case cases[] = {
        {"none", {}, 0.00025f},
        {"digital silence", std::vector<float>(100, 0.0f), 0.00025f},
        {"a steady level: capped", std::vector<float>(1000, 0.5f), 0.008f},
        {"mostly silence: the peak share", mostlySilent, 0.1f * 0.0012f},
        {"faint hiss: the floor", faintHiss, 0.00008f},
        {"10,000 samples: every second one", alternating, 0.008f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(silenceThreshold(c.values), c.expected, 1e-9f) << c.samples;
    }
}

TEST(AudibleTimes, startOfTheFirstAndEndOfTheLastAudibleSample)
{
    const std::vector<float> samples{0.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    EXPECT_DOUBLE_EQ(audibleStartTime(samples, 10.0, 5.0).value_or(-1), 12.0);
    EXPECT_DOUBLE_EQ(audibleEndTime(samples, 10.0, 5.0).value_or(-1), 14.0);
    const std::vector<float> silence(5, 0.0f);
    EXPECT_FALSE(audibleStartTime(silence, 0.0, 5.0));
    EXPECT_FALSE(audibleEndTime(silence, 0.0, 5.0));
}

// 60 s of whole-file samples (240 per second): a level of 0.5 that falls away to 0 between
// fadeFrom and fadeTo, silence after.
std::vector<float> endingIn(double fadeFrom, double fadeTo)
{
    return magnitudesOf(60.0, 240.0, [&](double t) {
        if (t < fadeFrom) {
            return 0.5;
        }
        return t < fadeTo ? 0.5 * (fadeTo - t) / (fadeTo - fadeFrom) : 0.0;
    });
}

TEST(DetectFadeOutStart, findsAClosingFadeAndNothingForOtherEndings)
{
    struct Case {
        const char* ending;
        std::vector<float> samples;
        double length;
        double audibleEnd;
        std::optional<std::pair<double, double>> fadeBetween;
    };
    const Case cases[] = {
        // The level is at 0.9 of the reference 0.6 s into a 6 s fade.
        {"a 6 s fade", endingIn(50.0, 56.0), 60.0, 56.0, std::pair{50.2, 51.0}},
        {"a fade of under 1.2 s", endingIn(50.0, 50.8), 60.0, 50.8, std::nullopt},
        {"a hard end", endingIn(50.0, 50.0), 60.0, 50.0, std::nullopt},
        {"a window of 4 s", endingIn(50.0, 56.0), 4.0, 3.0, std::nullopt},
        {"an end before the window", endingIn(50.0, 56.0), 60.0, -1.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        const std::optional<double> fade = detectFadeOutStart(c.samples, 0.0, c.length, c.audibleEnd);
        if (!c.fadeBetween) {
            EXPECT_FALSE(fade) << *fade;
            continue;
        }
        ASSERT_TRUE(fade);
        EXPECT_GE(*fade, c.fadeBetween->first);
        EXPECT_LE(*fade, c.fadeBetween->second);
    }
}

TEST(ScanOfDecodedSamples, placesStartAndEndAndSaysHowItFoundThem)
{
    const std::vector<float> silence(1000, 0.0f);
    const SilenceScanResult silentAnalysis = scanAnalysisWaveform(silence, 10.0);
    EXPECT_DOUBLE_EQ(silentAnalysis.audioStartSeconds, 0.0);
    EXPECT_DOUBLE_EQ(silentAnalysis.audioEndSeconds, 9.99); // start of the last sample
    EXPECT_DOUBLE_EQ(silentAnalysis.confidence, 0.82);

    const SilenceScanResult silentFallback = scanWholeFileSamples(silence, 10.0);
    EXPECT_DOUBLE_EQ(silentFallback.audioEndSeconds, 10.0);
    EXPECT_DOUBLE_EQ(silentFallback.confidence, 0.35);
    EXPECT_FALSE(silentFallback.transitionProfile);
    EXPECT_DOUBLE_EQ(scanWholeFileSamples({}, 10.0).confidence, 0.3);
    EXPECT_DOUBLE_EQ(scanWholeFileSamples(silence, -1.0).duration, 0.0);

    // 2 s of silence, a fade from 50 s to 56 s, silence to 60 s.
    std::vector<float> song = endingIn(50.0, 56.0);
    std::fill(song.begin(), song.begin() + 480, 0.0f);
    for (const SilenceScanResult& scan : {scanAnalysisWaveform(song, 60.0), scanWholeFileSamples(song, 60.0)}) {
        EXPECT_NEAR(scan.audioStartSeconds, 2.0, 0.01);
        EXPECT_NEAR(scan.audioEndSeconds, 55.9, 0.05);
        EXPECT_DOUBLE_EQ(scan.duration, 60.0);
        ASSERT_TRUE(scan.fadeOutStartSeconds);
        EXPECT_NEAR(*scan.fadeOutStartSeconds, 50.6, 0.4);
        ASSERT_TRUE(scan.transitionProfile);
        EXPECT_EQ(scan.transitionProfile->fadeOutStartSeconds, scan.fadeOutStartSeconds);
        EXPECT_EQ(scan.transitionProfile->cueOutSeconds, *scan.fadeOutStartSeconds);
    }
    EXPECT_DOUBLE_EQ(scanWholeFileSamples(song, 60.0).confidence, 0.75);
}

class SilenceScanning : public KestovaneTest {};

struct FileCase {
    const char* file;
    double seconds;
    QString expression;
    double start;
    double end;
    double confidence;
    std::optional<double> fadeOutStart;
};

TEST_F(SilenceScanning, scansFilesFromTheirWindowsOrWiderReads)
{
    const FileCase cases[] = {
        {"silence around a tone", 185.0, toneBetween(2.0, 180.0), 2.0, 180.0, 0.96, std::nullopt},
        {"20 s of digital silence", 20.0, "0", 0.0, 20.0, 0.35, std::nullopt},
        // Nothing in any window: the whole file is decoded, and says so.
        {"200 s of digital silence", 200.0, "0", 0.0, 200.0, 0.62, std::nullopt},
        // The last 45 s are silent: the end is found in the 90 s tail window.
        {"silent last 50 s", 120.0, toneBetween(0.5, 70.0), 0.5, 70.0, 0.84, std::nullopt},
        // The first 24 s are silent: the start is found in the 90 s head window.
        {"silent first 30 s", 120.0, toneBetween(30.0, 119.0), 30.0, 119.0, 0.84, std::nullopt},
        {"3 s file", 3.0, toneBetween(0.5, 2.5), 0.5, 2.5, 0.96, std::nullopt},
        {"hard end", 60.0, toneBetween(1.0, 61.0), 1.0, 60.0, 0.96, std::nullopt},
        // A fade from 100 s to 106 s falls below the threshold (0.008) 0.1 s before its end.
        {"fade-out", 110.0, "if(lt(t,1),0,0.5*sin(2*PI*440*t)*min(1,max(0,(106-t)/6)))", 1.0, 105.9, 0.96, 100.6},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.file);
        const QUrl url = writeAnalysisFile(home, QStringLiteral("%1.wav").arg(c.file), c.seconds, c.expression);
        const std::optional<SilenceScanResult> scan = computeSilenceScan(url);
        ASSERT_TRUE(scan);
        EXPECT_NEAR(scan->audioStartSeconds, c.start, 0.02);
        EXPECT_NEAR(scan->audioEndSeconds, c.end, 0.05);
        EXPECT_NEAR(scan->duration, c.seconds, 1e-3);
        EXPECT_DOUBLE_EQ(scan->confidence, c.confidence);
        if (c.fadeOutStart) {
            ASSERT_TRUE(scan->fadeOutStartSeconds);
            EXPECT_NEAR(*scan->fadeOutStartSeconds, *c.fadeOutStart, 0.4);
            ASSERT_TRUE(scan->transitionProfile);
            EXPECT_EQ(scan->transitionProfile->fadeOutStartSeconds, scan->fadeOutStartSeconds);
        } else {
            EXPECT_FALSE(scan->fadeOutStartSeconds) << *scan->fadeOutStartSeconds;
        }
    }
}

TEST_F(SilenceScanning, windowsAndWholeFileSamplesAgree)
{
    const QUrl url = writeAnalysisFile(home, "fade.wav", 110.0, "if(lt(t,1),0,0.5*sin(2*PI*440*t)*min(1,max(0,(106-t)/6)))");
    const std::optional<SilenceScanResult> windows = computeSilenceScan(url);
    const std::optional<MagnitudeSamples> whole = readMagnitudeSamples(url);
    ASSERT_TRUE(windows && whole);
    const SilenceScanResult analysis = scanAnalysisWaveform(whole->samples, whole->duration);
    EXPECT_NEAR(analysis.audioStartSeconds, windows->audioStartSeconds, 0.02);
    EXPECT_NEAR(analysis.audioEndSeconds, windows->audioEndSeconds, 0.1);
    ASSERT_TRUE(analysis.fadeOutStartSeconds && windows->fadeOutStartSeconds);
    EXPECT_NEAR(*analysis.fadeOutStartSeconds, *windows->fadeOutStartSeconds, 0.4);
    ASSERT_TRUE(analysis.transitionProfile && windows->transitionProfile);
    EXPECT_NEAR(analysis.transitionProfile->cueInSeconds, windows->transitionProfile->cueInSeconds, 0.1);
}

TEST_F(SilenceScanning, filesWhoseStatedLengthIsWrongAreScannedOverTheirRealLength)
{
    const QStringList vbrWithoutHeader{"-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0"};
    struct Case {
        const char* file;
        double seconds;
        QString expression;
        QStringList codec;
        double keptShare;
        double start;
        std::optional<double> end; // none: the end is where the audio was cut off
    };
    const Case cases[] = {
        {"cut", 120.0, toneBetween(2.0, 121.0), {"-c:a", "libmp3lame", "-b:a", "128k"}, 0.5, 2.0, std::nullopt},
        // Stated about twice its real length: the tail window starts past the real end.
        {"vbr-long-estimate", 60.0, "if(between(t,1,50),0.5*sin(2*PI*440*t)+0.3*(random(0)-0.5),0)", vbrWithoutHeader,
            1.0, 1.0, 50.0},
        // Stated far shorter than it is: the tail window reads on to the real end.
        {"vbr-short-estimate", 100.0, "if(lt(t,5),0.8*(random(0)-0.5),if(lt(t,90),0.3*sin(2*PI*440*t),0))",
            vbrWithoutHeader, 1.0, 0.0, 90.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = home.file(QStringLiteral("%1.mp3").arg(c.file));
        ASSERT_TRUE(runFfmpeg(QStringList{"-f", "lavfi", "-i",
                                  QStringLiteral("aevalsrc=exprs='%1':s=44100:d=%2").arg(c.expression).arg(c.seconds)}
            + c.codec + QStringList{path}));
        const QUrl url = QUrl::fromLocalFile(path);
        if (c.keptShare < 1.0) {
            ASSERT_TRUE(truncateFile(url, c.keptShare));
        }
        AudioDecoder decoder;
        decoder.open(url);
        const double decoded = decoder.countDuration().seconds();
        ASSERT_GT(std::abs(decoder.info().statedDurationSeconds - decoded), 10.0) << "the fixture must misstate its length";

        const std::optional<SilenceScanResult> scan = computeSilenceScan(url);
        ASSERT_TRUE(scan);
        EXPECT_NEAR(scan->duration, decoded, 0.01);
        EXPECT_NEAR(scan->audioStartSeconds, c.start, 0.05);
        EXPECT_NEAR(scan->audioEndSeconds, c.end.value_or(decoded), 0.1);
        EXPECT_LE(scan->audioEndSeconds, scan->duration);
    }
}

// A file covered by its head window has a tail window that starts at 0; its length has to be the
// one decoded there too, not the one the header states (encoder padding, a cut-off file).
TEST_F(SilenceScanning, shortFilesReportTheLengthDecoded)
{
    struct Case {
        const char* file;
        double seconds;
        double keptShare;
        double start;
    };
    const Case cases[] = {
        {"6 s imaging", 6.0, 1.0, 0.5},
        {"30 s sting", 30.0, 1.0, 0.5},
        // About 1.2 s left of a file whose header still says 74 s.
        {"cut-off", 74.0, 0.016, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = home.file(QStringLiteral("%1.mp3").arg(c.file));
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i",
            QStringLiteral("aevalsrc=exprs='%1':s=44100:d=%2").arg(toneBetween(c.start, c.seconds)).arg(c.seconds),
            "-c:a", "libmp3lame", "-b:a", "128k", path}));
        const QUrl url = QUrl::fromLocalFile(path);
        if (c.keptShare < 1.0) {
            ASSERT_TRUE(truncateFile(url, c.keptShare));
        }
        AudioDecoder decoder;
        decoder.open(url);
        const double decoded = decoder.countDuration().seconds();
        ASSERT_GT(std::abs(decoder.info().statedDurationSeconds - decoded), 0.01) << "the header must misstate the length";

        const std::optional<SilenceScanResult> scan = computeSilenceScan(url);
        ASSERT_TRUE(scan);
        EXPECT_NEAR(scan->duration, decoded, 1e-3);
        EXPECT_NEAR(scan->audioStartSeconds, c.start, 0.05);
        EXPECT_LE(scan->audioEndSeconds, scan->duration);
        EXPECT_DOUBLE_EQ(scan->confidence, 0.96);
    }
}

TEST_F(SilenceScanning, filesThatCannotBeDecodedGiveNoScan)
{
    QFile text(home.file("notes.mp3"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Station ID at the top of the hour.\n");
    text.close();
    ASSERT_TRUE(writeVideoOnlyFile(home.file("picture.mp4")));
    for (const char* name : {"missing.wav", "notes.mp3", "picture.mp4"}) {
        EXPECT_FALSE(computeSilenceScan(QUrl::fromLocalFile(home.file(name)))) << name;
    }
}

} // namespace
} // namespace kestovane::test
