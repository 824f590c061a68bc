#pragma once

#include <vector>

namespace kestovane {

class JsonReader;
class JsonWriter;

// A reduced waveform for drawing: one level per column, each covering an equal share of the file,
// with copies of the scan's audible start and end (the default trims of the waveform view).
struct WaveformData {
    std::vector<float> samples;
    double duration = 0;
    double audioStartSeconds = 0;
    double audioEndSeconds = 0;

    friend bool operator==(const WaveformData&, const WaveformData&) = default;

    static void encode(JsonWriter& writer, const WaveformData& waveform);
    // All four keys are required; no value is changed.
    static WaveformData decode(JsonReader& reader);
};

} // namespace kestovane
