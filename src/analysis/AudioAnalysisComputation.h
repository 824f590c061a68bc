#pragma once

#include "analysis/AudioAnalysis.h"

#include <QUrl>

#include <optional>
#include <vector>

namespace kestovane {

// The full analysis of whole-file magnitude samples: their scan, and a waveform of root-mean-square
// levels over equal buckets of max(1, samples / targetSampleCount) samples, scaled so that the
// loudest level is 1 (all 0 for silence). With at least `targetSampleCount` samples the waveform
// holds from `targetSampleCount` to just under twice as many levels; fewer samples give one level
// each. A target below 1 counts as 1. Any thread.
AudioAnalysis makeAudioAnalysis(const std::vector<float>& samples, int targetSampleCount, double duration);

// Decodes the file and analyses it; nothing when it cannot be decoded. Blocks while it decodes:
// run it on an analysis worker (AnalysisTask.h).
std::optional<AudioAnalysis> computeAudioAnalysis(const QUrl& fileUrl, int targetSampleCount);

} // namespace kestovane
