#pragma once

#include "platform/foundation/AtomicFile.h"

#include <QString>

#include <vector>

namespace kestovane {

// The Audio page's test tone: half a second of a 440 Hz sine at a quarter of full scale, no fade,
// as a 32-bit float mono WAV at 44,100 Hz.
//
// The file lives in the user's private temporary folder (AppPaths::temporary()), never under a
// fixed name in the shared one, where another local user could plant a link that the write would
// follow. It is replaced atomically, so a preview still reading the previous file reads it whole.
namespace TestTone {

inline constexpr int kSampleRate = 44100;
inline constexpr int kFrames = 22050;
inline constexpr double kFrequency = 440;
inline constexpr double kAmplitude = 0.25;
inline const QString kFileName = QStringLiteral("kv_test_tone.wav");

std::vector<float> samples();
QString filePath();
// Writes the tone to filePath() again.
FileWriteResult write();

} // namespace TestTone

} // namespace kestovane
