/*
 * Builds the microphone service's error for a code. One text is written here and the others are
 * borrowed from the voice-take errors, so both places show the operator the same words.
 */
#include "microphone/AudioInputError.h"

#include "playout/VoiceTakeRecorder.h"

namespace kestovane {

// The voice-take texts are the ones the segue editor's recorder interface already names.
AudioInputError AudioInputError::of(int code)
{
    // The code too comes from the voice-take error, not from the argument, so the two sets of
    // codes have to agree.
    const auto from = [](const VoiceTakeError& error) { return AudioInputError{error.code, error.message}; };
    switch (code) {
    case captureEnded:
        return {code, QStringLiteral("Voice track recording stopped because the microphone session ended.")};
    case permissionRequired:
        return from(VoiceTakeError::permissionRequired());
    case inputNotRunning:
        return from(VoiceTakeError::inputNotRunning());
    case alreadyRecording:
        return from(VoiceTakeError::alreadyRecording());
    case notRecording:
        return from(VoiceTakeError::notRecording());
    case noOutputFile:
        return from(VoiceTakeError::noOutputFile());
    case finalizationTimedOut:
        return from(VoiceTakeError::finalizationTimedOut());
    // `fileSystem` also ends here: it has no fixed text, so the message stays empty.
    default:
        return {code, QString()};
    }
}

} // namespace kestovane
