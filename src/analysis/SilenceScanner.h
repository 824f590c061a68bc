#pragma once

#include "analysis/SilenceScanResult.h"

#include <QUrl>

#include <optional>
#include <vector>

namespace kestovane {

// Finds where the audible part of an audio file begins and ends and where its closing fade-out
// starts, and attaches its transition profile. Levels are magnitude samples in linear full-scale
// units (0.008 is about −42 dBFS); times are seconds from the start of the file.
//
// The threshold of audibility comes from the samples themselves, so a quiet recording and a loud
// master are judged alike. `confidence` is a fixed value per way the result was found, not a
// measure of the audio.

// Scans a file by decoding only a few windows of it: the first 24 s and the last 45 s, wider
// windows or the whole file when those find nothing audible. `duration` is the decoded length of
// the file. Blocks while it decodes: run it on a worker thread (AnalysisTask.h). Nothing when the
// file cannot be read.
std::optional<SilenceScanResult> computeSilenceScan(const QUrl& fileUrl);

// The scan of whole-file magnitude samples that a full analysis has already decoded.
SilenceScanResult scanAnalysisWaveform(const std::vector<float>& samples, double duration);

// The scan of whole-file magnitude samples when the windows of computeSilenceScan found nothing.
SilenceScanResult scanWholeFileSamples(const std::vector<float>& samples, double duration);

// A sample is audible when it is strictly above this level.
float silenceThreshold(const std::vector<float>& samples);

// Start of the first audible sample of samples covering `length` seconds from `start`.
std::optional<double> audibleStartTime(const std::vector<float>& samples, double start, double length);

// End of the last audible sample.
std::optional<double> audibleEndTime(const std::vector<float>& samples, double start, double length);

// Where the closing fade-out before `audibleEnd` begins: 1.2 to 45 s before the end, after the last
// 0.35 s frame at 0.9 of the loudest level. Nothing for an ending that does not fall away.
std::optional<double> detectFadeOutStart(const std::vector<float>& samples, double start, double length, double audibleEnd);

} // namespace kestovane
