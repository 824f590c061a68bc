#pragma once

#include "platform/audio/FfmpegHandles.h"
#include "platform/audio/Mp3FrameWalk.h"

#include <cstdint>

namespace kestovane {

// Exact seeking in an MP3 file without reading it from the start.
//
// FFmpeg's MP3 demuxer has no exact seek of its own: it builds an index of packet positions and
// timestamps as it reads, and a seek past what was read reads every packet up to the target.
// Every frame is one packet of the same duration, so the timestamp of frame k is the first
// packet's plus k frame durations; with the frame's byte position from a walk over the frame
// headers, this adds the entries that reading would have added for the frame at the target and
// the one after it. The seek then goes straight there, and decoding goes on exactly as after
// FFmpeg's own reading: the same packet, the same timestamps, the same trimmed end.
//
// It only adds entries while the walk agrees with every entry FFmpeg made itself from packets it
// read; at the first disagreement it stops for good and seeks stay FFmpeg's own.
// Internal to src/platform/audio; one thread at a time.
class Mp3SeekIndex {
public:
    // firstPacketPosition, firstPacketTimestamp: byte position and decoding timestamp of the first
    // packet the demuxer handed out for the stream.
    Mp3SeekIndex(const QString& path, std::int64_t firstPacketPosition, std::int64_t firstPacketTimestamp);

    // Adds the index entries for a seek to `timestamp` (in the stream's time base), when the frames
    // there are known for sure.
    void prepareSeek(AVStream& stream, std::int64_t timestamp);

private:
    bool agreesWithIndex(AVStream& stream, std::int64_t frameDuration);
    void addFrame(AVStream& stream, std::int64_t frame, std::int64_t frameDuration);

    Mp3FrameWalk m_walk;
    std::int64_t m_firstPacketTimestamp = 0;
    bool m_distrusted = false;
};

} // namespace kestovane
