#include "microphone/AudioInputError.h"

namespace kestovane {

AudioInputError AudioInputError::of(int code)
{
    switch (code) {
    case captureEnded:
        return {code, QStringLiteral("Voice track recording stopped because the microphone session ended.")};
    case permissionRequired:
        return {code, QStringLiteral("Microphone permission is required before recording a voice track.")};
    case inputNotRunning:
        return {code, QStringLiteral("Enable audio input before recording a voice track.")};
    case alreadyRecording:
        return {code, QStringLiteral("A voice track recording is already in progress.")};
    case notRecording:
        return {code, QStringLiteral("No voice track recording is currently in progress.")};
    case noOutputFile:
        return {code, QStringLiteral("Voice track recording finished without an output file.")};
    case finalizationTimedOut:
        return {code, QStringLiteral("Voice track finalization timed out.")};
    default:
        return {code, QString()};
    }
}

} // namespace kestovane
