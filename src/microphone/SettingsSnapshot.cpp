/*
 * Copies the microphone settings field by field into a plain value that later changes to
 * AudioSettings do not reach. Nothing is converted or checked on the way.
 */
#include "microphone/SettingsSnapshot.h"

#include "audio/AudioSettings.h"

namespace kestovane {

SettingsSnapshot makeSettingsSnapshot(const AudioSettings& settings)
{
    // Starts with the struct's defaults, so a field added there without a line here would silently
    // keep its default: without its line, limiterCeilingDB would stay at -1 whatever the user
    // chose.
    SettingsSnapshot snapshot;
    snapshot.inputUID = settings.inputDeviceUID();
    snapshot.monitorUID = settings.inputMonitorDeviceUID();
    snapshot.enabled = settings.inputEnabled();
    snapshot.muted = settings.inputMuted();
    snapshot.monitorEnabled = settings.inputMonitorEnabled();
    snapshot.onAirMonitorEnabled = settings.onAirMonitorEnabled();
    snapshot.bufferSize = settings.inputBufferSize();
    snapshot.gainDB = settings.inputGainDB();
    // The second microphone's values are copied even when double show is off, so a reader has to
    // look at the flags before using them.
    snapshot.doubleShowEnabled = settings.doubleShowEnabled();
    snapshot.secondInputUID = settings.secondInputDeviceUID();
    snapshot.secondInputEnabled = settings.secondInputEnabled();
    snapshot.secondInputMuted = settings.secondInputMuted();
    snapshot.secondInputBufferSize = settings.secondInputBufferSize();
    snapshot.secondInputGainDB = settings.secondInputGainDB();
    snapshot.boostDB = settings.micBoostDB();
    // Units stay as the settings hold them: times in seconds, so an attack of 0.01 is 10 ms, and
    // the mix in percent, so 100 is not a factor.
    snapshot.compressionEnabled = settings.micCompressionEnabled();
    snapshot.compressionThresholdDB = settings.micCompressionThresholdDB();
    snapshot.compressionRatio = settings.micCompressionRatio();
    snapshot.compressionAttack = settings.micCompressionAttack();
    snapshot.compressionRelease = settings.micCompressionRelease();
    snapshot.compressionKneeDB = settings.micCompressionKneeDB();
    snapshot.compressionMakeupDB = settings.micCompressionMakeupDB();
    snapshot.compressionMix = settings.micCompressionMix();
    snapshot.outputBoostDB = settings.micOutputBoostDB();
    snapshot.limiterEnabled = settings.micLimiterEnabled();
    snapshot.limiterCeilingDB = settings.micLimiterCeilingDB();
    snapshot.limiterRelease = settings.micLimiterRelease();
    snapshot.lowEQDB = settings.micLowEQDB();
    snapshot.midEQDB = settings.micMidEQDB();
    snapshot.highEQDB = settings.micHighEQDB();
    snapshot.reverbMix = settings.micReverbMix();
    snapshot.reverbTime = settings.micReverbTime();
    snapshot.duckingEnabled = settings.micDuckingEnabled();
    snapshot.duckingStrength = settings.micDuckingStrength();
    snapshot.duckingFade = settings.micDuckingFade();
    return snapshot;
}

} // namespace kestovane
