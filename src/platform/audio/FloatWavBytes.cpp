/*
 * Builds a whole WAV image in memory, a 44-byte header followed by the samples, with every number
 * going through two little-endian append helpers so the bytes come out the same on any host.
 */
#include "platform/audio/FloatWavBytes.h"

#include <QtEndian>

#include <cstring>

namespace kestovane {

namespace {

void append32(QByteArray& bytes, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), 4);
}

void append16(QByteArray& bytes, quint16 value)
{
    const quint16 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), 2);
}

} // namespace

QByteArray floatWavBytes(const float* interleaved, std::int64_t frames, int channels, int sampleRate)
{
    constexpr quint16 kIeeeFloat = 3;
    const auto samples = std::size_t(frames) * std::size_t(channels);
    const auto dataBytes = quint32(samples * sizeof(float));
    // Stereo gives 2 * 4 = 8 bytes a frame, so 44100 frames a second become the 352800 bytes a
    // second written below.
    const auto frameBytes = quint16(channels * sizeof(float));
    QByteArray bytes;
    bytes.reserve(int(44 + dataBytes));
    bytes.append("RIFF");
    // The size leaves out the RIFF tag and this field, 8 bytes together, so 44 header bytes count
    // as 36.
    append32(bytes, 36 + dataBytes);
    bytes.append("WAVEfmt ");
    append32(bytes, 16);
    append16(bytes, kIeeeFloat);
    append16(bytes, quint16(channels));
    append32(bytes, quint32(sampleRate));
    append32(bytes, quint32(sampleRate) * frameBytes);
    append16(bytes, frameBytes);
    append16(bytes, 32);
    bytes.append("data");
    append32(bytes, dataBytes);
    for (std::size_t i = 0; i < samples; ++i) {
        quint32 bits;
        std::memcpy(&bits, &interleaved[i], sizeof(bits));
        append32(bytes, bits);
    }
    return bytes;
}

} // namespace kestovane
