/*
 * Derives a microphone gain stage from measured speech levels and writes it to the settings.
 * make() averages the RMS readings and takes the distance to -18 dBFS, reduced by peaks that run
 * too high; this gap drives the two boosts, while the mean alone sets threshold and makeup. Each
 * derived value is held within its own range.
 */
#include "microphone/MicCalibrationSuggestion.h"

#include "audio/AudioSettings.h"

#include <algorithm>
#include <numeric>

namespace kestovane {

MicCalibrationSuggestion MicCalibrationSuggestion::make(const std::vector<double>& rmsDBFS, const std::vector<double>& peakDBFS,
    double currentBoostDB, double currentOutputDB)
{
    if (rmsDBFS.empty()) {
        // Of the current settings only the boost counts here, pulled into 12 to 24 dB; the output
        // boost becomes 2 dB whatever it was.
        return {std::clamp(currentBoostDB, 12.0, 24.0), -26.0, 3.5, 2.0,
            QStringLiteral("No strong speech detected; using a conservative dynamic mic setup.")};
    }
    const double speech = std::accumulate(rmsDBFS.begin(), rmsDBFS.end(), 0.0) / double(rmsDBFS.size());
    // Without peaks, -80 makes the excess below 0, so the RMS mean alone decides.
    const double peak = peakDBFS.empty() ? -80.0 : *std::max_element(peakDBFS.begin(), peakDBFS.end());
    const double peakExcess = std::max(peak + 8.0, 0.0);
    // Speech at -30 with a peak of -5 has an excess of 3, a gap of 9 and a step of 5.85, so a
    // boost of 10 becomes 15.85.
    const double gap = -18.0 - speech - peakExcess;
    const double step = std::clamp(0.65 * gap, -8.0, 10.0);
    MicCalibrationSuggestion suggestion;
    suggestion.boostDB = std::min(std::max(currentBoostDB + step, -6.0), 30.0);
    suggestion.thresholdDB = std::min(std::max(speech + 3.0, -32.0), -18.0);
    suggestion.makeupDB = std::min(std::max(3.5 + 0.08 * std::max(-24.0 - speech, 0.0), 2.5), 7.0);
    // A negative gap lowers the boost but counts as 0 here, so loud speech does not pull the
    // output boost down.
    suggestion.outputBoostDB = std::min(std::max(currentOutputDB + 0.12 * std::max(gap, 0.0), 0.0), 6.0);
    suggestion.note = QStringLiteral("Suggested from measured speech around ") + QString::asprintf("%.1f", speech) + QStringLiteral(" dBFS.");
    return suggestion;
}

QString MicCalibrationSuggestion::summary() const
{
    return QString::asprintf("Boost %+.1f dB \u00b7 threshold %.1f dB \u00b7 makeup %+.1f dB \u00b7 output %+.1f dB", boostDB, thresholdDB,
        makeupDB, outputBoostDB);
}

// Compressor and limiter are switched on even if the operator had them off, and their ratio,
// times, knee, mix and ceiling are replaced by fixed values.
void MicCalibrationSuggestion::applyTo(AudioSettings& settings) const
{
    settings.setMicBoostDB(boostDB);
    settings.setMicCompressionEnabled(true);
    settings.setMicCompressionThresholdDB(thresholdDB);
    settings.setMicCompressionRatio(3.2);
    settings.setMicCompressionAttack(0.008);
    settings.setMicCompressionRelease(0.16);
    settings.setMicCompressionKneeDB(8);
    settings.setMicCompressionMakeupDB(makeupDB);
    settings.setMicCompressionMix(92);
    settings.setMicOutputBoostDB(outputBoostDB);
    settings.setMicLimiterEnabled(true);
    settings.setMicLimiterCeilingDB(-1.5);
    settings.setMicLimiterRelease(0.12);
}

} // namespace kestovane
