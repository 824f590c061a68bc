#pragma once

#include <QString>

namespace kestovane {

// An error of the microphone service ("Kestovane.AudioInput"): its code and the text the operator
// sees.
struct AudioInputError {
    // Codes of the voice-track writer; capture codes are on MicrophoneService.
    static constexpr int fileSystem = -1; // the file could not be removed or created
    static constexpr int captureEnded = -2010;
    static constexpr int permissionRequired = -2011;
    static constexpr int inputNotRunning = -2012;
    static constexpr int alreadyRecording = -2013;
    static constexpr int notRecording = -2014;
    static constexpr int noOutputFile = -2015;
    static constexpr int finalizationTimedOut = -2016;

    int code = 0;
    QString message;

    // The error with its fixed text.
    static AudioInputError of(int code);
    bool operator==(const AudioInputError&) const = default;
};

} // namespace kestovane
