#pragma once

#include "platform/audio/AudioDecoder.h"

#include <QFile>
#include <QString>

#include <cstdint>

namespace kestovane {

// Reads the frames of a CAF file that is already in CafWriter's format (44,100 Hz stereo 32-bit
// float, little-endian PCM) straight from its data chunk, with no decoder: a clip cut from a take
// is then a copy of the take's bytes. Any other file is refused, and the caller decodes it.
//
// A data chunk whose size was left "unknown" (a file cut off while it was written) reads to the
// file's last whole frame, as the decoder reads it. One thread at a time.
class CafFrameReader {
public:
    // False when the file cannot be read or is not a CAF in exactly that format.
    bool open(const QString& path);
    std::int64_t frameCount() const { return m_frameCount; }

    void seekToFrame(std::int64_t frame);
    // Copies up to `maxFrames` interleaved frames from the position on (fewer only at the end of
    // the audio, then with endOfStream, or at a read failure, then with status partial).
    AudioReadResult readInto(float* interleaved, std::int64_t maxFrames);

private:
    bool readLayout();

    QFile m_file;
    std::int64_t m_audioStart = 0; // byte offset of frame 0
    std::int64_t m_frameCount = 0;
    std::int64_t m_position = 0;
};

} // namespace kestovane
