/*
 * Builds silence scans, checks them for finite numbers and maps them to and from JSON.
 * fromTrimWindow validates a stored window and then builds on certain(), while decoding applies
 * its own rules for confidence and fade-out through the field table. Encoding does not call
 * hasFiniteValues(), so that check belongs before it.
 */
#include "analysis/SilenceScanResult.h"

#include "platform/foundation/RecordFields.h"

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

// An absent value passes, because it is left out of the record and needs no number.
bool finiteOrAbsent(const std::optional<double>& value)
{
    return !value || std::isfinite(*value);
}

// Names each number of the profile by hand; one added to the profile must be added here too, or
// hasFiniteValues() will overlook it.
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
    // The comparisons are negated rather than reversed so that NaN is refused as well. A window
    // from 2 to 2 is refused too, since the start must lie strictly before the end.
    if (!start || !end || !length || !(*start < *end) || !(*length > 0.0)) {
        return std::nullopt;
    }
    SilenceScanResult scan = certain(*start, *end, *length);
    // Replaces the 1.0 that certain() has just set; the caller's confidence is taken as it is,
    // without clamping.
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

namespace {

const RecordFields<SilenceScanResult>& silenceScanResultFields()
{
    using Scan = SilenceScanResult;
    // The fade-out rule compares against the scan's start and end, so it relies on those two being
    // filled in before it runs.
    static const RecordFields<Scan> fields = RecordFields<Scan>()
        .required("audioStartSeconds", &Scan::audioStartSeconds)
        .required("audioEndSeconds", &Scan::audioEndSeconds)
        .required("duration", &Scan::duration)
        // Confidence is clamped into 0...1; files without it were written when every scan was sure.
        .rule([](JsonWriter& writer, const Scan& scan) { writer.set("confidence", scan.confidence); },
            [](JsonReader& reader, Scan& scan) {
                const double confidence = reader.optional<double>("confidence", 1.0);
                // NaN fails the first comparison and ends as 0, as -0.2 does; 1.4 becomes 1.
                scan.confidence = confidence >= 0.0 ? (confidence > 1.0 ? 1.0 : confidence) : 0.0;
            })
        // A fade that does not start inside the audio is dropped.
        .rule([](JsonWriter& writer, const Scan& scan) { writer.setOptional("fadeOutStartSeconds", scan.fadeOutStartSeconds); },
            [](JsonReader& reader, Scan& scan) {
                const std::optional<double> fadeOutStart = reader.optional<double>("fadeOutStartSeconds");
                // With audio from 2 to 180, a fade at 170 is kept, while one at exactly 2 or 180
                // leaves the field absent.
                if (fadeOutStart && *fadeOutStart > scan.audioStartSeconds && *fadeOutStart < scan.audioEndSeconds) {
                    scan.fadeOutStartSeconds = fadeOutStart;
                }
            })
        .optionalRecord("transitionProfile", &Scan::transitionProfile, &AudioTransitionProfile::encode,
            &AudioTransitionProfile::decode);
    return fields;
}

} // namespace

void SilenceScanResult::encode(JsonWriter& writer, const SilenceScanResult& scan)
{
    silenceScanResultFields().encode(writer, scan);
}

SilenceScanResult SilenceScanResult::decode(JsonReader& reader)
{
    return silenceScanResultFields().decode(reader);
}

} // namespace kestovane
