#include "analysis/AudioAnalysis.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void AudioAnalysis::encode(JsonWriter& writer, const AudioAnalysis& analysis)
{
    writer.setRecord("waveform", analysis.waveform, &WaveformData::encode)
        .setRecord("scan", analysis.scan, &SilenceScanResult::encode);
}

AudioAnalysis AudioAnalysis::decode(JsonReader& reader)
{
    AudioAnalysis analysis;
    analysis.waveform = reader.requiredRecord("waveform", &WaveformData::decode);
    analysis.scan = reader.requiredRecord("scan", &SilenceScanResult::decode);
    return analysis;
}

} // namespace kestovane
