// Transition profiles: the level tools, the cue, fade-in, intro and outro points, the beat estimate,
// and how the profiles of a head and a tail window are joined.

#include "AnalysisTestFiles.h"

#include "analysis/SilenceScanner.h"
#include "analysis/TransitionProfiler.h"

#include <cmath>
#include <functional>

namespace kestovane::test {
namespace {

constexpr double kWindowRate = 690.0; // magnitude samples per second of a window read

TEST(SmoothLevels, weighsNeighboursTriangularly)
{
    const std::vector<double> spike{0.0, 0.0, 9.0, 0.0, 0.0};
    // The weights for radius 2 are 1, 2, 3, 2, 1. In the middle that gives 9 × 3 / 9 = 3. At the
    // edges only the weights that fall on real samples are summed: 9 × 2 / 8 = 2.25 for the second
    // value and 9 × 1 / 6 = 1.5 for the first.
    const std::vector<double> expected{1.5, 2.25, 3.0, 2.25, 1.5};
    const std::vector<double> smoothed = smoothLevels(spike, 2);
    ASSERT_EQ(smoothed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(smoothed[i], expected[i]) << i;
    }
    EXPECT_EQ(smoothLevels(spike, 0), spike);
    EXPECT_TRUE(smoothLevels({}, 2).empty());
}

TEST(Percentile, interpolatesBetweenNeighbours)
{
    const std::vector<double> sorted{1.0, 2.0, 3.0, 4.0};
    // The position is the fraction times the last index: 0.84 × 3 = 2.52, which lies 0.52 of the
    // way from 3 to 4. Fractions outside 0 to 1 are held to the ends, and NaN gives the lowest
    // value.
    const std::pair<double, double> cases[] = {{0.5, 2.5}, {0.0, 1.0}, {1.0, 4.0}, {0.84, 3.52}, {1.5, 4.0}, {-1.0, 1.0},
        {std::nan(""), 1.0}};
    for (const auto& [fraction, expected] : cases) {
        EXPECT_NEAR(percentile(sorted, fraction), expected, 1e-12) << fraction;
    }
    EXPECT_EQ(percentile({}, 0.5), 0.0);
}

// Level frames every 0.05 s from 0 up to `seconds`.
std::vector<LevelFrame> levelFrames(double seconds, const std::function<double(double)>& level)
{
    std::vector<LevelFrame> frames;
    // Times are multiplied out from k, so rounding errors do not add up. The 1e-9 keeps rounding
    // from letting in a frame at `seconds` itself: 30 s gives 600 frames, the last at 29.95 s.
    for (int k = 0; k * 0.05 < seconds - 1e-9; ++k) {
        frames.push_back({k * 0.05, level(k * 0.05)});
    }
    return frames;
}

TEST(ProfilePoints, fadeInIntroAndOutroAreWhereTheLevelSettles)
{
    // The level passes 0.656 (0.82 × 0.8) at 3.28 s, so the frame at 3.3 s is the first above it
    // and 3.4 s completes the run of three. The expected 3.32 s lies between them.
    const std::vector<LevelFrame> rampThenSteady = levelFrames(30.0, [](double t) { return std::min(t / 5.0, 1.0); });
    const std::vector<LevelFrame> quietIntro = levelFrames(30.0, [](double t) { return t < 10.0 ? 0.1 : 1.0; });
    // Loud to 40 s with a short dip at 20 s, quiet after 40 s.
    const std::vector<LevelFrame> quietClose = levelFrames(50.0, [](double t) {
        return (t >= 40.0 || (t >= 20.0 && t < 20.25)) ? 0.1 : 1.0;
    });
    // The level drops only 1.1 s before the end, too late to count as an outro.
    const std::vector<LevelFrame> lateQuiet = levelFrames(50.0, [](double t) { return t >= 48.9 ? 0.1 : 1.0; });

    struct Case {
        const char* point;
        std::optional<double> found;
        std::optional<double> expected;
    };
    // The length limits are tested on stretches that do hold the feature. The level step at 10 s
    // lies inside the 11.9 s intro stretch, and the quiet run from 40 s lies inside the 15 s outro
    // stretch, yet both give nothing. The dip at 20 s must not be taken for the outro, because the
    // level recovers after it.
    const Case cases[] = {
        // Threshold 0.82 × 0.8: first reached at 3.3 s, held for 3 frames at 3.4 s.
        {"fade-in end", detectFadeInEnd(rampThenSteady, 0.0, 30.0, 0.8), 3.32},
        {"no fade-in end in under 1 s", detectFadeInEnd(rampThenSteady, 0.0, 0.9, 0.8), std::nullopt},
        // Threshold 0.92 × 0.7: held for 8 frames from 10 s.
        {"intro end", detectIntroEnd(quietIntro, 0.0, 30.0, 0.7), 9.95},
        {"no intro end in under 12 s", detectIntroEnd(quietIntro, 0.0, 11.9, 0.7), std::nullopt},
        {"outro start at the quiet closing run", detectOutroStart(quietClose, 0.0, 50.0, 0.82), 40.0},
        {"no outro for a run that starts under 2 s before the end", detectOutroStart(lateQuiet, 0.0, 50.0, 0.9),
            std::nullopt},
        {"no outro in under 18 s", detectOutroStart(quietClose, 35.0, 50.0, 0.82), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        // Presence is compared first because the values are dereferenced below.
        ASSERT_EQ(c.found.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_NEAR(*c.found, *c.expected, 1e-9);
        }
    }
}

// Envelope frames every 0.05 s with a level of 1 at the given times and 0 elsewhere.
std::pair<std::vector<AudioEnvelopeFrame>, std::vector<double>> spikesAt(double seconds, const std::vector<double>& times)
{
    // The two vectors run in parallel: index k means the same moment in both. The frames carry
    // only times here, and the spikes go into the separate levels.
    std::vector<AudioEnvelopeFrame> frames;
    std::vector<double> levels;
    for (int k = 0; k * 0.05 < seconds - 1e-9; ++k) {
        frames.push_back({k * 0.05, 0.0f, 0.0f});
        levels.push_back(0.0);
    }
    for (double time : times) {
        // Rounding to the nearest index matters because the division can land just below a whole
        // number. Each time has to lie before `seconds`, or the index would pass the end.
        levels[std::size_t(std::lround(time / 0.05))] = 1.0;
    }
    return {frames, levels};
}

// Includes `from` and leaves out `to`: every 0.5 s from 0.25 to 60 gives 120 times, the last at
// 59.75.
std::vector<double> every(double interval, double from, double to)
{
    std::vector<double> times;
    for (double t = from; t < to - 1e-9; t += interval) {
        times.push_back(t);
    }
    return times;
}

TEST(DetectBeats, estimatesTheBeatFromSpacedOnsetPeaks)
{
    struct Case {
        const char* onsets;
        double seconds;
        std::vector<double> spikes;
        std::vector<double> peaks;
        std::optional<double> interval;
        double density;
    };
    // Density is peaks per second divided by 2.2, so 120 peaks in 60 s give 120 / 132 and 2 peaks
    // in 5 s give 2 / 11. Spacing is measured from the last accepted peak: 1.3 s is judged against
    // 1.0 s, not against the rejected 1.2 s. Peaks 1.5 s apart still count towards density though
    // they give no beat. A length of 0.55 s makes 11 frames, one too few.
    const Case cases[] = {
        {"every 0.5 s for 60 s", 60.0, every(0.5, 0.25, 60.0), every(0.5, 0.25, 60.0), 0.5, 120.0 / 132.0},
        // 1.2 s follows 1.0 s too closely; 1.3 s is far enough.
        {"a candidate too close to the previous peak", 5.0, {1.0, 1.2, 1.3}, {1.0, 1.3}, 0.3, 2.0 / 11.0},
        {"every 1.5 s: too slow for a beat", 60.0, every(1.5, 0.25, 60.0), every(1.5, 0.25, 60.0), std::nullopt,
            40.0 / 132.0},
        {"fewer than 12 frames", 0.55, {0.25}, {}, std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onsets);
        const auto [frames, levels] = spikesAt(c.seconds, c.spikes);
        const BeatEstimate beats = detectBeats(frames, levels, 0.0, c.seconds);
        ASSERT_EQ(beats.peakTimes.size(), c.peaks.size());
        for (std::size_t i = 0; i < c.peaks.size(); ++i) {
            EXPECT_NEAR(beats.peakTimes[i], c.peaks[i], 1e-9);
        }
        EXPECT_EQ(beats.beatIntervalSeconds.has_value(), c.interval.has_value());
        if (c.interval) {
            EXPECT_NEAR(*beats.beatIntervalSeconds, *c.interval, 1e-9);
        }
        EXPECT_NEAR(beats.transientDensity, c.density, 1e-9);
    }
}

TEST(MakeTransitionProfile, describesAStretchBetweenItsBounds)
{
    const std::vector<float> silence(std::size_t(30 * kWindowRate), 0.0f);
    // The stretch covers 0 to 24 s, so bounds of 30 to 40 s hold none of it. Empty samples, a zero
    // length and a NaN duration also give no profile.
    EXPECT_FALSE(makeTransitionProfile(silence, 0.0, 24.0, 200.0, 30.0, 40.0, std::nullopt)) << "no frame in bounds";
    EXPECT_FALSE(makeTransitionProfile({}, 0.0, 24.0, 200.0, 0.0, 24.0, std::nullopt));
    EXPECT_FALSE(makeTransitionProfile(silence, 0.0, 0.0, 200.0, 0.0, 24.0, std::nullopt));
    EXPECT_FALSE(makeTransitionProfile(silence, 0.0, 30.0, std::nan(""), 0.0, 24.0, std::nullopt));

    const std::optional<AudioTransitionProfile> silent = makeTransitionProfile(silence, 0.0, 30.0, 30.0, 0.0, 30.0, std::nullopt);
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->averageEnergy, 0.0);
    EXPECT_EQ(silent->dynamicRange, 0.0);
    EXPECT_EQ(silent->transientDensity, 0.0);
    EXPECT_FALSE(silent->beatIntervalSeconds);
    EXPECT_FALSE(silent->introEndSeconds);
    EXPECT_FALSE(silent->fadeInEndSeconds);
    // This is the confidence with no onset peaks at all; peaks add to it.
    EXPECT_DOUBLE_EQ(silent->confidence, 0.58);
    ASSERT_TRUE(silent->outroStartSeconds);
    EXPECT_NEAR(*silent->outroStartSeconds, 0.0225, 0.001) << "every frame is quiet: the first one starts the outro";
    const std::optional<AudioTransitionProfile> shortSilence =
        makeTransitionProfile(silence, 0.0, 30.0, 30.0, 5.0, 15.0, std::nullopt);
    ASSERT_TRUE(shortSilence);
    // Bounds of 5 to 15 s are too short for outro detection, so the outro falls back to the upper
    // bound. The cue-in falls back to the lower one, as silence has no fade-in end.
    EXPECT_EQ(shortSilence->outroStartSeconds, 15.0);
    EXPECT_EQ(shortSilence->cueInSeconds, 5.0);

    // A 4 s fade-in to a steady level, with a closing fade given by the scan.
    const std::vector<float> song = magnitudesOf(40.0, kWindowRate, [](double t) { return 0.5 * std::min(t / 4.0, 1.0); });
    const std::optional<AudioTransitionProfile> profile = makeTransitionProfile(song, 0.0, 40.0, 200.0, 0.0, 40.0, 36.0);
    ASSERT_TRUE(profile);
    ASSERT_TRUE(profile->fadeInEndSeconds);
    // The fade-in counts as over once the level nears the steady one, which happens before the
    // ramp tops out at 4 s. The cue-in then moves to that point.
    EXPECT_GT(*profile->fadeInEndSeconds, 2.5);
    EXPECT_LT(*profile->fadeInEndSeconds, 4.0);
    EXPECT_EQ(profile->cueInSeconds, *profile->fadeInEndSeconds);
    // The fade start passed in decides both the outro and the cue-out; the level itself stays
    // steady to the end.
    EXPECT_EQ(profile->outroStartSeconds, 36.0);
    EXPECT_EQ(profile->cueOutSeconds, 36.0);
    EXPECT_NEAR(profile->headEnergy, (2.0 + 8.0) / 12.0, 0.02); // half level on average for 4 s, then full for 8
    // The samples hold 0.5 here, yet the energy is 1: energies are relative to the level of the
    // stretch, not raw magnitudes.
    EXPECT_NEAR(profile->tailEnergy, 1.0, 1e-6);
}

TEST(MakeTransitionProfile, clicksGiveTheirTempo)
{
    // 30 ms clicks every 0.5 s over a faint bed.
    const std::vector<float> clicks = magnitudesOf(60.0, kWindowRate, [](double t) {
        // The shift by 0.25 puts the first click at 0.25 s and the last at 59.75 s, 120 in all.
        // Each spans about 21 samples at 690 per second.
        return std::fmod(t + 0.25, 0.5) < 0.03 ? 0.8 : 0.02;
    });
    const std::optional<AudioTransitionProfile> profile = makeTransitionProfile(clicks, 0.0, 60.0, 60.0, 0.0, 60.0, std::nullopt);
    ASSERT_TRUE(profile && profile->beatIntervalSeconds && profile->firstBeatSeconds && profile->lastBeatSeconds);
    EXPECT_NEAR(*profile->beatIntervalSeconds, 0.5, 0.03);
    EXPECT_NEAR(*profile->firstBeatSeconds, 0.25, 0.1);
    EXPECT_NEAR(*profile->lastBeatSeconds, 59.75, 0.1);
    // A click that straddles two frames can smooth into a top with too small a rise, so not every
    // click counts as an onset peak; most do.
    EXPECT_GT(profile->transientDensity, 0.5 * 120.0 / 132.0);
    // One peak per click is the ceiling, so a higher density would mean that a click was counted
    // twice.
    EXPECT_LE(profile->transientDensity, 120.0 / 132.0);
    EXPECT_GE(profile->confidence, 0.58 + 0.18); // 42 peaks or more
}

// The other fields keep their defaults, so a merge of two such profiles can differ only through
// confidence and beat.
AudioTransitionProfile profileWith(double confidence, std::optional<double> beat)
{
    AudioTransitionProfile profile;
    profile.confidence = confidence;
    profile.beatIntervalSeconds = beat;
    return profile;
}

TEST(MergeTransitionProfiles, takesTheOpeningFromTheHeadAndTheEndingFromTheTail)
{
    EXPECT_FALSE(mergeTransitionProfiles(std::nullopt, std::nullopt, 170.0, 1.0, 180.0));

    // The values follow the declaration order of AudioTransitionProfile, so a field added or moved
    // there shifts them. Head and tail differ wherever both have a value, which shows the side
    // each result came from.
    AudioTransitionProfile head{0.4, 0.3, 0.5, 0.2, 0.1, 1.0, 20.0, 0.8, std::nullopt, 9.0, 20.0, 0.5, 1.2, 20.0, 0.7};
    AudioTransitionProfile tail{0.6, 0.7, 0.2, 0.4, 0.05, 150.0, 175.0, std::nullopt, 176.0, std::nullopt, 175.0, 0.55,
        140.0, 178.0, 0.95};
    const std::optional<AudioTransitionProfile> merged = mergeTransitionProfiles(head, tail, 176.0, 1.0, 180.0);
    ASSERT_TRUE(merged);
    // The average energy is the mean of 0.4 and 0.6, and the beat that of 0.5 and 0.55. The fourth
    // and fifth values are the larger of each pair, and the confidence is the larger one, 0.95,
    // cut to 0.92.
    const AudioTransitionProfile expected{
        0.5, 0.3, 0.2, 0.4, 0.1, 1.0, 175.0, 0.8, 176.0, 9.0, 175.0, 0.525, 1.2, 178.0, 0.92};
    EXPECT_NEAR(merged->averageEnergy, expected.averageEnergy, 1e-12);
    EXPECT_NEAR(*merged->beatIntervalSeconds, *expected.beatIntervalSeconds, 1e-12);
    // The two averaged fields were checked with a tolerance above. Copying them over lets one
    // exact comparison cover the rest.
    AudioTransitionProfile comparable = *merged;
    comparable.averageEnergy = expected.averageEnergy;
    comparable.beatIntervalSeconds = expected.beatIntervalSeconds;
    EXPECT_EQ(comparable, expected);

    // Without a tail the ending comes from the fade, else the audible end.
    const std::optional<AudioTransitionProfile> headOnly = mergeTransitionProfiles(head, std::nullopt, std::nullopt, 1.0, 180.0);
    ASSERT_TRUE(headOnly);
    // The head's own cue-out and outro, both 20 s, describe the end of its window and not of the
    // file, so they are not passed on. Its last beat and tail energy are kept.
    EXPECT_EQ(headOnly->cueOutSeconds, 180.0);
    EXPECT_FALSE(headOnly->outroStartSeconds);
    EXPECT_EQ(headOnly->lastBeatSeconds, 20.0);
    EXPECT_EQ(headOnly->tailEnergy, 0.5);
    EXPECT_EQ(mergeTransitionProfiles(head, std::nullopt, 170.0, 1.0, 180.0)->cueOutSeconds, 170.0);
    // Without a head the opening is the audible start.
    const std::optional<AudioTransitionProfile> tailOnly = mergeTransitionProfiles(std::nullopt, tail, 176.0, 1.0, 180.0);
    ASSERT_TRUE(tailOnly);
    // The tail's cue-in at 150 s and first beat at 140 s say nothing about the opening: the first
    // is replaced and the second dropped. Its head energy is kept.
    EXPECT_EQ(tailOnly->cueInSeconds, 1.0);
    EXPECT_EQ(tailOnly->headEnergy, 0.7);
    EXPECT_FALSE(tailOnly->firstBeatSeconds);
}

TEST(MergeTransitionProfiles, agreeingBeatsAreAveragedAndConfidenceIsCapped)
{
    struct Case {
        std::optional<double> headBeat;
        std::optional<double> tailBeat;
        std::optional<double> merged;
    };
    // The gap is taken as a share of the larger beat: 0.05 / 0.55 is about 0.09, so the two are
    // averaged, while 0.12 / 0.62 is about 0.19, so the tail's beat wins.
    const Case cases[] = {
        {0.5, 0.55, 0.525}, // within 0.16 of the larger
        {0.5, 0.62, 0.62},  // 0.19 apart: the tail's
        {std::nullopt, 0.62, 0.62},
        {0.5, std::nullopt, 0.5},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto merged = mergeTransitionProfiles(profileWith(0.5, c.headBeat), profileWith(0.6, c.tailBeat),
            std::nullopt, 0.0, 100.0);
        ASSERT_TRUE(merged);
        ASSERT_EQ(merged->beatIntervalSeconds.has_value(), c.merged.has_value());
        if (c.merged) {
            EXPECT_NEAR(*merged->beatIntervalSeconds, *c.merged, 1e-12);
        }
        // The larger confidence is kept whether the beats agree, disagree or are absent.
        EXPECT_EQ(merged->confidence, 0.6);
    }
    // The cap holds for a lone profile too.
    EXPECT_EQ(mergeTransitionProfiles(profileWith(0.95, std::nullopt), std::nullopt, std::nullopt, 0.0, 100.0)->confidence, 0.92);
}

class TransitionProfiling : public KestovaneTest {};

TEST_F(TransitionProfiling, scanOfClicksAtASetTempoCarriesTheirBeat)
{
    for (const double interval : {0.5, 0.75}) {
        SCOPED_TRACE(interval);
        // 30 ms clicks at 1 kHz from 0.25 s on, over a faint 220 Hz bed.
        const QString clicks = QStringLiteral("if(lt(mod(t+%1-0.25,%1),0.03),0.8*sin(2*PI*1000*t),0.03*sin(2*PI*220*t))")
                                   .arg(interval);
        // The interval in the name gives each pass its own file. In the expression, adding a whole
        // interval before the modulo keeps its argument positive from t = 0.
        const QUrl url = writeAnalysisFile(home, QStringLiteral("clicks-%1.wav").arg(interval), 60.0, clicks);
        const std::optional<SilenceScanResult> scan = computeSilenceScan(url);
        ASSERT_TRUE(scan && scan->transitionProfile);
        const AudioTransitionProfile& profile = *scan->transitionProfile;
        ASSERT_TRUE(profile.beatIntervalSeconds && profile.firstBeatSeconds && profile.lastBeatSeconds);
        EXPECT_NEAR(*profile.beatIntervalSeconds, interval, 0.03);
        EXPECT_NEAR(*profile.firstBeatSeconds, 0.25, 0.1);
        // Counts only clicks whose full 0.03 s fit in the file: 59.72 / 0.5 gives 119 steps and a
        // last click at 59.75 s, and 59.72 / 0.75 gives 79 steps and 59.5 s.
        const double lastClick = 0.25 + std::floor((60.0 - 0.25 - 0.03) / interval) * interval;
        EXPECT_NEAR(*profile.lastBeatSeconds, lastClick, 0.1);
        // One peak per click would give 1 / (0.5 × 2.2), about 0.91, or about 0.61 at 0.75 s. At
        // least half the clicks have to be found.
        EXPECT_GT(profile.transientDensity, 0.5 / (interval * 2.2));
        EXPECT_LE(profile.transientDensity, 1.0 / (interval * 2.2) + 0.01);
    }
}

} // namespace
} // namespace kestovane::test
