#pragma once

#include "playout/VoiceTakeLibrary.h"

namespace kestovane {

class VoiceTrackManager;

// The voice-track library as the segue editor's place for its takes: keeping a take, and the log
// items of a kept or unkept take, with the library's file errors passed on as their text.
//
// Main thread only.
class VoiceTrackLibraryTakes final : public VoiceTakeLibrary {
public:
    explicit VoiceTrackLibraryTakes(VoiceTrackManager& manager);

    Result<VoiceTrackItem> addRecording(const QString& path, const QString& title, double seconds,
        const std::optional<QString>& categoryName) override;
    PlayoutItem makePlayoutItem(const VoiceTrackItem& item) override;
    Result<PlayoutItem> makeUnsavedPlayoutItem(const QString& path, const QString& title, double seconds) override;

private:
    VoiceTrackManager& m_manager;
};

} // namespace kestovane
