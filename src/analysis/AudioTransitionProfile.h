#pragma once

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// Energies, cue points, intro and outro and beat estimates of one audio file. Levels are
// normalised envelope levels from 0 to 1; times are seconds from the start of the file.
struct AudioTransitionProfile {
    double averageEnergy = 0;
    double headEnergy = 0;
    double tailEnergy = 0;
    double dynamicRange = 0;
    double transientDensity = 0;
    double cueInSeconds = 0;
    double cueOutSeconds = 0;
    std::optional<double> fadeInEndSeconds;
    std::optional<double> fadeOutStartSeconds;
    std::optional<double> introEndSeconds;
    std::optional<double> outroStartSeconds;
    std::optional<double> beatIntervalSeconds;
    std::optional<double> firstBeatSeconds;
    std::optional<double> lastBeatSeconds;
    double confidence = 0;

    friend bool operator==(const AudioTransitionProfile&, const AudioTransitionProfile&) = default;

    // Absent optional fields are left out.
    static void encode(JsonWriter& writer, const AudioTransitionProfile& profile);
    // The seven numbers up to cueOutSeconds and confidence are required; no value is changed.
    static AudioTransitionProfile decode(JsonReader& reader);
};

} // namespace kestovane
