#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <cmath>
#include <functional>
#include <vector>

namespace kestovane::test {

// Writes interleaved float stereo to a 32-bit float WAV file in-process: exact sample values
// and no child process, for the many small files of the playback tests (the ffmpeg fixtures
// are for real codecs). False when the file cannot be written.
inline bool writeFloatWav(const QString& path, int sampleRate, const std::vector<float>& interleaved)
{
    QByteArray bytes;
    const auto append32 = [&](quint32 value) {
        const quint32 little = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char*>(&little), 4);
    };
    const auto append16 = [&](quint16 value) {
        const quint16 little = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char*>(&little), 2);
    };
    const auto dataBytes = quint32(interleaved.size() * sizeof(float));
    bytes.append("RIFF");
    append32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    append32(16);
    append16(3); // IEEE float
    append16(2);
    append32(quint32(sampleRate));
    append32(quint32(sampleRate) * 8);
    append16(8);
    append16(32);
    bytes.append("data");
    append32(dataBytes);
    for (float sample : interleaved) {
        quint32 bits;
        std::memcpy(&bits, &sample, sizeof(bits));
        append32(bits);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Stereo frames from a function of (frame, channel).
inline std::vector<float> generateFrames(std::int64_t frames, const std::function<float(std::int64_t, int)>& sample)
{
    std::vector<float> samples(std::size_t(2 * frames));
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        samples[std::size_t(2 * frame)] = sample(frame, 0);
        samples[std::size_t(2 * frame + 1)] = sample(frame, 1);
    }
    return samples;
}

// A float stereo WAV of `seconds` at `sampleRate` made from a function of (frame, channel).
inline bool writeGeneratedWav(const QString& path, int sampleRate, double seconds,
    const std::function<float(std::int64_t, int)>& sample)
{
    return writeFloatWav(path, sampleRate, generateFrames(std::llround(seconds * sampleRate), sample));
}

} // namespace kestovane::test
