#include "analysis/WaveformData.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void WaveformData::encode(JsonWriter& writer, const WaveformData& waveform)
{
    writer.set("samples", waveform.samples)
        .set("duration", waveform.duration)
        .set("audioStartSeconds", waveform.audioStartSeconds)
        .set("audioEndSeconds", waveform.audioEndSeconds);
}

WaveformData WaveformData::decode(JsonReader& reader)
{
    WaveformData waveform;
    waveform.samples = reader.required<std::vector<float>>("samples");
    waveform.duration = reader.required<double>("duration");
    waveform.audioStartSeconds = reader.required<double>("audioStartSeconds");
    waveform.audioEndSeconds = reader.required<double>("audioEndSeconds");
    return waveform;
}

} // namespace kestovane
