#pragma once

#include "analysis/SilenceScanResult.h"
#include "analysis/WaveformData.h"

namespace kestovane {

class JsonReader;
class JsonWriter;

// A waveform together with the scan of the same file.
struct AudioAnalysis {
    WaveformData waveform;
    SilenceScanResult scan;

    friend bool operator==(const AudioAnalysis&, const AudioAnalysis&) = default;

    static void encode(JsonWriter& writer, const AudioAnalysis& analysis);
    // Both keys are required.
    static AudioAnalysis decode(JsonReader& reader);
};

} // namespace kestovane
