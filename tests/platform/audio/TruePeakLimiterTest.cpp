// The program limiter keeps the peaks between samples under full scale too, with room for the
// lossy encoders: loud material limited and then encoded as the stream and the recordings are
// decodes at or under -1 dBTP (measured by ffmpeg's own true-peak meter).

#include "FloatWavWriter.h"
#include "StreamDecoding.h"
#include "TestHome.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/PeakLimiterNode.h"
#include "platform/audio/SourceNode.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace kestovane::test {
namespace {

constexpr int kRate = 44100;

// `seconds` of `signal` (left, right per frame) through a graph's peak limiter, rendered in blocks
// of `blockFrames`.
std::vector<float> limited(
    const std::function<std::pair<float, float>(long long frame)>& signal, double seconds, int blockFrames = 512)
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
    const auto block = std::size_t(blockFrames);
    for (std::size_t at = 0; at < out.size(); at += 2 * block) {
        graph.render(out.data() + at, int(std::min(block, (out.size() - at) / 2)));
    }
    return out;
}

// The loudest point of interleaved stereo between frames `from` and `to`, between its samples too:
// sixteen points per interval, interpolated with a windowed sinc reaching 32 frames to each side
// (finer than the limiter's own).
float interSamplePeak(const std::vector<float>& interleaved, long long from, long long to)
{
    constexpr int kReach = 32;
    constexpr int kPoints = 16;
    const long long frames = (long long)(interleaved.size() / 2);
    float peak = 0.0f;
    for (int channel = 0; channel < 2; ++channel) {
        for (long long frame = std::max(0LL, from); frame < std::min(to, frames - 1); ++frame) {
            for (int point = 0; point < kPoints; ++point) {
                const double at = double(point) / kPoints;
                double value = 0.0;
                for (long long k = std::max(0LL, frame - kReach + 1); k <= std::min(frames - 1, frame + kReach); ++k) {
                    const double distance = at - double(k - frame);
                    const double sinc = distance == 0.0 ? 1.0 : std::sin(M_PI * distance) / (M_PI * distance);
                    const double window = 0.5 * (1.0 + std::cos(M_PI * distance / kReach));
                    value += sinc * window * interleaved[std::size_t(2 * k + channel)];
                }
                peak = std::max(peak, float(std::fabs(value)));
            }
        }
    }
    return peak;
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
        EXPECT_LE(truePeakDBTP(wav), -2.0) << "the PCM itself";

        const QString aac = home.file(QStringLiteral("limited.m4a"));
        ASSERT_TRUE(run(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", wav,
            "-c:a", "aac", "-b:a", "128k", aac}));
        EXPECT_LE(truePeakDBTP(aac), -1.0) << "AAC 128 kbit/s";

        // As the stream's encoder gets it: 16-bit PCM into lame.
        const QString pcm16 = home.file(QStringLiteral("limited16.wav"));
        ASSERT_TRUE(run(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", wav,
            "-c:a", "pcm_s16le", pcm16}));
        const QString mp3 = home.file(QStringLiteral("limited.mp3"));
        ASSERT_TRUE(run(QStringLiteral("lame"), {"--quiet", "-b", "128", "--cbr", "-q", "0", pcm16, mp3}));
        EXPECT_LE(truePeakDBTP(mp3), -1.0) << "MP3 128 kbit/s";
    }
}

// Material under both ceilings leaves the limiter unchanged, only kLookAheadFrames later, whichever
// way it is found to be under them and whatever the block size: quiet throughout, loud but smooth,
// loud with partials near the top of the band (every run checked point by point), and swelling
// from silence to loud and back.
TEST(TruePeakLimiter, materialUnderTheCeilingsPassesUnchangedButLate)
{
    struct Material {
        const char* name;
        std::function<float(long long frame, int channel)> sample;
    };
    const auto tone = [](double hz, double amplitude, long long frame, int channel) {
        return float(amplitude * std::sin(2.0 * M_PI * hz * double(frame) / kRate + channel));
    };
    const Material materials[] = {
        {"quiet noise", [](long long frame, int channel) {
             return float(0.3 * std::sin(double(frame * frame % 7919) + channel));
         }},
        {"loud and smooth", [&](long long frame, int channel) { return tone(200.0, 0.6, frame, channel); }},
        {"loud with high partials", [&](long long frame, int channel) {
             return tone(200.0, 0.5, frame, channel) + tone(15000.0, 0.1, frame, channel);
         }},
        {"swelling", [&](long long frame, int channel) {
             return float(std::fabs(std::sin(2.0 * M_PI * 4.0 * double(frame) / kRate))) * tone(200.0, 0.6, frame, channel);
         }},
    };
    constexpr double kSeconds = 0.25;
    for (const Material& material : materials) {
        for (const int blockFrames : {2048, 512, 37, 8, 1}) {
            SCOPED_TRACE(testing::Message() << material.name << ", blocks of " << blockFrames);
            const std::vector<float> out = limited(
                [&](long long frame) { return std::pair{material.sample(frame, 0), material.sample(frame, 1)}; },
                kSeconds, blockFrames);
            int wrong = 0;
            for (std::size_t i = 0; i < out.size(); ++i) {
                const long long frame = (long long)(i / 2) - PeakLimiterNode::kLookAheadFrames;
                const float expected = frame < 0 ? 0.0f : material.sample(frame, int(i % 2));
                wrong += out[i] != expected;
            }
            EXPECT_EQ(wrong, 0) << "of " << out.size() << " samples";
        }
    }
}

// The limiter looks between samples only where a cheap bound says a point could reach its ceiling:
// a burst whose samples stay under the ceiling but whose peaks between them do not is held
// wherever it falls in a render block, at a block's end and across two blocks too: on a quiet bed,
// and on a loud, smooth one that only the bound from the bends lets through unchecked (rising from
// silence, so quiet blocks come before the loud ones).
TEST(TruePeakLimiter, aBurstBetweenSamplesIsHeldWhereverItFallsInABlock)
{
    struct Bed {
        const char* name;
        std::function<float(long long frame)> sample;
        float burst;
    };
    const Bed beds[] = {
        // Two samples of 0.6: the point between them is near 0.76.
        {"quiet", [](long long frame) { return float(0.1 * std::sin(2.0 * M_PI * 90.0 * double(frame) / kRate)); },
            0.6f},
        // Near 0.45 from frame 400 on; the burst's samples reach 0.75, the point between them 0.83.
        {"loud and smooth",
            [](long long frame) { return float(0.45 * std::cos(2.0 * M_PI * 20.0 * double(frame - 550) / kRate)); },
            0.3f},
    };
    constexpr long long kBurstFrames = 2;
    const float limit = PeakLimiterNode::truePeakCeiling() * std::pow(10.0f, 0.5f / 20.0f);
    for (const Bed& bed : beds) {
        for (const int blockFrames : {512, 64, 37, 1}) {
            for (long long at = 500; at < 600; ++at) {
                const auto signal = [&bed, at](long long frame) {
                    float sample = bed.sample(frame);
                    if (frame >= at && frame < at + kBurstFrames) {
                        sample += bed.burst;
                    }
                    return std::pair{sample, -sample};
                };
                SCOPED_TRACE(testing::Message()
                    << bed.name << " bed, blocks of " << blockFrames << ", burst at frame " << at);
                std::vector<float> input;
                for (long long frame = 0; frame < 1024; ++frame) {
                    input.push_back(signal(frame).first);
                    input.push_back(signal(frame).second);
                }
                ASSERT_GT(interSamplePeak(input, at - 8, at + 16), 1.05f * limit) << "the burst is over the ceiling";
                EXPECT_LE(interSamplePeak(limited(signal, 1024.0 / kRate, blockFrames), at - 40, at + 40), limit);
            }
        }
    }
}

// Samples near the largest float overflow the sums the cheap bounds are made of; the bounds must
// not turn into something that lets the peaks between them through.
TEST(TruePeakLimiter, squaresNearTheLargestFloatAreHeldUnderBothCeilings)
{
    const std::vector<float> out = limited(
        [](long long frame) {
            const float sample = (frame / 220) % 2 ? 2e38f : -2e38f;
            return std::pair{sample, -sample};
        },
        0.1);
    float samplePeak = 0.0f;
    for (float sample : out) {
        samplePeak = std::max(samplePeak, std::fabs(sample));
    }
    EXPECT_LE(samplePeak, PeakLimiterNode::ceiling() * 1.000001f);
    const float limit = PeakLimiterNode::truePeakCeiling() * std::pow(10.0f, 0.5f / 20.0f);
    EXPECT_LE(interSamplePeak(out, 0, (long long)(out.size() / 2)), limit);
}

} // namespace
} // namespace kestovane::test
