#include "platform/audio/Mp3FrameWalk.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kestovane {

namespace {

// Bytes read from the file at a time: many frame headers per read, and few reads, since a call
// into the kernel costs as much as copying some kilobytes.
constexpr qint64 kReadBlockBytes = 256 * 1024;
// Sync word, MPEG version, layer and sample rate: what must not change within a run.
constexpr std::uint32_t kRunFormatMask = 0xFFFE0C00u;
constexpr std::uint32_t kPaddingBit = 0x200u;

constexpr int kVersion1 = 3;
constexpr int kLayer3 = 1;
constexpr int kBitRatesVersion1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kBitRatesVersion2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kSampleRatesVersion1[3] = {44100, 48000, 32000};

// The block a thread last read, kept for the thread's life: a fresh buffer for every walk would cost
// more in page faults than the reads. A stamp tells a walk whether the block still holds its bytes.
struct ReadBlock {
    std::vector<unsigned char> bytes;
    std::uint64_t stamp = 0;
};

ReadBlock& threadReadBlock()
{
    thread_local ReadBlock block;
    return block;
}

std::atomic<std::uint64_t> nextReadStamp{1};

} // namespace

Mp3FrameWalk::Mp3FrameWalk(const QString& path, std::int64_t firstFramePosition)
    : m_file(path)
    , m_next(firstFramePosition)
{
    // Unbuffered: the walk reads its own blocks at their positions (pread), without Qt's buffer
    // copying them once more.
    if (firstFramePosition < 0 || !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_ended = true;
        return;
    }
    m_fileSize = m_file.size();
}

std::optional<Mp3FrameWalk::Header> Mp3FrameWalk::parseHeader(std::uint32_t bits)
{
    if ((bits & 0xFFE00000u) != 0xFFE00000u) {
        return std::nullopt;
    }
    const int version = int(bits >> 19) & 3; // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
    const int layer = int(bits >> 17) & 3;
    const int bitRateIndex = int(bits >> 12) & 15;
    const int sampleRateIndex = int(bits >> 10) & 3;
    const int padding = int(bits >> 9) & 1;
    if (version == 1 || layer != kLayer3 || sampleRateIndex == 3) {
        return std::nullopt;
    }
    const int bitRate = (version == kVersion1 ? kBitRatesVersion1 : kBitRatesVersion2)[bitRateIndex];
    if (bitRate == 0) {
        return std::nullopt; // free format (its length is not in the header) or a forbidden value
    }
    Header header;
    header.format = bits & kRunFormatMask;
    header.sampleRate = kSampleRatesVersion1[sampleRateIndex] >> (version == kVersion1 ? 0 : version == 2 ? 1 : 2);
    header.samplesPerFrame = version == kVersion1 ? 1152 : 576;
    header.length = (version == kVersion1 ? 144000 : 72000) * bitRate / header.sampleRate + padding;
    return header;
}

std::optional<Mp3FrameWalk::Header> Mp3FrameWalk::headerOf(std::uint32_t bits)
{
    // Frames of a run differ mostly in their padding bit: the last header without it is reused.
    const std::uint32_t unpadded = bits & ~kPaddingBit;
    if (!m_lastHeader || unpadded != m_lastUnpaddedBits) {
        m_lastUnpaddedBits = unpadded;
        m_lastHeader = parseHeader(unpadded);
    }
    std::optional<Header> header = m_lastHeader;
    if (header && (bits & kPaddingBit)) {
        header->length += 1;
    }
    return header;
}

const unsigned char* Mp3FrameWalk::bytesAt(std::int64_t position, int count)
{
    ReadBlock& block = threadReadBlock();
    const bool held = block.stamp == m_blockStamp && position >= m_blockStart && position + count <= m_blockStart + m_blockFilled;
    if (!held) {
        block.bytes.resize(kReadBlockBytes);
        block.stamp = m_blockStamp = nextReadStamp.fetch_add(1, std::memory_order_relaxed);
        m_blockStart = position;
        m_blockFilled = readAt(position, block.bytes.data());
        if (m_blockFilled < count) {
            return nullptr;
        }
    }
    return block.bytes.data() + (position - m_blockStart);
}

qint64 Mp3FrameWalk::readAt(std::int64_t position, unsigned char* bytes)
{
    qint64 filled = 0;
    while (filled < kReadBlockBytes) {
        const ssize_t count = ::pread(m_file.handle(), bytes + filled, std::size_t(kReadBlockBytes - filled), off_t(position + filled));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break; // the end of the file, or an error: the walk ends where the bytes do
        }
        filled += count;
    }
    return filled;
}

bool Mp3FrameWalk::walkOneFrame()
{
    const unsigned char* bytes = m_ended ? nullptr : bytesAt(m_next, 4);
    const std::optional<Header> header = bytes
        ? headerOf(std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3])
        : std::nullopt;
    const bool continuesRun = header && (m_positions.empty() || header->format == m_format)
        && m_next + header->length <= m_fileSize;
    if (!continuesRun) {
        m_ended = true;
        m_file.close(); // nothing more is read from it
        return false;
    }
    if (m_positions.empty()) {
        m_positions.reserve(std::size_t((m_fileSize - m_next) / header->length + 1));
        m_format = header->format;
        m_sampleRate = header->sampleRate;
        m_samplesPerFrame = header->samplesPerFrame;
    }
    m_positions.push_back(m_next);
    m_next += header->length;
    return true;
}

std::optional<std::int64_t> Mp3FrameWalk::framePosition(std::int64_t index)
{
    if (index < 0) {
        return std::nullopt;
    }
    while (std::int64_t(m_positions.size()) <= index) {
        if (!walkOneFrame()) {
            return std::nullopt;
        }
    }
    return m_positions[std::size_t(index)];
}

} // namespace kestovane
