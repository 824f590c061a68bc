/*
 * Pairs each voice take error code with the text the operator reads, so that code reporting the
 * same failure gives the same pair. Equality compares the message as well as the code, so an error
 * built by hand with other wording would not equal the one made here.
 */
#include "playout/VoiceTakeRecorder.h"

namespace kestovane {

VoiceTakeError VoiceTakeError::permissionRequired()
{
    return {permissionRequiredCode, QStringLiteral("Microphone permission is required before recording a voice track.")};
}

VoiceTakeError VoiceTakeError::inputNotRunning()
{
    return {inputNotRunningCode, QStringLiteral("Enable audio input before recording a voice track.")};
}

VoiceTakeError VoiceTakeError::alreadyRecording()
{
    return {alreadyRecordingCode, QStringLiteral("A voice track recording is already in progress.")};
}

VoiceTakeError VoiceTakeError::notRecording()
{
    return {notRecordingCode, QStringLiteral("No voice track recording is currently in progress.")};
}

VoiceTakeError VoiceTakeError::noOutputFile()
{
    return {noOutputFileCode, QStringLiteral("Voice track recording finished without an output file.")};
}

VoiceTakeError VoiceTakeError::finalizationTimedOut()
{
    return {finalizationTimedOutCode, QStringLiteral("Voice track finalization timed out.")};
}

} // namespace kestovane
