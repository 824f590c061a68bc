/*
 * Adapts the voice-track manager to the take library interface: each call is forwarded to the
 * manager, which is held by reference and must outlive this object. Calls that can fail have their
 * result reduced by takeResult.
 */
#include "app/VoiceTrackLibraryTakes.h"

#include "recording/VoiceTrackManager.h"

namespace kestovane {

namespace {

template <class T>
VoiceTakeLibrary::Result<T> takeResult(const VoiceTrackResult<T>& result)
{
    // Without an error the text is a null QString; the value is passed on either way.
    return {result.value, result.error ? result.error->message : QString()};
}

} // namespace

VoiceTrackLibraryTakes::VoiceTrackLibraryTakes(VoiceTrackManager& manager)
    : m_manager(manager)
{
}

VoiceTakeLibrary::Result<VoiceTrackItem> VoiceTrackLibraryTakes::addRecording(const QString& path,
    const QString& title, double seconds, const std::optional<QString>& categoryName)
{
    // The manager takes the category before the length, the reverse of this method's order.
    return takeResult(m_manager.addRecording(path, title, categoryName, seconds));
}

PlayoutItem VoiceTrackLibraryTakes::makePlayoutItem(const VoiceTrackItem& item)
{
    return m_manager.makePlayoutItem(item);
}

VoiceTakeLibrary::Result<PlayoutItem> VoiceTrackLibraryTakes::makeUnsavedPlayoutItem(const QString& path,
    const QString& title, double seconds)
{
    return takeResult(m_manager.makeUnsavedPlayoutItem(path, title, seconds));
}

} // namespace kestovane
