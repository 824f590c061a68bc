#pragma once

#include <QString>

#include <array>

namespace kestovane {

class AudioSettings;

// The microphone editor's voicings: each writes the same 21 chain and ducking settings, in one
// pass (so one microphone notification), and nothing else.
enum class MicPreset { tightVO, warmFM, brightCHR, shureMV7, naturalTalk };

struct MicPresetValues {
    double boostDB, outputBoostDB;
    bool limiterEnabled;
    double limiterCeilingDB, limiterRelease;
    bool compressionEnabled;
    double thresholdDB, ratio, attack, release, kneeDB, makeupDB, mix;
    double lowEQDB, midEQDB, highEQDB;
    double reverbMix, reverbTime;
    bool duckingEnabled;
    double duckingStrength, duckingFade;
};

inline constexpr std::array<MicPreset, 5> kMicPresets{
    MicPreset::tightVO, MicPreset::warmFM, MicPreset::brightCHR, MicPreset::shureMV7, MicPreset::naturalTalk};

QString micPresetTitle(MicPreset preset);
MicPresetValues micPresetValues(MicPreset preset);
void applyMicPreset(AudioSettings& settings, MicPreset preset);

} // namespace kestovane
