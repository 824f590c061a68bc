#pragma once

#include "audio/AudioInputBufferSize.h"

#include <QString>

namespace kestovane {

class AudioSettings;

// The microphone settings copied from AudioSettings in one step each time the service applies
// them, so the processing chain and the routing read one consistent set. Values are taken as the
// settings object holds them (already within their ranges).
struct SettingsSnapshot {
    QString inputUID;
    QString monitorUID;
    bool enabled = false;
    bool muted = true;
    bool monitorEnabled = false;
    bool onAirMonitorEnabled = false;
    AudioInputBufferSize bufferSize = AudioInputBufferSize::frames256;
    double gainDB = 0;
    bool doubleShowEnabled = false;
    QString secondInputUID;
    bool secondInputEnabled = false;
    bool secondInputMuted = true;
    AudioInputBufferSize secondInputBufferSize = AudioInputBufferSize::frames256;
    double secondInputGainDB = 0;

    // The processing chain's fields.
    double boostDB = 0;
    bool compressionEnabled = true;
    double compressionThresholdDB = -18;
    double compressionRatio = 3.2;
    double compressionAttack = 0.01;  // seconds
    double compressionRelease = 0.12; // seconds
    double compressionKneeDB = 6;
    double compressionMakeupDB = 3.5;
    double compressionMix = 100; // percent
    double outputBoostDB = 0;
    bool limiterEnabled = true;
    double limiterCeilingDB = -1;
    double limiterRelease = 0.08; // seconds
    double lowEQDB = 1.5;
    double midEQDB = 0.8;
    double highEQDB = 2.2;
    double reverbMix = 0;     // percent
    double reverbTime = 0.18; // seconds

    bool duckingEnabled = true;
    double duckingStrength = 12; // dB
    double duckingFade = 0.08;   // seconds
};

// Main thread only.
SettingsSnapshot makeSettingsSnapshot(const AudioSettings& settings);

} // namespace kestovane
