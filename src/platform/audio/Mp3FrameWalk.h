#pragma once

#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestovane {

// Where each MPEG audio Layer III frame of a file starts, found by walking the 4-byte frame
// headers from a known frame onward: each header gives the length of its frame, so one header per
// frame is read and the audio between them never is. That costs a small share of what demuxing the
// same frames does, which lets a seek learn where frame k starts without reading the frames before.
//
// The walk only vouches for one unbroken run of frames: every header parses, all share MPEG
// version, layer and sample rate (as the demuxer's parser requires to keep a run), none is free
// format, and each frame lies whole within the file. It stops for good at the first header that
// breaks the run (a tag at the end, junk, a cut-off frame); frames past that point stay unknown.
// Internal to src/platform/audio; one thread at a time.
class Mp3FrameWalk {
public:
    // firstFramePosition: the byte offset of a frame header, counted as frame 0.
    Mp3FrameWalk(const QString& path, std::int64_t firstFramePosition);

    // Byte offset of frame `index`, walking on as far as needed; none when the run ends before it.
    std::optional<std::int64_t> framePosition(std::int64_t index);

    // Of the run: 0 until the first header was read.
    int sampleRate() const { return m_sampleRate; }
    int samplesPerFrame() const { return m_samplesPerFrame; }

private:
    struct Header {
        std::uint32_t format = 0; // the bits every frame of a run shares
        int sampleRate = 0;
        int samplesPerFrame = 0;
        int length = 0;
    };
    static std::optional<Header> parseHeader(std::uint32_t bits);
    std::optional<Header> headerOf(std::uint32_t bits);
    bool walkOneFrame();
    const unsigned char* bytesAt(std::int64_t position, int count);
    qint64 readAt(std::int64_t position, unsigned char* bytes);

    QFile m_file;
    std::int64_t m_fileSize = 0;
    std::vector<std::int64_t> m_positions;
    std::int64_t m_next = 0; // where the next header should start
    bool m_ended = false;
    std::uint32_t m_format = 0;
    int m_sampleRate = 0;
    int m_samplesPerFrame = 0;

    std::uint32_t m_lastUnpaddedBits = 0;
    std::optional<Header> m_lastHeader;

    // The part of the file in this thread's read block, while the block's stamp is ours.
    std::uint64_t m_blockStamp = 0;
    std::int64_t m_blockStart = 0;
    qint64 m_blockFilled = 0;
};

} // namespace kestovane
