#pragma once

#include "playout/PlayoutItem.h"
#include "playout/VoiceTrackItem.h"

#include <QString>

#include <optional>

namespace kestovane {

// What a voice take needs of the voice-track library: keeping a finished recording in the
// library, and turning a take into a log item with or without a library entry. The voice-track
// manager adapts itself to this; the segue editor hands its takes to it. Main thread only.
class VoiceTakeLibrary {
public:
    // A result or the file system's reason why there is none.
    template <class T>
    struct Result {
        std::optional<T> value;
        QString errorMessage;

        bool ok() const { return value.has_value(); }
    };

    virtual ~VoiceTakeLibrary() = default;

    // Moves the file into the library's folder under a new name and keeps a new entry with the
    // title trimmed (a dated "Voice Track …" when empty), the length and the category.
    virtual Result<VoiceTrackItem> addRecording(
        const QString& path, const QString& title, double seconds, const std::optional<QString>& categoryName)
        = 0;
    // The log item that plays a library entry.
    virtual PlayoutItem makePlayoutItem(const VoiceTrackItem& item) = 0;
    // Moves the file into the library's clip folder and gives a log item for it, with no entry.
    virtual Result<PlayoutItem> makeUnsavedPlayoutItem(const QString& path, const QString& title, double seconds) = 0;
};

} // namespace kestovane
