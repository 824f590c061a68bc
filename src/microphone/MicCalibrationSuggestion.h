#pragma once

#include <QString>

#include <vector>

namespace kestovane {

class AudioSettings;

// A gain stage suggested from measured speech ("Set Level" of the microphone editor).
struct MicCalibrationSuggestion {
    double boostDB = 0;
    double thresholdDB = 0;
    double makeupDB = 0;
    double outputBoostDB = 0;
    QString note;

    // From the accepted RMS readings and their peaks (same length), with the boost and output
    // boost in force now. No readings: a conservative dynamic-microphone setup.
    static MicCalibrationSuggestion make(const std::vector<double>& rmsDBFS, const std::vector<double>& peakDBFS,
        double currentBoostDB, double currentOutputDB);

    // "Boost %+.1f dB · threshold %.1f dB · makeup %+.1f dB · output %+.1f dB".
    QString summary() const;

    // Writes the suggestion and the chain it goes with (13 settings, one notification).
    void applyTo(AudioSettings& settings) const;
};

} // namespace kestovane
