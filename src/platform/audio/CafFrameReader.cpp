/*
 * Finds the audio of a CAF file by walking its chunks, then copies frames out by plain file reads.
 * A successful open() fixes the byte offset of frame 0 and the frame count; reads turn the frame
 * position into a byte offset from these. A refused file leaves the count at 0, so a read after it
 * gives no frames and reports the end at once.
 */
#include "platform/audio/CafFrameReader.h"

#include "platform/audio/CafWriter.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

namespace kestovane {

namespace {

constexpr std::int64_t kBytesPerFrame = CafWriter::kChannels * std::int64_t(sizeof(float));
// The audio description's format flags: float samples, little-endian.
constexpr std::uint32_t kFloatLittleEndianFlags = 0x1 | 0x2;
constexpr std::int64_t kDescriptionBytes = 32;

} // namespace

bool CafFrameReader::open(const QString& path)
{
    m_file.close();
    m_file.setFileName(path);
    m_frameCount = 0;
    m_position = 0;
    if constexpr (std::endian::native != std::endian::little) {
        return false; // the samples would need swapping: the decoder does that
    }
    return m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && readLayout();
}

// Walks the chunks up to the audio: the description must be exactly the writer's format.
bool CafFrameReader::readLayout()
{
    const QByteArray header = m_file.read(8);
    if (header.size() != 8 || !header.startsWith("caff")) {
        return false;
    }
    bool formatMatches = false;
    for (;;) {
        const QByteArray chunk = m_file.read(12);
        if (chunk.size() != 12) {
            return false;
        }
        const QByteArray type = chunk.left(4);
        // The size counts the bytes after this 12-byte chunk header, and CAF stores it big-endian
        // whatever the samples' own byte order.
        const auto size = std::int64_t(qFromBigEndian<qint64>(chunk.constData() + 4));
        if (type == "data") {
            // A data chunk ahead of the description is refused, since nothing has vouched for its
            // format yet.
            if (!formatMatches || m_file.read(4).size() != 4) { // the edit count
                return false;
            }
            m_audioStart = m_file.pos();
            std::int64_t audioBytes = m_file.size() - m_audioStart;
            // The chunk's size includes the 4-byte edit count just read, and the file's real
            // length caps it. Of the other values only -1, the unknown size, is accepted, and then
            // the audio runs to the end of the file.
            if (size >= 4) {
                audioBytes = std::min(audioBytes, size - 4);
            } else if (size != -1) {
                return false;
            }
            // The division drops a frame cut short: 20 bytes of audio at 8 bytes per frame give 2
            // frames.
            m_frameCount = std::max<std::int64_t>(audioBytes, 0) / kBytesPerFrame;
            return true;
        }
        // Only the data chunk may leave its size open; a negative size here would send the seek
        // below backwards.
        if (size < 0) {
            return false;
        }
        if (type == "desc") {
            const QByteArray description = m_file.read(kDescriptionBytes);
            if (size != kDescriptionBytes || description.size() != kDescriptionBytes) {
                return false;
            }
            const char* d = description.constData();
            const auto rateBits = qFromBigEndian<quint64>(d);
            formatMatches = std::bit_cast<double>(rateBits) == CafWriter::kSampleRate && std::memcmp(d + 8, "lpcm", 4) == 0
                && qFromBigEndian<quint32>(d + 12) == kFloatLittleEndianFlags && qFromBigEndian<quint32>(d + 16) == kBytesPerFrame
                && qFromBigEndian<quint32>(d + 20) == 1 && qFromBigEndian<quint32>(d + 24) == CafWriter::kChannels
                && qFromBigEndian<quint32>(d + 28) == 32;
        } else if (!m_file.seek(m_file.pos() + size)) {
            return false;
        }
    }
}

void CafFrameReader::seekToFrame(std::int64_t frame)
{
    m_position = std::clamp<std::int64_t>(frame, 0, m_frameCount);
}

AudioReadResult CafFrameReader::readInto(float* interleaved, std::int64_t maxFrames)
{
    AudioReadResult result;
    const std::int64_t wanted = std::clamp<std::int64_t>(m_frameCount - m_position, 0, std::max<std::int64_t>(maxFrames, 0));
    if (wanted > 0) {
        // The file is placed anew for each read, so m_position alone decides what is read. A
        // failed seek counts as a failed read, with no frames.
        const qint64 bytes = m_file.seek(m_audioStart + m_position * kBytesPerFrame)
            ? m_file.read(reinterpret_cast<char*>(interleaved), wanted * kBytesPerFrame)
            : -1;
        result.frames = std::max<qint64>(bytes, 0) / kBytesPerFrame;
        // Only whole frames move the position, so a read that stopped inside a frame is taken up
        // again at that frame's start.
        m_position += result.frames;
        if (result.frames < wanted) {
            result.status = AudioDecodeStatus::partial;
            result.message = m_file.errorString();
            return result;
        }
    }
    result.endOfStream = m_position >= m_frameCount;
    return result;
}

} // namespace kestovane
