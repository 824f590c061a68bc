/*
 * Synthesizes the tone in memory, wraps it as WAV bytes and replaces the file on each write.
 */
#include "settings/TestTone.h"

#include "platform/audio/FloatWavBytes.h"
#include "platform/foundation/AppPaths.h"

#include <QDir>

#include <cmath>

namespace kestovane::TestTone {

std::vector<float> samples()
{
    std::vector<float> tone(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        // 22050 frames hold exactly 220 cycles, so the tone ends next to a zero crossing.
        tone[std::size_t(i)] = float(kAmplitude * std::sin(2 * M_PI * kFrequency * double(i) / kSampleRate));
    }
    return tone;
}

QString filePath()
{
    return QDir(AppPaths::temporary()).filePath(kFileName);
}

FileWriteResult write()
{
    const std::vector<float> tone = samples();
    return writeFileAtomically(filePath(), floatWavBytes(tone.data(), kFrames, 1, kSampleRate));
}

} // namespace kestovane::TestTone
