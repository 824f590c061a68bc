/*
 * Runs synthetic stereo signals through a MicProcessorState and compares samples, gains and meters
 * with values worked out beside the chain. The usual path is a settings snapshot, changed only
 * where a test needs it, then updateSettings, then process, which overwrites the buffer with its
 * result. The state carries the detector, filters, delay lines and meters from one call to the
 * next, so consecutive buffers on one state form one continuous signal. A test that needs a clean
 * start, or a reference to compare with, makes a second state.
 */
#include "microphone/MicProcessorState.h"
#include "microphone/SettingsSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace kestovane::test {
namespace {

using Settings = MicProcessorState::ProcessorSettings;

// Two channels of one capture buffer.
struct StereoBuffer {
    // Both channels must have the same length: frames() looks at the left one alone, and process
    // is told that count for both.
    std::vector<float> left;
    std::vector<float> right;

    static StereoBuffer constant(int frames, float value) { return {std::vector<float>(frames, value), std::vector<float>(frames, value)}; }
    // The right channel runs 0.7 rad ahead of the left, so the channels differ and a mix-up
    // between them would show. startFrame moves the time origin, which lets a tone go on where an
    // earlier buffer ended.
    static StereoBuffer tone(int frames, double hz, float amplitude, int startFrame = 0)
    {
        StereoBuffer buffer{std::vector<float>(frames), std::vector<float>(frames)};
        for (int i = 0; i < frames; ++i) {
            const double t = double(startFrame + i) / 44100.0;
            buffer.left[i] = amplitude * float(std::sin(2 * M_PI * hz * t));
            buffer.right[i] = amplitude * float(std::sin(2 * M_PI * hz * t + 0.7));
        }
        return buffer;
    }
    int frames() const { return int(left.size()); }
    void append(const StereoBuffer& other)
    {
        // The other buffer must be a different object, because a vector may not insert a range of
        // its own elements.
        left.insert(left.end(), other.left.begin(), other.left.end());
        right.insert(right.end(), other.right.begin(), other.right.end());
    }
    void processWith(MicProcessorState& state)
    {
        // The samples are replaced in place, so a caller that still needs the input copies the
        // buffer first.
        float* channels[2] = {left.data(), right.data()};
        state.process(channels, 2, frames());
    }
    double energy() const
    {
        // Summed in double over both channels. The result is exactly 0 only if each sample is 0,
        // which the check for a silent reverb tail relies on.
        double sum = 0;
        for (int i = 0; i < frames(); ++i) {
            sum += double(left[i]) * left[i] + double(right[i]) * right[i];
        }
        return sum;
    }
};

// Boost, tone and output gains at 1; compressor, reverb and limiter off.
SettingsSnapshot flatSnapshot()
{
    // Fields not set here, such as the compressor's attack and release, keep the snapshot's
    // defaults.
    SettingsSnapshot snapshot;
    snapshot.boostDB = 0;
    snapshot.lowEQDB = snapshot.midEQDB = snapshot.highEQDB = 0;
    snapshot.outputBoostDB = 0;
    snapshot.compressionEnabled = false;
    snapshot.limiterEnabled = false;
    snapshot.reverbMix = 0;
    return snapshot;
}

// Only the compressor: makeup 0 dB, full wet.
SettingsSnapshot compressorSnapshot(double thresholdDB, double kneeDB, double ratio)
{
    SettingsSnapshot snapshot = flatSnapshot();
    snapshot.compressionEnabled = true;
    snapshot.compressionThresholdDB = thresholdDB;
    snapshot.compressionKneeDB = kneeDB;
    snapshot.compressionRatio = ratio;
    // Without makeup or a dry share, output divided by input is the compressor's own gain, which
    // the tests can then compare with a formula.
    snapshot.compressionMakeupDB = 0;
    snapshot.compressionMix = 100;
    return snapshot;
}

// Amplitude gain, 20 dB to a factor of ten: 6 dB gives about 1.995 and −1 dB about 0.891.
float gainOf(double dB)
{
    return float(std::pow(10.0, dB / 20.0));
}

// Changes one user setting per row and reads the one processor field it should end up in, both
// inside the accepted range and beyond its limits.
TEST(MicProcessorStateTest, SettingsMapToTheChainsLinearForm)
{
    struct Case {
        const char* what;
        std::function<void(SettingsSnapshot&)> change;
        std::function<float(const Settings&)> field;
        float expected;
    };
    // Pairs of rows show where a range ends: −12 dB and −30 dB of boost both give 0.2512, and 48
    // dB is held at the gain of 36 dB. The reverb rows do the same for feedback: 0.5 s gives 0.36,
    // and in proportion 0.08 s and 1.2 s would give 0.0576 and 0.864, but 0.08 and 0.65 are
    // expected.
    const Case cases[] = {
        {"boost -12 dB", [](SettingsSnapshot& s) { s.boostDB = -12; }, [](const Settings& s) { return s.inputBoostGain; }, 0.251188643150958f},
        {"boost below -12 dB", [](SettingsSnapshot& s) { s.boostDB = -30; }, [](const Settings& s) { return s.inputBoostGain; }, 0.251188643150958f},
        {"boost 6 dB", [](SettingsSnapshot& s) { s.boostDB = 6; }, [](const Settings& s) { return s.inputBoostGain; }, gainOf(6)},
        {"boost above 36 dB", [](SettingsSnapshot& s) { s.boostDB = 48; }, [](const Settings& s) { return s.inputBoostGain; }, gainOf(36)},
        {"ratio below 1", [](SettingsSnapshot& s) { s.compressionRatio = 0.5; }, [](const Settings& s) { return s.ratio; }, 1.0f},
        {"attack floor", [](SettingsSnapshot& s) { s.compressionAttack = 0; }, [](const Settings& s) { return s.attack; }, 0.001f},
        {"release floor", [](SettingsSnapshot& s) { s.compressionRelease = 0.01; }, [](const Settings& s) { return s.release; }, 0.03f},
        {"negative knee", [](SettingsSnapshot& s) { s.compressionKneeDB = -3; }, [](const Settings& s) { return s.kneeDB; }, 0.0f},
        {"makeup above 12 dB", [](SettingsSnapshot& s) { s.compressionMakeupDB = 15; }, [](const Settings& s) { return s.makeupGain; }, gainOf(12)},
        {"makeup 3.5 dB", [](SettingsSnapshot& s) { s.compressionMakeupDB = 3.5; }, [](const Settings& s) { return s.makeupGain; }, gainOf(3.5)},
        {"mix 50 %", [](SettingsSnapshot& s) { s.compressionMix = 50; }, [](const Settings& s) { return s.compressionMix; }, 0.5f},
        {"mix above 100 %", [](SettingsSnapshot& s) { s.compressionMix = 150; }, [](const Settings& s) { return s.compressionMix; }, 1.0f},
        {"output boost above 18 dB", [](SettingsSnapshot& s) { s.outputBoostDB = 24; }, [](const Settings& s) { return s.outputGain; }, gainOf(18)},
        {"ceiling -1 dB", [](SettingsSnapshot& s) { s.limiterCeilingDB = -1; }, [](const Settings& s) { return s.limiterCeiling; }, gainOf(-1)},
        {"limiter release floor", [](SettingsSnapshot& s) { s.limiterRelease = 0.01; }, [](const Settings& s) { return s.limiterRelease; }, 0.02f},
        {"low band -6 dB", [](SettingsSnapshot& s) { s.lowEQDB = -6; }, [](const Settings& s) { return s.lowGain; }, gainOf(-6)},
        {"mid band 12 dB", [](SettingsSnapshot& s) { s.midEQDB = 12; }, [](const Settings& s) { return s.midGain; }, gainOf(12)},
        {"high band 2.2 dB", [](SettingsSnapshot& s) { s.highEQDB = 2.2; }, [](const Settings& s) { return s.highGain; }, gainOf(2.2)},
        {"reverb mix 20 %", [](SettingsSnapshot& s) { s.reverbMix = 20; }, [](const Settings& s) { return s.reverbMix; }, 0.2f},
        {"reverb mix above 35 %", [](SettingsSnapshot& s) { s.reverbMix = 50; }, [](const Settings& s) { return s.reverbMix; }, 0.35f},
        {"reverb time 0.5 s", [](SettingsSnapshot& s) { s.reverbTime = 0.5; }, [](const Settings& s) { return s.reverbFeedback; }, 0.36f},
        {"reverb time 0.08 s", [](SettingsSnapshot& s) { s.reverbTime = 0.08; }, [](const Settings& s) { return s.reverbFeedback; }, 0.08f},
        {"reverb time 1.2 s", [](SettingsSnapshot& s) { s.reverbTime = 1.2; }, [](const Settings& s) { return s.reverbFeedback; }, 0.65f},
    };
    for (const Case& c : cases) {
        // A new snapshot and a new state for each row keep one row's change out of the next.
        SettingsSnapshot snapshot;
        c.change(snapshot);
        MicProcessorState state;
        state.updateSettings(snapshot);
        EXPECT_FLOAT_EQ(c.field(state.settings()), c.expected) << c.what;
    }

    // Within the limits the length is seconds × 44100, so 0.3 s is 13230 frames. 0.02 s would be
    // 882 frames and is raised to 2048; 1.2 s would be 52920 and is cut to 32768.
    const struct {
        double seconds;
        int frames;
    } lengths[] = {{0.3, 13230}, {0.5, 22050}, {0.08, 3528}, {0.02, 2048}, {0.18, 7938}, {1.2, 32768}};
    for (const auto& length : lengths) {
        EXPECT_EQ(MicProcessorState::reverbLengthFor(length.seconds), length.frames) << length.seconds;
    }
}

// Pins the values that hold before the first updateSettings. They are the state's own and need not
// equal what a default snapshot maps to.
TEST(MicProcessorStateTest, StartsWithItsCreationValues)
{
    const MicProcessorState state;
    const Settings s = state.settings();
    EXPECT_EQ(s.inputBoostGain, 1.0f);
    EXPECT_TRUE(s.compressionEnabled);
    EXPECT_EQ(s.thresholdDB, -18.0f);
    EXPECT_EQ(s.ratio, 3.2f);
    EXPECT_EQ(s.attack, 0.01f);
    EXPECT_EQ(s.release, 0.12f);
    EXPECT_EQ(s.kneeDB, 6.0f);
    EXPECT_EQ(s.makeupGain, 1.5f);
    EXPECT_EQ(s.compressionMix, 1.0f);
    EXPECT_EQ(s.outputGain, 1.0f);
    EXPECT_TRUE(s.limiterEnabled);
    // An exact comparison with the constant 0.891; −1 dB converted by gainOf would be about
    // 0.89125 and would fail here.
    EXPECT_EQ(s.limiterCeiling, 0.891f);
    EXPECT_EQ(s.limiterRelease, 0.08f);
    EXPECT_EQ(s.lowGain, 1.0f);
    EXPECT_EQ(s.midGain, 1.0f);
    EXPECT_EQ(s.highGain, 1.0f);
    EXPECT_EQ(s.reverbMix, 0.0f);
    EXPECT_EQ(s.reverbFeedback, 0.18f);
    // Like the settings above, this length stands until an update derives one from a reverb time.
    EXPECT_EQ(state.reverbLength(), 8192);
    EXPECT_EQ(state.smoothedGainReductions().compressorDB, 0.0f);
    EXPECT_EQ(state.smoothedGainReductions().limiterDB, 0.0f);
}

TEST(MicProcessorStateTest, AFlatChainPassesTheInputExceptTheClipAndNonFiniteSamples)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float in;
        // Finite values are held within ±0.999, so 0.998 passes and 1.5 becomes 0.999. NaN and
        // both infinities become 0, not the clip level. The 0.3 placed right after them shows that
        // the next good sample is unharmed.
        float out;
    } cases[] = {{0.5f, 0.5f}, {-0.25f, -0.25f}, {0.998f, 0.998f}, {0.0f, 0.0f}, {1.5f, 0.999f}, {-3.0f, -0.999f},
        {20.0f, 0.999f}, {nan, 0.0f}, {inf, 0.0f}, {-inf, 0.0f}, {0.3f, 0.3f}, {-0.999f, -0.999f}};
    StereoBuffer buffer;
    for (const auto& c : cases) {
        buffer.left.push_back(c.in);
        // The right channel gets the mirrored value, which tests the clip at both signs in each
        // row.
        buffer.right.push_back(-c.in);
    }
    MicProcessorState state;
    state.updateSettings(flatSnapshot());
    buffer.processWith(state);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A NaN in the output fails this check too, since no comparison with NaN holds.
        EXPECT_NEAR(buffer.left[i], cases[i].out, 1e-6) << "left " << i;
        EXPECT_NEAR(buffer.right[i], -cases[i].out, 1e-6) << "right " << i;
    }

    // The non-finite samples left no trace in the filters: a quiet tone after them passes as it is.
    StereoBuffer tone = StereoBuffer::tone(2000, 440, 0.4f);
    // Copied before processing, which overwrites the tone.
    const StereoBuffer input = tone;
    tone.processWith(state);
    for (int i = 0; i < tone.frames(); ++i) {
        ASSERT_NEAR(tone.left[i], input.left[i], 1e-6) << i;
        ASSERT_NEAR(tone.right[i], input.right[i], 1e-6) << i;
    }
}

// A steady level lets the detector settle on it: the compressor's gain then stands at its
// target for that level, and the reduction meter at that target in dB.
TEST(MicProcessorStateTest, TheCompressorSettlesOnTheTargetOfItsSoftKnee)
{
    // With threshold −18 and knee 6 the knee spans −21 to −15 dB. A level of −16 lies 5 of 6 dB
    // into it, so t² = 25/36 scales the full reduction: 25/36 × −2 × (1 − 1/3.2) ≈ −0.95 dB. Above
    // the knee the scale is gone: −10 is 8 dB over, giving −8 × 0.6875 = −5.5 dB. With knee 0
    // there is no transition at the threshold.
    const struct {
        const char* what;
        double thresholdDB, kneeDB, ratio, levelDB;
        double expectedGainDB;
    } cases[] = {
        {"below the knee", -18, 6, 3.2, -22, 0},
        {"in the knee: t = 5/6", -18, 6, 3.2, -16, (25.0 / 36) * -2 * (1 - 1 / 3.2)},
        {"in the knee, ratio 8", -18, 6, 8, -16, (25.0 / 36) * -2 * (1 - 1 / 8.0)},
        {"above the knee", -18, 6, 3.2, -10, -8 * (1 - 1 / 3.2)},
        {"hard knee just above the threshold", -18, 0, 4, -16, -2 * (1 - 1 / 4.0)},
        {"hard knee below the threshold", -18, 0, 4, -19, 0},
        {"ratio 1 leaves the level", -18, 6, 1, -10, 0},
    };
    for (const auto& c : cases) {
        MicProcessorState state;
        state.updateSettings(compressorSnapshot(c.thresholdDB, c.kneeDB, c.ratio));
        const float level = gainOf(c.levelDB);
        // Two seconds of signal, of which only the last sample is judged, so the attack has long
        // run out.
        StereoBuffer buffer = StereoBuffer::constant(2 * 44100, level);
        buffer.processWith(state);
        EXPECT_NEAR(buffer.left.back() / level, gainOf(c.expectedGainDB), 2e-4) << c.what;
        // The meter counts reduction as a positive number, hence the minus sign.
        EXPECT_NEAR(state.smoothedGainReductions().compressorDB, -c.expectedGainDB, 2e-3) << c.what;
    }
}

TEST(MicProcessorStateTest, TheLimiterCatchesAStepAtOnceAndRecoversWithItsRelease)
{
    SettingsSnapshot snapshot = flatSnapshot();
    snapshot.limiterEnabled = true;
    snapshot.limiterCeilingDB = -1;
    snapshot.limiterRelease = 0.08;
    MicProcessorState state;
    state.updateSettings(snapshot);

    // Frames 0 to 99 are silent, 100 to 200 are at full scale, and from 201 on the level is 0.1.
    // The last loud frame is therefore 200, and 200 + k is the k-th sample of the release.
    StereoBuffer buffer = StereoBuffer::constant(100, 0.0f);
    buffer.append(StereoBuffer::constant(101, 1.0f));
    buffer.append(StereoBuffer::constant(8000, 0.1f));
    buffer.processWith(state);

    const float ceiling = gainOf(-1);
    EXPECT_NEAR(buffer.left[100], ceiling, 1e-6) << "the first full-scale sample is already at the ceiling";
    for (int i = 100; i < 201; ++i) {
        ASSERT_LE(buffer.left[i], ceiling + 1e-4f) << i;
    }
    // The gain's distance from 1 shrinks by this factor per sample. After k = 3528, one release
    // time, e⁻¹ of the initial 0.109 is left: the gain is about 0.960 and the output 0.096.
    const double releaseCoeff = std::exp(-1.0 / (0.08 * 44100));
    for (int k : {1, 100, 3528, 7999}) {
        const double gain = 1 + std::pow(releaseCoeff, k) * (ceiling - 1);
        EXPECT_NEAR(buffer.left[200 + k], 0.1 * gain, 1e-5) << k << " samples after the step down";
    }
    // The meter has not yet dropped to zero, although the quiet part has lasted more than two
    // release times.
    EXPECT_GT(state.smoothedGainReductions().limiterDB, 0.0f);
}

// Reverb on, nothing else: a burst, then silence in which only the tail sounds.
struct ReverbRun {
    static SettingsSnapshot snapshot(double mixPercent, double seconds)
    {
        SettingsSnapshot s = flatSnapshot();
        s.reverbMix = mixPercent;
        s.reverbTime = seconds;
        return s;
    }
    explicit ReverbRun(double mixPercent)
    {
        // The settings must come before the burst, because an update that changes the reverb
        // length empties the delay lines.
        state.updateSettings(snapshot(mixPercent, 0.3));
        StereoBuffer burst = StereoBuffer::tone(4410, 300, 0.5f);
        burst.processWith(state);
    }
    // Each call uses up part of the tail. Two runs can be compared sample by sample only if they
    // have asked for the same number of frames before.
    StereoBuffer silence(int frames = 2000)
    {
        StereoBuffer buffer = StereoBuffer::constant(frames, 0.0f);
        buffer.processWith(state);
        return buffer;
    }
    MicProcessorState state;
};

TEST(MicProcessorStateTest, AReverbLengthChangeSilencesTheTailWhileAMixChangeKeepsIt)
{
    // Both runs get the same history; the reference then stays at mix 20 while the other is
    // changed.
    ReverbRun run(20);
    ReverbRun reference(20);
    EXPECT_EQ(run.state.reverbLength(), 13230);
    ASSERT_GT(run.silence().energy(), 1e-6) << "the tail sounds after the burst";
    // Moves the reference on by the 2000 frames that the energy check has just taken from the
    // first run.
    reference.silence();

    run.state.updateSettings(ReverbRun::snapshot(30, 0.3));
    EXPECT_EQ(run.state.reverbLength(), 13230);
    const StereoBuffer louderTail = run.silence();
    const StereoBuffer tail = reference.silence();
    ASSERT_GT(tail.energy(), 1e-8);
    for (int i = 0; i < tail.frames(); ++i) {
        // With silent input the output is the wet share alone, so going from 20 % to 30 % scales
        // it by 30 / 20 = 1.5. Both lie below the 35 % limit.
        ASSERT_NEAR(louderTail.left[i], tail.left[i] * 1.5f, 1e-6) << "the same tail at the new mix, " << i;
    }

    run.state.updateSettings(ReverbRun::snapshot(30, 0.5));
    EXPECT_EQ(run.state.reverbLength(), 22050);
    // 30000 frames are more than the new length of 22050, so a remnant anywhere in the lines would
    // have had time to come out. The sum must be exactly zero.
    EXPECT_EQ(run.silence(30000).energy(), 0.0) << "new delay lines start silent";
}

TEST(MicProcessorStateTest, TheCompressionMixBlendsDryAndCompressed)
{
    // Each mix runs on its own state over the same tone, so the runs differ in nothing but the
    // mix. The tone peaks at about −6 dBFS, well over the −18 dB threshold.
    const auto run = [](double mixPercent) {
        SettingsSnapshot snapshot = compressorSnapshot(-18, 6, 4);
        snapshot.compressionMix = mixPercent;
        MicProcessorState state;
        state.updateSettings(snapshot);
        StereoBuffer buffer = StereoBuffer::tone(20000, 220, 0.5f);
        buffer.processWith(state);
        return buffer;
    };
    const StereoBuffer input = StereoBuffer::tone(20000, 220, 0.5f);
    const StereoBuffer wet = run(100);
    // Exact equality: a blend with even 0.1 % of the dry signal would differ.
    EXPECT_EQ(run(99.9).left, wet.left) << "0.999 and above use the compressed signal alone";
    const StereoBuffer half = run(50);
    for (int i = 0; i < input.frames(); ++i) {
        // Holds sample for sample only while the dry and compressed signals are aligned in time.
        ASSERT_NEAR(half.left[i], 0.5f * input.left[i] + 0.5f * wet.left[i], 1e-5) << i;
        ASSERT_NEAR(half.right[i], 0.5f * input.right[i] + 0.5f * wet.right[i], 1e-5) << i;
    }
}

TEST(MicProcessorStateTest, SwitchedOffReductionMetersFallBackPerSample)
{
    // Both reductions have to be under way before they are switched off. The low threshold makes
    // the compressor work hard, and 12 dB of makeup pushes its output towards the −6 dB ceiling.
    SettingsSnapshot snapshot = compressorSnapshot(-30, 0, 8);
    snapshot.limiterEnabled = true;
    snapshot.limiterCeilingDB = -6;
    snapshot.compressionMakeupDB = 12;
    MicProcessorState state;
    state.updateSettings(snapshot);
    StereoBuffer loud = StereoBuffer::tone(10000, 200, 0.9f);
    loud.processWith(state);
    const MicProcessorState::GainReductions before = state.smoothedGainReductions();
    ASSERT_GT(before.compressorDB, 1.0f);
    ASSERT_GT(before.limiterDB, 0.1f);

    snapshot.compressionEnabled = false;
    snapshot.limiterEnabled = false;
    state.updateSettings(snapshot);
    EXPECT_EQ(state.smoothedGainReductions().compressorDB, before.compressorDB) << "a settings update leaves the meters";
    // A buffer of one frame exposes the factor of a single sample: 0.96 for the compressor and
    // 0.94 for the limiter.
    StereoBuffer one = StereoBuffer::constant(1, 0.2f);
    one.processWith(state);
    EXPECT_FLOAT_EQ(state.smoothedGainReductions().compressorDB, before.compressorDB * 0.96f);
    EXPECT_FLOAT_EQ(state.smoothedGainReductions().limiterDB, before.limiterDB * 0.94f);
    StereoBuffer ten = StereoBuffer::constant(10, 0.2f);
    ten.processWith(state);
    // 1 + 10 frames make 11 steps, leaving about 64 % of the compressor reading and 51 % of the
    // limiter's. The fall depends on frames, not on the number of buffers or channels.
    EXPECT_NEAR(state.smoothedGainReductions().compressorDB, before.compressorDB * std::pow(0.96, 11), 1e-5);
    EXPECT_NEAR(state.smoothedGainReductions().limiterDB, before.limiterDB * std::pow(0.94, 11), 1e-5);
}

TEST(MicProcessorStateTest, ABufferItCannotWorkOnPassesUntouched)
{
    MicProcessorState state;
    // 5.0 lies far above the 0.999 clip, so even the mildest processing would change it.
    std::vector<float> mono(64, 5.0f);
    float* monoChannels[1] = {mono.data()};
    state.process(monoChannels, 1, 64);
    EXPECT_EQ(mono, std::vector<float>(64, 5.0f)) << "a mono buffer";
    state.process(nullptr, 2, 64);
    // The first channel is valid and must still be left alone: the pointers are checked before a
    // sample is written.
    float* missing[2] = {mono.data(), nullptr};
    state.process(missing, 2, 64);
    EXPECT_EQ(mono, std::vector<float>(64, 5.0f)) << "a channel without samples";
    float* empty[2] = {mono.data(), mono.data()};
    state.process(empty, 2, 0);

    // Nothing above reached the chain's state.
    MicProcessorState fresh;
    // The creation settings have compressor and limiter on, so a detector, filter or gain moved by
    // the calls above would make this output differ from that of a new state. The comparison is
    // exact.
    StereoBuffer a = StereoBuffer::tone(3000, 330, 0.8f);
    StereoBuffer b = a;
    a.processWith(state);
    b.processWith(fresh);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

} // namespace
} // namespace kestovane::test
