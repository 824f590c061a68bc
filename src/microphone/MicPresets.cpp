/*
 * Turns a preset choice into a title or a full set of microphone settings. applyMicPreset fetches
 * one row of numbers from micPresetValues and hands each field to its own setter on AudioSettings,
 * so the rows hold the tuning and the apply step holds no numbers. No state is kept here, and
 * whatever those settings held before is written over.
 */
#include "microphone/MicPresets.h"

#include "audio/AudioSettings.h"

namespace kestovane {

QString micPresetTitle(MicPreset preset)
{
    switch (preset) {
    case MicPreset::tightVO:
        return QStringLiteral("Tight VO");
    case MicPreset::warmFM:
        return QStringLiteral("Warm FM");
    case MicPreset::brightCHR:
        return QStringLiteral("Bright CHR");
    case MicPreset::shureMV7:
        return QStringLiteral("Shure MV7");
    case MicPreset::naturalTalk:
        return QStringLiteral("Natural Talk");
    }
    return {};
}

MicPresetValues micPresetValues(MicPreset preset)
{
    switch (preset) {
    case MicPreset::tightVO:
        return {6.0, 3.0, true, -1.5, 0.12, true, -20.0, 3.5, 0.006, 0.1, 5.0, 4.0, 100, 1.6, 1.4, 1.8, 1.0, 0.1, true, 12.0, 0.05};
    case MicPreset::warmFM:
        return {7.0, 3.0, true, -1.5, 0.12, true, -21.0, 3.0, 0.01, 0.14, 7.0, 4.0, 92, 2.0, 1.0, 0.8, 2.0, 0.16, true, 12.5, 0.07};
    case MicPreset::brightCHR:
        return {6.0, 4.0, true, -1.5, 0.12, true, -17.0, 4.0, 0.004, 0.08, 4.0, 4.5, 100, 0.6, 0.8, 2.8, 1.5, 0.09, true, 13.5, 0.05};
    case MicPreset::shureMV7:
        return {20.0, 2.5, true, -1.5, 0.12, true, -26.0, 3.2, 0.008, 0.16, 8.0, 3.5, 92, 0.8, 1.0, 1.2, 0, 0.08, true, 11.0, 0.07};
    case MicPreset::naturalTalk:
        return {4.0, 1.5, true, -1.5, 0.12, true, -22.0, 2.4, 0.012, 0.18, 8.0, 3.5, 78, 1.0, 0.4, 0.6, 0.5, 0.08, true, 10.5, 0.08};
    }
    // Reached only with a value outside the enumerators. It gives zeros and false, which
    // applyMicPreset would write to all 21 settings.
    return {};
}

void applyMicPreset(AudioSettings& settings, MicPreset preset)
{
    const MicPresetValues v = micPresetValues(preset);
    settings.setMicBoostDB(v.boostDB);
    settings.setMicOutputBoostDB(v.outputBoostDB);
    settings.setMicLimiterEnabled(v.limiterEnabled);
    settings.setMicLimiterCeilingDB(v.limiterCeilingDB);
    settings.setMicLimiterRelease(v.limiterRelease);
    settings.setMicCompressionEnabled(v.compressionEnabled);
    settings.setMicCompressionThresholdDB(v.thresholdDB);
    settings.setMicCompressionRatio(v.ratio);
    settings.setMicCompressionAttack(v.attack);
    settings.setMicCompressionRelease(v.release);
    settings.setMicCompressionKneeDB(v.kneeDB);
    settings.setMicCompressionMakeupDB(v.makeupDB);
    settings.setMicCompressionMix(v.mix);
    settings.setMicLowEQDB(v.lowEQDB);
    settings.setMicMidEQDB(v.midEQDB);
    settings.setMicHighEQDB(v.highEQDB);
    settings.setMicReverbMix(v.reverbMix);
    settings.setMicReverbTime(v.reverbTime);
    settings.setMicDuckingEnabled(v.duckingEnabled);
    settings.setMicDuckingStrength(v.duckingStrength);
    settings.setMicDuckingFade(v.duckingFade);
}

} // namespace kestovane
