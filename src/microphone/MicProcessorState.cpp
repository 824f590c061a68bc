/*
 * Turns microphone settings into linear factors and runs captured stereo audio through them.
 * updateSettings converts a snapshot and stores the result under the lock that process holds for a
 * whole buffer. process derives its per-buffer constants once, then sends each frame through tone,
 * compressor, reverb, output gain and limiter in that order. The stages keep their filter, gain
 * and delay state in members, so they count on that lock and on frames arriving in sequence. They
 * also leave behind the smoothed reductions that smoothedGainReductions reads.
 */
#include "microphone/MicProcessorState.h"

#include "microphone/SettingsSnapshot.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

// One-pole low-pass coefficients 2π·fc ÷ (2π·fc + 44,100) for the tone control's two splits.
constexpr float kLowSplit = 0.0250044f;  // 180 Hz
constexpr float kHighSplit = 0.2851692f; // 2,800 Hz
constexpr float kInputGuard = 8.0f;
constexpr float kOutputClip = 0.999f;

float decibelsToGain(double dB)
{
    return float(std::pow(10.0, dB / 20.0));
}

// The limiter's ceiling as a gain, within what it can hold.
float limiterCeilingOf(float ceiling)
{
    return std::clamp(ceiling, 0.25f, 0.995f);
}

// exp(−1 ÷ (time × rate)): the share a detector or gain keeps per frame, so that it covers
// 1 − 1/e of a step in `seconds`.
float smoothingCoefficient(float seconds)
{
    // An attack of 0.01 s is 441 frames and gives about 0.9977. The floor of one frame avoids a
    // division by zero for a time of 0.
    return std::exp(-1.0f / std::max(seconds * MicProcessorState::kSampleRate, 1.0f));
}

// 10^(dB / 20) through exp, which costs less than pow in the per-frame loop.
float gainOfDB(float dB)
{
    return std::exp(dB * 0.11512925f); // ln(10) / 20
}

float reductionDB(float gain)
{
    return gain >= 1.0f ? 0.0f : std::max(-20.0f * std::log10(std::max(gain, 0.0001f)), 0.0f);
}

// A result that is not finite becomes silence here, because one such value would stay in the
// recursive filters, the envelope and the delay lines long after its frame.
float guarded(float sample, float gain)
{
    const float x = gain * sample;
    return std::isfinite(x) ? std::clamp(x, -kInputGuard, kInputGuard) : 0.0f;
}

} // namespace

// Worked out once per buffer so that the exponentials and tap positions are not computed for every
// frame. It stays valid because the settings cannot change while process holds the lock.
struct MicProcessorState::BufferSetup {
    float attackCoeff;
    float releaseCoeff;
    float limiterReleaseCoeff;
    float ratio;
    float knee;
    float kneeLow;
    float kneeHigh;
    float ceiling;
    int reverbLength;
    int taps[4];
    float dryComp;
    float dryReverb;
};

MicProcessorState::MicProcessorState()
    : m_reverbBufferL(kInitialReverbLength, 0.0f)
    , m_reverbBufferR(kInitialReverbLength, 0.0f)
{
}

MicProcessorState::ProcessorSettings MicProcessorState::settingsFor(const SettingsSnapshot& snapshot)
{
    ProcessorSettings s;
    s.inputBoostGain = snapshot.boostDB <= -12 ? 0.251188643150958f : decibelsToGain(std::min(snapshot.boostDB, 36.0));
    s.compressionEnabled = snapshot.compressionEnabled;
    s.thresholdDB = float(snapshot.compressionThresholdDB);
    s.ratio = float(std::max(snapshot.compressionRatio, 1.0));
    s.attack = float(std::max(snapshot.compressionAttack, 0.001));
    s.release = float(std::max(snapshot.compressionRelease, 0.03));
    s.kneeDB = float(std::max(snapshot.compressionKneeDB, 0.0));
    s.makeupGain = decibelsToGain(std::min(snapshot.compressionMakeupDB, 12.0));
    s.compressionMix = float(std::clamp(snapshot.compressionMix / 100.0, 0.0, 1.0));
    s.outputGain = decibelsToGain(std::min(snapshot.outputBoostDB, 18.0));
    s.limiterEnabled = snapshot.limiterEnabled;
    s.limiterCeiling = decibelsToGain(snapshot.limiterCeilingDB);
    s.limiterRelease = float(std::max(snapshot.limiterRelease, 0.02));
    s.lowGain = decibelsToGain(snapshot.lowEQDB);
    s.midGain = decibelsToGain(snapshot.midEQDB);
    s.highGain = decibelsToGain(snapshot.highEQDB);
    s.reverbMix = float(std::clamp(snapshot.reverbMix / 100.0, 0.0, 0.35));
    // 0.1 s gives 0.072 and is raised to 0.08; 0.16 s gives about 0.115. The cap of 0.65 keeps the
    // feedback below 1, so the tail dies away.
    s.reverbFeedback = float(std::clamp(snapshot.reverbTime * 0.72, 0.08, 0.65));
    return s;
}

float MicProcessorState::outputCeiling(const SettingsSnapshot& snapshot)
{
    return snapshot.limiterEnabled ? limiterCeilingOf(decibelsToGain(snapshot.limiterCeilingDB)) : kOutputClip;
}

int MicProcessorState::reverbLengthFor(double reverbTime)
{
    const double frames = std::trunc(reverbTime * double(kSampleRate));
    if (!(frames >= kShortestReverbLength)) { // also a time that is not a number
        return kShortestReverbLength;
    }
    // 0.1 s is 4,410 frames, and 1 s is held at 32,768. The limit is applied before the cast, so a
    // huge time cannot overflow int.
    return int(std::min(frames, double(kLongestReverbLength)));
}

void MicProcessorState::updateSettings(const SettingsSnapshot& snapshot)
{
    const int length = reverbLengthFor(snapshot.reverbTime);
    std::vector<float> newL;
    std::vector<float> newR;
    // reverbLength takes the lock itself, so it has to be called before the lock_guard below;
    // std::mutex is not recursive.
    if (reverbLength() != length) {
        newL.assign(std::size_t(length), 0.0f);
        newR.assign(std::size_t(length), 0.0f);
    }
    const ProcessorSettings settings = settingsFor(snapshot);

    std::lock_guard lock(m_lock);
    m_settings = settings;
    if (!newL.empty() && int(m_reverbBufferL.size()) != length) {
        // The old lines leave in newL and newR and are freed after the lock is released.
        m_reverbBufferL.swap(newL);
        m_reverbBufferR.swap(newR);
        // An index kept from a longer line could lie past the end of a shorter one.
        m_reverbIndex = 0;
        m_reverbDampL = 0;
        m_reverbDampR = 0;
    }
}

MicProcessorState::GainReductions MicProcessorState::smoothedGainReductions() const
{
    std::lock_guard lock(m_lock);
    return {m_smoothedCompressorReductionDB, m_smoothedLimiterReductionDB};
}

MicProcessorState::ProcessorSettings MicProcessorState::settings() const
{
    std::lock_guard lock(m_lock);
    return m_settings;
}

int MicProcessorState::reverbLength() const
{
    std::lock_guard lock(m_lock);
    return int(m_reverbBufferL.size());
}

// The caller holds m_lock: this reads m_settings and the delay line's size without taking it.
MicProcessorState::BufferSetup MicProcessorState::setUpBuffer() const
{
    const ProcessorSettings& s = m_settings;
    BufferSetup setup{};
    setup.attackCoeff = smoothingCoefficient(s.attack);
    setup.releaseCoeff = smoothingCoefficient(s.release);
    setup.limiterReleaseCoeff = smoothingCoefficient(s.limiterRelease);
    setup.ratio = s.ratio > 1.0f ? s.ratio : 1.0f;
    setup.knee = s.kneeDB > 0.0f ? s.kneeDB : 0.0f;
    setup.kneeLow = s.thresholdDB - setup.knee / 2.0f;
    setup.kneeHigh = s.thresholdDB + setup.knee / 2.0f;
    setup.ceiling = limiterCeilingOf(s.limiterCeiling);
    setup.reverbLength = int(m_reverbBufferL.size());
    const float tapShares[4] = {0.19f, 0.37f, 0.61f, 0.83f};
    for (int k = 0; k < 4; ++k) {
        // With 4,410 frames the taps lie 837, 1,631, 2,690 and 3,660 frames back.
        setup.taps[k] = std::max(int(float(setup.reverbLength) * tapShares[k]), 1);
    }
    setup.dryComp = 1.0f - s.compressionMix;
    setup.dryReverb = 1.0f - s.reverbMix;
    return setup;
}

void MicProcessorState::process(float* const* channels, int channelCount, int frameCount)
{
    if (!channels || channelCount < 2 || !channels[0] || !channels[1]) {
        return;
    }
    std::lock_guard lock(m_lock);
    if (frameCount <= 0) {
        return;
    }
    const BufferSetup setup = setUpBuffer();
    float* left = channels[0];
    float* right = channels[1];
    for (int i = 0; i < frameCount; ++i) {
        Frame s = applyTone({guarded(left[i], m_settings.inputBoostGain), guarded(right[i], m_settings.inputBoostGain)});
        s = applyCompressor(s, setup);
        s = applyReverb(s, setup);
        s = {s.left * m_settings.outputGain, s.right * m_settings.outputGain};
        s = applyLimiter(s, setup);
        left[i] = std::clamp(s.left, -kOutputClip, kOutputClip);
        right[i] = std::clamp(s.right, -kOutputClip, kOutputClip);
    }
}

// low + mid + high adds up to the input, so with the three gains at 1 the tone is transparent.
MicProcessorState::Frame MicProcessorState::applyTone(Frame x)
{
    const ProcessorSettings& s = m_settings;
    m_lowStateL += (x.left - m_lowStateL) * kLowSplit;
    m_lowStateR += (x.right - m_lowStateR) * kLowSplit;
    m_highSplitStateL += (x.left - m_highSplitStateL) * kHighSplit;
    m_highSplitStateR += (x.right - m_highSplitStateR) * kHighSplit;
    const float midL = m_highSplitStateL - m_lowStateL;
    const float midR = m_highSplitStateR - m_lowStateR;
    const float highL = x.left - m_highSplitStateL;
    const float highR = x.right - m_highSplitStateR;
    return {m_lowStateL * s.lowGain + midL * s.midGain + highL * s.highGain,
        m_lowStateR * s.lowGain + midR * s.midGain + highR * s.highGain};
}

// Both channels share one detector and one gain, so the stereo balance holds still. The envelope
// follows the louder channel, the curve turns it into a target gain, and that gain is smoothed a
// second time before use.
MicProcessorState::Frame MicProcessorState::applyCompressor(Frame y, const BufferSetup& setup)
{
    const ProcessorSettings& s = m_settings;
    if (!s.compressionEnabled) {
        // Resetting here makes the compressor start from unity gain when it is switched on again,
        // while the meter value fades instead of dropping at once.
        m_detectorEnvelope = 0;
        m_compressorGain = 1.0f;
        m_smoothedCompressorReductionDB *= 0.96f;
        return y;
    }
    const float peak = std::max(std::fabs(y.left), std::fabs(y.right));
    const float c = m_detectorEnvelope < peak ? setup.attackCoeff : setup.releaseCoeff;
    m_detectorEnvelope = (1.0f - c) * peak + c * m_detectorEnvelope;

    const float levelDB = 20.0f * std::log10(std::max(m_detectorEnvelope, 0.00005f));
    // The gain change in dB that the ratio asks for, negative above the threshold. With a
    // threshold of −20 dB, a ratio of 3.5 and a level of −10 dB it is −20 + 10 ÷ 3.5 + 10, about
    // −7.1 dB, a gain near 0.44.
    const float overDB = s.thresholdDB + (levelDB - s.thresholdDB) / setup.ratio - levelDB;
    float target = 1.0f;
    if (levelDB >= setup.kneeHigh || (levelDB > s.thresholdDB && setup.knee == 0.0f)) {
        target = gainOfDB(overDB);
    } else if (setup.knee > 0.0f && levelDB > setup.kneeLow) {
        // t reaches 1 at the knee's upper edge, where the plain ratio takes over, so the curve has
        // no step there.
        const float t = std::clamp((levelDB - setup.kneeLow) / setup.knee, 0.0f, 1.0f);
        target = gainOfDB(t * t * overDB);
    }
    const float c2 = target < m_compressorGain ? setup.attackCoeff : setup.releaseCoeff;
    m_compressorGain = target + (m_compressorGain - target) * c2;

    const float gain = s.makeupGain * m_compressorGain;
    const Frame wet{y.left * gain, y.right * gain};
    // Measured before makeup gain, so makeup does not hide the reduction from the meter.
    m_smoothedCompressorReductionDB = 0.94f * m_smoothedCompressorReductionDB + 0.06f * reductionDB(m_compressorGain);
    if (s.compressionMix >= 0.999f) {
        return wet;
    }
    return {y.left * setup.dryComp + wet.left * s.compressionMix, y.right * setup.dryComp + wet.right * s.compressionMix};
}

MicProcessorState::Frame MicProcessorState::applyReverb(Frame s, const BufferSetup& setup)
{
    const float mix = m_settings.reverbMix;
    // The bypass leaves the lines, index and damping as they stand, so a later rise of the mix
    // carries on from there.
    if (mix <= 0.0001f) {
        return s;
    }
    const int n = setup.reverbLength;
    const float weights[4] = {0.42f, 0.28f, 0.18f, 0.12f};
    float tapsL = 0;
    float tapsR = 0;
    for (int k = 0; k < 4; ++k) {
        // Index 100 with a tap of 837 gives −737, which wraps to 3,673 in a line of 4,410. One
        // addition is enough, because a tap is shorter than the line.
        int position = m_reverbIndex - setup.taps[k];
        if (position < 0) {
            position += n;
        }
        tapsL += weights[k] * m_reverbBufferL[std::size_t(position)];
        tapsR += weights[k] * m_reverbBufferR[std::size_t(position)];
    }
    m_reverbDampL = 0.26f * tapsL + 0.74f * m_reverbDampL;
    m_reverbDampR = 0.26f * tapsR + 0.74f * m_reverbDampR;
    const float feedback = m_settings.reverbFeedback;
    // The tap weights add up to 1, and so do the damping and cross-mix shares, so what returns to
    // the line is scaled by the feedback alone. Both damped values must be updated first, as each
    // channel takes 16% from the other.
    m_reverbBufferL[std::size_t(m_reverbIndex)] = 0.22f * s.left + feedback * (0.84f * m_reverbDampL + 0.16f * m_reverbDampR);
    m_reverbBufferR[std::size_t(m_reverbIndex)] = 0.22f * s.right + feedback * (0.84f * m_reverbDampR + 0.16f * m_reverbDampL);
    if (++m_reverbIndex == n) {
        m_reverbIndex = 0;
    }
    return {s.left * setup.dryReverb + m_reverbDampL * mix, s.right * setup.dryReverb + m_reverbDampR * mix};
}

MicProcessorState::Frame MicProcessorState::applyLimiter(Frame s, const BufferSetup& setup)
{
    if (!m_settings.limiterEnabled) {
        m_limiterGain = 1.0f;
        m_smoothedLimiterReductionDB *= 0.94f;
        return s;
    }
    const float peak = std::max(std::fabs(s.left), std::fabs(s.right));
    // A peak of 1.2 over a ceiling of 0.841 gives about 0.70, applied to both channels.
    const float target = peak > setup.ceiling ? setup.ceiling / std::max(peak, 0.000001f) : 1.0f;
    if (target < m_limiterGain) {
        m_limiterGain = target; // instant attack
    } else {
        // The distance to 1 shrinks by the same factor each frame, to about 37% after the release
        // time.
        m_limiterGain = 1.0f + setup.limiterReleaseCoeff * (m_limiterGain - 1.0f);
    }
    m_smoothedLimiterReductionDB = 0.9f * m_smoothedLimiterReductionDB + 0.1f * reductionDB(m_limiterGain);
    return {s.left * m_limiterGain, s.right * m_limiterGain};
}

} // namespace kestovane
