/*
 * Builds the error values of voice-track work: three fixed render errors that share one domain and
 * differ by code, and two wrappers that carry the caller's own text.
 */
#include "recording/VoiceTrackError.h"

namespace kestovane {

VoiceTrackError VoiceTrackError::noAudio()
{
    return {renderDomain(), noAudioCode, QStringLiteral("The voice track has no audio to render.")};
}

VoiceTrackError VoiceTrackError::emptyRange()
{
    return {renderDomain(), emptyRangeCode, QStringLiteral("The trimmed voice track range is empty.")};
}

VoiceTrackError VoiceTrackError::renderCutShort()
{
    return {renderDomain(), renderCutShortCode, QStringLiteral("The trimmed voice track could not be rendered.")};
}

VoiceTrackError VoiceTrackError::fileSystem(const QString& message)
{
    // The code is 0 whatever went wrong, so only the message tells two file errors apart.
    return {QStringLiteral("Kestovane.FileSystem"), 0, message};
}

VoiceTrackError VoiceTrackError::audio(const QString& message)
{
    return {QStringLiteral("Kestovane.Audio"), 0, message};
}

} // namespace kestovane
