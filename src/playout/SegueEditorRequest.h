#pragma once

#include "analysis/SegueSettings.h"
#include "playout/PlayoutItem.h"

#include <functional>
#include <optional>

namespace kestovane {

class AudioSettings;
class VoiceTakeLibrary;
class VoiceTakeRecorder;

// What the segue editor window is opened with: the hand-over from track A to track B, an overlay
// already riding on track B and where it starts, the services the editor records voice tracks
// with, the settings to start from, and what to do with the result.
struct SegueEditorRequest {
    PlayoutItem trackA;
    PlayoutItem trackB;
    std::optional<PlayoutItem> incomingOverlayPartner;
    std::optional<double> incomingOverlayOffsetSeconds;
    // Recording voice takes: the voice-track library and the microphone, each null while the
    // application offers none; the editor records only with both and onVoiceTrackRecorded.
    VoiceTakeLibrary* voiceTrackManager = nullptr;
    VoiceTakeRecorder* microphoneService = nullptr;
    AudioSettings* audioSettings = nullptr;
    SegueSettings existingSettings;
    // The edited settings and, when the editor moved the incoming overlay, its new start.
    std::function<void(const SegueSettings& settings, std::optional<double> overlayOffsetSeconds)> onSave;
    // A voice track recorded in the editor; empty when the opening offers no recording.
    std::function<void(const PlayoutItem& voiceTrack)> onVoiceTrackRecorded;
};

// Opens the segue editor in a window of its own. An empty function means the editor is not
// available, and the log's controls that open it are disabled.
using OpenSegueEditorWindow = std::function<void(SegueEditorRequest request)>;

} // namespace kestovane
