#pragma once

#include <QString>

#include <optional>

namespace kestovane {

// Encodes a whole audio file (any format AudioDecoder reads) as AAC-LC, 44,100 Hz stereo, in an
// M4A container, through FFmpeg's "aac" encoder and "ipod" muxer. The destination is created or
// replaced. None on success; otherwise the reason, and what was written may stay behind.
//
// Any thread but the audio thread: it reads and writes the disk and takes as long as the file.
std::optional<QString> exportM4aFile(const QString& sourcePath, const QString& destinationPath, int bitsPerSecond);

} // namespace kestovane
