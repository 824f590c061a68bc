/*
 * Converts an analysis to and from JSON through one field table shared by both directions.
 */
#include "analysis/AudioAnalysis.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

const RecordFields<AudioAnalysis>& audioAnalysisFields()
{
    // AnalysisDiskStore writes this same form by hand in appendAnalysis but reads it through this
    // table, so a key changed here must change there too.
    static const RecordFields<AudioAnalysis> fields = RecordFields<AudioAnalysis>()
        .record("waveform", &AudioAnalysis::waveform, &WaveformData::encode, &WaveformData::decode)
        .record("scan", &AudioAnalysis::scan, &SilenceScanResult::encode, &SilenceScanResult::decode);
    return fields;
}

} // namespace

void AudioAnalysis::encode(JsonWriter& writer, const AudioAnalysis& analysis)
{
    audioAnalysisFields().encode(writer, analysis);
}

AudioAnalysis AudioAnalysis::decode(JsonReader& reader)
{
    return audioAnalysisFields().decode(reader);
}

} // namespace kestovane
