#include "analysis/AudioTransitionProfile.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void AudioTransitionProfile::encode(JsonWriter& writer, const AudioTransitionProfile& profile)
{
    writer.set("averageEnergy", profile.averageEnergy)
        .set("headEnergy", profile.headEnergy)
        .set("tailEnergy", profile.tailEnergy)
        .set("dynamicRange", profile.dynamicRange)
        .set("transientDensity", profile.transientDensity)
        .set("cueInSeconds", profile.cueInSeconds)
        .set("cueOutSeconds", profile.cueOutSeconds)
        .setOptional("fadeInEndSeconds", profile.fadeInEndSeconds)
        .setOptional("fadeOutStartSeconds", profile.fadeOutStartSeconds)
        .setOptional("introEndSeconds", profile.introEndSeconds)
        .setOptional("outroStartSeconds", profile.outroStartSeconds)
        .setOptional("beatIntervalSeconds", profile.beatIntervalSeconds)
        .setOptional("firstBeatSeconds", profile.firstBeatSeconds)
        .setOptional("lastBeatSeconds", profile.lastBeatSeconds)
        .set("confidence", profile.confidence);
}

AudioTransitionProfile AudioTransitionProfile::decode(JsonReader& reader)
{
    AudioTransitionProfile profile;
    profile.averageEnergy = reader.required<double>("averageEnergy");
    profile.headEnergy = reader.required<double>("headEnergy");
    profile.tailEnergy = reader.required<double>("tailEnergy");
    profile.dynamicRange = reader.required<double>("dynamicRange");
    profile.transientDensity = reader.required<double>("transientDensity");
    profile.cueInSeconds = reader.required<double>("cueInSeconds");
    profile.cueOutSeconds = reader.required<double>("cueOutSeconds");
    profile.fadeInEndSeconds = reader.optional<double>("fadeInEndSeconds");
    profile.fadeOutStartSeconds = reader.optional<double>("fadeOutStartSeconds");
    profile.introEndSeconds = reader.optional<double>("introEndSeconds");
    profile.outroStartSeconds = reader.optional<double>("outroStartSeconds");
    profile.beatIntervalSeconds = reader.optional<double>("beatIntervalSeconds");
    profile.firstBeatSeconds = reader.optional<double>("firstBeatSeconds");
    profile.lastBeatSeconds = reader.optional<double>("lastBeatSeconds");
    profile.confidence = reader.required<double>("confidence");
    return profile;
}

} // namespace kestovane
