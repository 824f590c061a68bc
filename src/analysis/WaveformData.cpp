/*
 * Maps the waveform record to and from JSON through one shared table of fields, so writing and
 * reading cannot disagree about the keys.
 */
#include "analysis/WaveformData.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

const RecordFields<WaveformData>& waveformDataFields()
{
    // Built on the first call and reused afterwards; C++ runs this initialisation once even when
    // threads arrive together.
    static const RecordFields<WaveformData> fields = RecordFields<WaveformData>()
        .required("samples", &WaveformData::samples)
        .required("duration", &WaveformData::duration)
        .required("audioStartSeconds", &WaveformData::audioStartSeconds)
        .required("audioEndSeconds", &WaveformData::audioEndSeconds);
    return fields;
}

} // namespace

void WaveformData::encode(JsonWriter& writer, const WaveformData& waveform)
{
    waveformDataFields().encode(writer, waveform);
}

WaveformData WaveformData::decode(JsonReader& reader)
{
    return waveformDataFields().decode(reader);
}

} // namespace kestovane
