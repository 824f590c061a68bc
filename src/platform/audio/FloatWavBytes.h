#pragma once

#include <QByteArray>

#include <cstdint>

namespace kestovane {

// The bytes of a 32-bit IEEE float WAV file (RIFF, format tag 3) holding `frames` interleaved
// frames of `channels` channels at `sampleRate`. The caller writes them where it likes.
QByteArray floatWavBytes(const float* interleaved, std::int64_t frames, int channels, int sampleRate);

} // namespace kestovane
