#pragma once

#include "analysis/AudioTransitionProfile.h"

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// Where the audible part of an audio file begins and ends, its length, how sure the scan is, where
// its closing fade-out starts, and its transition profile. Seconds from the start of the file.
struct SilenceScanResult {
    double audioStartSeconds = 0;
    double audioEndSeconds = 0;
    double duration = 0;
    double confidence = 1.0; // 0 to 1
    std::optional<double> fadeOutStartSeconds;
    std::optional<AudioTransitionProfile> transitionProfile;

    friend bool operator==(const SilenceScanResult&, const SilenceScanResult&) = default;

    // A scan known for certain (confidence 1) rather than measured: a stored trim window, a
    // voice track's edited window.
    static SilenceScanResult certain(double start, double end, double length);
    // The scan a stored trim window stands for: present when all three numbers are there, the
    // start lies before the end and the length is above 0.
    static std::optional<SilenceScanResult> fromTrimWindow(std::optional<double> start, std::optional<double> end,
        std::optional<double> length, double confidence);

    // False when one of its numbers (the profile's included) is NaN or infinite; such a scan
    // could not be stored.
    bool hasFiniteValues() const;

    // Absent optional fields are left out.
    static void encode(JsonWriter& writer, const SilenceScanResult& scan);
    // Start, end and duration are required. A missing confidence reads as 1, and it is clamped to
    // 0...1; a fade-out start is kept only strictly between the audible start and end.
    static SilenceScanResult decode(JsonReader& reader);
};

} // namespace kestovane
