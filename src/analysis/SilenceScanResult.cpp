#include "analysis/SilenceScanResult.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <cmath>
#include <initializer_list>

namespace kestovane {

namespace {

bool allFinite(std::initializer_list<double> values)
{
    for (double value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

bool finiteOrAbsent(const std::optional<double>& value)
{
    return !value || std::isfinite(*value);
}

bool profileIsFinite(const AudioTransitionProfile& p)
{
    return allFinite({p.averageEnergy, p.headEnergy, p.tailEnergy, p.dynamicRange, p.transientDensity,
               p.cueInSeconds, p.cueOutSeconds, p.confidence})
        && finiteOrAbsent(p.fadeInEndSeconds) && finiteOrAbsent(p.fadeOutStartSeconds)
        && finiteOrAbsent(p.introEndSeconds) && finiteOrAbsent(p.outroStartSeconds)
        && finiteOrAbsent(p.beatIntervalSeconds) && finiteOrAbsent(p.firstBeatSeconds)
        && finiteOrAbsent(p.lastBeatSeconds);
}

} // namespace

std::optional<SilenceScanResult> SilenceScanResult::fromTrimWindow(std::optional<double> start,
    std::optional<double> end, std::optional<double> length, double confidence)
{
    if (!start || !end || !length || !(*start < *end) || !(*length > 0.0)) {
        return std::nullopt;
    }
    SilenceScanResult scan = certain(*start, *end, *length);
    scan.confidence = confidence;
    return scan;
}

SilenceScanResult SilenceScanResult::certain(double start, double end, double length)
{
    SilenceScanResult scan;
    scan.audioStartSeconds = start;
    scan.audioEndSeconds = end;
    scan.duration = length;
    scan.confidence = 1.0;
    return scan;
}

bool SilenceScanResult::hasFiniteValues() const
{
    return allFinite({audioStartSeconds, audioEndSeconds, duration, confidence})
        && finiteOrAbsent(fadeOutStartSeconds) && (!transitionProfile || profileIsFinite(*transitionProfile));
}

void SilenceScanResult::encode(JsonWriter& writer, const SilenceScanResult& scan)
{
    writer.set("audioStartSeconds", scan.audioStartSeconds)
        .set("audioEndSeconds", scan.audioEndSeconds)
        .set("duration", scan.duration)
        .set("confidence", scan.confidence)
        .setOptional("fadeOutStartSeconds", scan.fadeOutStartSeconds)
        .setOptionalRecord("transitionProfile", scan.transitionProfile, &AudioTransitionProfile::encode);
}

SilenceScanResult SilenceScanResult::decode(JsonReader& reader)
{
    SilenceScanResult scan;
    scan.audioStartSeconds = reader.required<double>("audioStartSeconds");
    scan.audioEndSeconds = reader.required<double>("audioEndSeconds");
    scan.duration = reader.required<double>("duration");
    const double confidence = reader.optional<double>("confidence", 1.0);
    scan.confidence = confidence >= 0.0 ? (confidence > 1.0 ? 1.0 : confidence) : 0.0;
    const std::optional<double> fadeOutStart = reader.optional<double>("fadeOutStartSeconds");
    if (fadeOutStart && *fadeOutStart > scan.audioStartSeconds && *fadeOutStart < scan.audioEndSeconds) {
        scan.fadeOutStartSeconds = fadeOutStart;
    }
    scan.transitionProfile = reader.optionalRecord("transitionProfile", &AudioTransitionProfile::decode);
    return scan;
}

} // namespace kestovane
