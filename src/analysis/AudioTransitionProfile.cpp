/*
 * Writes a transition profile as JSON and reads it back through one table that pairs each key with
 * a member. encode and decode both go through that table, so a changed key or a field moved
 * between required and optional takes effect in both directions at once.
 */
#include "analysis/AudioTransitionProfile.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

// A member added to the struct needs a row here as well. Without one it is neither written nor
// read, while the defaulted operator== still compares it, so a decoded profile could differ from
// the one that was encoded.
const RecordFields<AudioTransitionProfile>& audioTransitionProfileFields()
{
    // Built on the first call and shared by later ones; the language makes that first
    // initialisation safe across threads.
    static const RecordFields<AudioTransitionProfile> fields = RecordFields<AudioTransitionProfile>()
        .required("averageEnergy", &AudioTransitionProfile::averageEnergy)
        .required("headEnergy", &AudioTransitionProfile::headEnergy)
        .required("tailEnergy", &AudioTransitionProfile::tailEnergy)
        .required("dynamicRange", &AudioTransitionProfile::dynamicRange)
        .required("transientDensity", &AudioTransitionProfile::transientDensity)
        .required("cueInSeconds", &AudioTransitionProfile::cueInSeconds)
        .required("cueOutSeconds", &AudioTransitionProfile::cueOutSeconds)
        .optional("fadeInEndSeconds", &AudioTransitionProfile::fadeInEndSeconds)
        .optional("fadeOutStartSeconds", &AudioTransitionProfile::fadeOutStartSeconds)
        .optional("introEndSeconds", &AudioTransitionProfile::introEndSeconds)
        .optional("outroStartSeconds", &AudioTransitionProfile::outroStartSeconds)
        .optional("beatIntervalSeconds", &AudioTransitionProfile::beatIntervalSeconds)
        .optional("firstBeatSeconds", &AudioTransitionProfile::firstBeatSeconds)
        .optional("lastBeatSeconds", &AudioTransitionProfile::lastBeatSeconds)
        .required("confidence", &AudioTransitionProfile::confidence);
    return fields;
}

} // namespace

void AudioTransitionProfile::encode(JsonWriter& writer, const AudioTransitionProfile& profile)
{
    audioTransitionProfileFields().encode(writer, profile);
}

AudioTransitionProfile AudioTransitionProfile::decode(JsonReader& reader)
{
    return audioTransitionProfileFields().decode(reader);
}

} // namespace kestovane
