/*
 * Turns a file's magnitude samples into a silence scan and a waveform of levels.
 * computeAudioAnalysis decodes the file and hands samples and duration to makeAudioAnalysis, which
 * scans the unscaled samples, reduces them to levels and then scales those levels in place. The
 * waveform takes its audio bounds from the scan, so the two agree. No state is kept between calls.
 */
#include "analysis/AudioAnalysisComputation.h"

#include "analysis/MagnitudeReader.h"
#include "analysis/SilenceScanner.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

std::vector<float> rmsLevels(const std::vector<float>& samples, int targetSampleCount)
{
    // Integer division rounds the bucket down, so there can be more levels than asked for: 1000
    // samples with a target of 300 give buckets of 3 and 334 levels, the last covering a single
    // sample.
    const std::size_t bucket = std::max<std::size_t>(1, samples.size() / std::size_t(std::max(targetSampleCount, 1)));
    std::vector<float> levels;
    levels.reserve((samples.size() + bucket - 1) / bucket);
    for (std::size_t start = 0; start < samples.size(); start += bucket) {
        const std::size_t end = std::min(start + bucket, samples.size());
        double sumOfSquares = 0.0;
        for (std::size_t i = start; i < end; ++i) {
            sumOfSquares += double(samples[i]) * double(samples[i]);
        }
        levels.push_back(float(std::sqrt(sumOfSquares / double(std::max<std::size_t>(end - start, 1)))));
    }
    return levels;
}

void scaleToPeak(std::vector<float>& levels)
{
    float peak = 0.0f;
    for (float level : levels) {
        if (level > peak) { // a NaN never replaces the peak
            peak = level;
        }
    }
    // Dividing silent levels by a zero peak would make them NaN, so they stay 0; an empty vector
    // is left alone too.
    if (peak > 0.0f) {
        for (float& level : levels) {
            level /= peak;
        }
    }
}

} // namespace

AudioAnalysis makeAudioAnalysis(const std::vector<float>& samples, int targetSampleCount, double duration)
{
    AudioAnalysis analysis;
    analysis.scan = scanAnalysisWaveform(samples, duration);
    analysis.waveform.samples = rmsLevels(samples, targetSampleCount);
    scaleToPeak(analysis.waveform.samples);
    analysis.waveform.duration = duration;
    analysis.waveform.audioStartSeconds = analysis.scan.audioStartSeconds;
    analysis.waveform.audioEndSeconds = analysis.scan.audioEndSeconds;
    return analysis;
}

std::optional<AudioAnalysis> computeAudioAnalysis(const QUrl& fileUrl, int targetSampleCount)
{
    std::optional<MagnitudeSamples> read = readMagnitudeSamples(fileUrl);
    if (!read) {
        return std::nullopt;
    }
    return makeAudioAnalysis(read->samples, targetSampleCount, read->duration);
}

} // namespace kestovane
