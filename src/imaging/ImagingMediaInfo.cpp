/*
 * Maps the platform's tag reading onto the scan's own record; a missing duration becomes 0, which
 * stands for unknown.
 */
#include "imaging/ImagingMediaInfo.h"

#include "platform/audio/AudioFileTags.h"

namespace kestovane {

ImagingMediaInfo readImagingMedia(const QString& path)
{
    const AudioFileTags tags = readAudioFileTags(path);
    ImagingMediaInfo info;
    info.readable = tags.opened;
    info.title = tags.title;
    info.durationSeconds = tags.durationSeconds.value_or(0.0);
    return info;
}

} // namespace kestovane
