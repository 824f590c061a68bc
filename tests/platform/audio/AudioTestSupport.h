#pragma once

#include "platform/audio/AudioDecodeStatus.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace kestovane {

// Readable statuses in assertion messages.
inline void PrintTo(AudioDecodeStatus status, std::ostream* stream)
{
    *stream << audioDecodeStatusName(status);
}

namespace test {

// A canonical 16-bit stereo WAV header announcing no samples, and nothing after it.
inline QByteArray wavHeaderWithoutData()
{
    QByteArray header;
    const auto append32 = [&](quint32 value) { header.append(reinterpret_cast<const char*>(&value), 4); };
    const auto append16 = [&](quint16 value) { header.append(reinterpret_cast<const char*>(&value), 2); };
    header.append("RIFF");
    append32(qToLittleEndian<quint32>(36));
    header.append("WAVEfmt ");
    append32(qToLittleEndian<quint32>(16));
    append16(qToLittleEndian<quint16>(1));
    append16(qToLittleEndian<quint16>(2));
    append32(qToLittleEndian<quint32>(44100));
    append32(qToLittleEndian<quint32>(44100 * 4));
    append16(qToLittleEndian<quint16>(4));
    append16(qToLittleEndian<quint16>(16));
    header.append("data");
    append32(0);
    return header;
}

// Measurements on one channel of interleaved stereo samples, over frames [from, to).
struct StereoSignal {
    const std::vector<float>& samples;

    std::int64_t frames() const { return std::int64_t(samples.size() / 2); }
    float at(std::int64_t frame, int channel) const { return samples[std::size_t(2 * frame + channel)]; }

    double rms(int channel, std::int64_t from, std::int64_t to) const
    {
        double sum = 0.0;
        for (std::int64_t i = from; i < to; ++i) {
            sum += double(at(i, channel)) * at(i, channel);
        }
        return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
    }

    // Frequency from the rising zero crossings between the first and the last one in range.
    double frequency(int channel, std::int64_t from, std::int64_t to, int sampleRate) const
    {
        std::int64_t first = -1;
        std::int64_t last = -1;
        int crossings = 0;
        for (std::int64_t i = from + 1; i < to; ++i) {
            if (at(i - 1, channel) < 0.0f && at(i, channel) >= 0.0f) {
                if (first < 0) {
                    first = i;
                } else {
                    ++crossings;
                }
                last = i;
            }
        }
        return crossings > 0 ? crossings * double(sampleRate) / double(last - first) : 0.0;
    }

    // The longest part of [from, to) in which the channel never stays below `threshold` for
    // `gapFrames` frames in a row: the measurements' span that a dropout does not cut.
    std::pair<std::int64_t, std::int64_t> longestUnbrokenStretch(int channel, std::int64_t from, std::int64_t to,
        float threshold, std::int64_t gapFrames) const
    {
        std::pair<std::int64_t, std::int64_t> longest{from, from};
        const auto offer = [&longest](std::int64_t begin, std::int64_t end) {
            if (end - begin > longest.second - longest.first) {
                longest = {begin, end};
            }
        };
        std::int64_t begin = from;
        std::int64_t quiet = 0;
        for (std::int64_t i = from; i < to; ++i) {
            if (std::abs(at(i, channel)) >= threshold) {
                begin = quiet >= gapFrames ? i : begin;
                quiet = 0;
            } else if (++quiet == gapFrames) {
                offer(begin, i + 1 - gapFrames);
            }
        }
        if (quiet < gapFrames) {
            offer(begin, to);
        }
        return longest;
    }

    // First frame whose magnitude reaches the threshold, or -1.
    std::int64_t onset(int channel, float threshold) const
    {
        for (std::int64_t i = 0; i < frames(); ++i) {
            if (std::abs(at(i, channel)) >= threshold) {
                return i;
            }
        }
        return -1;
    }

    // Largest difference between both channels.
    float channelDifference() const
    {
        float largest = 0.0f;
        for (std::int64_t i = 0; i < frames(); ++i) {
            largest = std::max(largest, std::abs(at(i, 0) - at(i, 1)));
        }
        return largest;
    }
};

// Writes the file; false unless every byte was written.
inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The same `count` noise bytes for the same seed on every run.
inline QByteArray randomBytes(int count, std::mt19937::result_type seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(count, '\0');
    for (char& byte : bytes) {
        byte = char(generator() & 0xff);
    }
    return bytes;
}

// Largest sample difference between `block` and the same number of frames of `whole` starting
// at frame `offset`.
inline float largestDifference(const std::vector<float>& whole, std::int64_t offset, const std::vector<float>& block)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const std::size_t j = std::size_t(2 * offset) + i;
        largest = std::max(largest, j < whole.size() ? std::abs(whole[j] - block[i]) : 1.0e9f);
    }
    return largest;
}

} // namespace test
} // namespace kestovane
