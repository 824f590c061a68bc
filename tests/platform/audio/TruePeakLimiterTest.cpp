// The program limiter keeps the peaks between samples under full scale too, with room for the
// lossy encoders: loud material limited and then encoded as the stream and the recordings are
// decodes at or under -1 dBTP (measured by ffmpeg's own true-peak meter).

#include "FloatWavWriter.h"
#include "TestHome.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/PeakLimiterNode.h"
#include "platform/audio/SourceNode.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace kestovane::test {
namespace {

constexpr int kRate = 44100;

// `seconds` of `signal` (left, right per frame) through a graph's peak limiter.
std::vector<float> limited(const std::function<std::pair<float, float>(long long frame)>& signal, double seconds)
{
    AudioGraph graph(kRate);
    long long next = 0;
    SourceNode* source = graph.addSourceNode(
        [&](float* interleaved, int frames) {
            for (int k = 0; k < frames; ++k, ++next) {
                const auto [left, right] = signal(next);
                interleaved[2 * k] = left;
                interleaved[2 * k + 1] = right;
            }
        },
        kRate);
    PeakLimiterNode* limiter = graph.addPeakLimiterNode(source);
    graph.connectNode(limiter);
    std::vector<float> out(std::size_t(2 * seconds * kRate));
    for (std::size_t at = 0; at < out.size(); at += 2 * 512) {
        graph.render(out.data() + at, int(std::min<std::size_t>(512, (out.size() - at) / 2)));
    }
    return out;
}

// ffmpeg's true-peak reading (ebur128, four times oversampled) of a file, in dBTP.
double truePeakOf(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
        {"-hide_banner", "-nostdin", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(120000)) {
        return 100.0;
    }
    const QString output = QString::fromUtf8(ffmpeg.readAll());
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("True peak:\\s*Peak:\\s*(-?[0-9.]+|-inf) dBFS")).match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : 100.0;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStandardPaths::findExecutable(program), arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(TruePeakLimiter, loudMaterialStaysUnderMinusOneDBTPAsPcmAndEncoded)
{
    struct Material {
        const char* name;
        std::function<std::pair<float, float>(long long)> signal;
    };
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.7f);
    const auto tone = [](double hz, double amplitude, long long frame, double phase = 0.0) {
        return float(amplitude * std::sin(2.0 * M_PI * hz * double(frame) / kRate + phase));
    };
    const Material materials[] = {
        // A quarter of the rate at 45 degrees: every sample is 0.707 of the peak between them.
        {"a loud tone at a quarter of the rate", [&](long long f) {
             const float s = tone(11025.0, 2.0, f, M_PI / 4);
             return std::pair{s, s};
         }},
        {"full-scale squares", [&](long long f) {
             const float s = (f / 220) % 2 ? 1.5f : -1.5f;
             return std::pair{s, -s};
         }},
        {"hot, dense program", [&](long long f) {
             const float bed = tone(55.0, 0.8, f) + tone(3150.0, 0.5, f) + tone(9000.0, 0.4, f);
             return std::pair{bed + noise(random), bed + noise(random)};
         }},
    };
    TestHome home;
    for (const Material& material : materials) {
        SCOPED_TRACE(material.name);
        const std::vector<float> out = limited(material.signal, 4.0);
        float samplePeak = 0.0f;
        for (float sample : out) {
            samplePeak = std::max(samplePeak, std::fabs(sample));
        }
        EXPECT_LE(samplePeak, PeakLimiterNode::ceiling() * 1.000001f);
        EXPECT_GT(samplePeak, 0.5f) << "the limiter let the material through loud";

        const QString wav = home.file(QStringLiteral("limited.wav"));
        ASSERT_TRUE(writeFloatWav(wav, kRate, out));
        EXPECT_LE(truePeakOf(wav), -2.0) << "the PCM itself";

        const QString aac = home.file(QStringLiteral("limited.m4a"));
        ASSERT_TRUE(run(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", wav,
            "-c:a", "aac", "-b:a", "128k", aac}));
        EXPECT_LE(truePeakOf(aac), -1.0) << "AAC 128 kbit/s";

        // As the stream's encoder gets it: 16-bit PCM into lame.
        const QString pcm16 = home.file(QStringLiteral("limited16.wav"));
        ASSERT_TRUE(run(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", wav,
            "-c:a", "pcm_s16le", pcm16}));
        const QString mp3 = home.file(QStringLiteral("limited.mp3"));
        ASSERT_TRUE(run(QStringLiteral("lame"), {"--quiet", "-b", "128", "--cbr", "-q", "0", pcm16, mp3}));
        EXPECT_LE(truePeakOf(mp3), -1.0) << "MP3 128 kbit/s";
    }
}

} // namespace
} // namespace kestovane::test
