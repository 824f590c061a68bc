#include "analysis/SegueSettings.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// NaN counts as negative here.
double notNegative(double value)
{
    return value >= 0.0 ? value : 0.0;
}

double clampedGain(double gain)
{
    if (!std::isfinite(gain)) {
        return 1.0;
    }
    return std::clamp(gain, 0.0, 10.0);
}

} // namespace

SegueSettings SegueSettings::withFiniteValues() const
{
    const SegueSettings defaults;
    SegueSettings copy = *this;
    for (auto field : {&SegueSettings::overlapSeconds, &SegueSettings::trackAVolumeStart,
             &SegueSettings::trackAVolumeEnd, &SegueSettings::trackBVolumeStart,
             &SegueSettings::trackBVolumeEnd, &SegueSettings::trackAGain, &SegueSettings::trackBGain,
             &SegueSettings::overlayStartSeconds, &SegueSettings::overlayDuckingReduction,
             &SegueSettings::overlayDuckingFadeSeconds, &SegueSettings::trimTrackAEndSeconds,
             &SegueSettings::trimTrackBStartSeconds, &SegueSettings::trackAFadeOutSeconds,
             &SegueSettings::trackBFadeInSeconds}) {
        copy.*field = finiteOr(copy.*field, defaults.*field);
    }
    return copy;
}

SegueSettings SegueSettings::sanitized() const
{
    SegueSettings copy = *this;
    copy.trackAGain = clampedGain(copy.trackAGain);
    copy.trackBGain = clampedGain(copy.trackBGain);
    copy.overlayStartSeconds = notNegative(copy.overlayStartSeconds);
    copy.overlayDuckingReduction = std::min(notNegative(copy.overlayDuckingReduction), 0.9);
    copy.overlayDuckingFadeSeconds = copy.overlayDuckingFadeSeconds >= 0.01 ? copy.overlayDuckingFadeSeconds : 0.01;
    copy.trimTrackAEndSeconds = notNegative(copy.trimTrackAEndSeconds);
    copy.trimTrackBStartSeconds = notNegative(copy.trimTrackBStartSeconds);
    copy.trackAFadeOutSeconds = notNegative(copy.trackAFadeOutSeconds);
    copy.trackBFadeInSeconds = notNegative(copy.trackBFadeInSeconds);
    return copy.withFiniteValues();
}

void SegueSettings::encode(JsonWriter& writer, const SegueSettings& segue)
{
    writer.setEnum("mode", segue.mode, kSegueModeNames)
        .set("overlapSeconds", segue.overlapSeconds)
        .set("trackAVolumeStart", segue.trackAVolumeStart)
        .set("trackAVolumeEnd", segue.trackAVolumeEnd)
        .set("trackBVolumeStart", segue.trackBVolumeStart)
        .set("trackBVolumeEnd", segue.trackBVolumeEnd)
        .set("trackAGain", segue.trackAGain)
        .set("trackBGain", segue.trackBGain)
        .set("overlayStartSeconds", segue.overlayStartSeconds)
        .set("overlayDuckingEnabled", segue.overlayDuckingEnabled)
        .set("overlayDuckingReduction", segue.overlayDuckingReduction)
        .set("overlayDuckingFadeSeconds", segue.overlayDuckingFadeSeconds)
        .set("trimTrackAEndSeconds", segue.trimTrackAEndSeconds)
        .set("trimTrackBStartSeconds", segue.trimTrackBStartSeconds)
        .set("trackAFadeOutSeconds", segue.trackAFadeOutSeconds)
        .set("trackBFadeInSeconds", segue.trackBFadeInSeconds);
}

SegueSettings SegueSettings::decode(JsonReader& reader)
{
    const SegueSettings defaults;
    SegueSettings segue;
    // Every key is read before anything is normalised; the reader remembers a failure.
    segue.mode = reader.optionalEnum("mode", kSegueModeNames).value_or(defaults.mode);
    segue.overlapSeconds = reader.optional<double>("overlapSeconds", defaults.overlapSeconds);
    segue.trackAVolumeStart = reader.optional<double>("trackAVolumeStart", defaults.trackAVolumeStart);
    segue.trackAVolumeEnd = reader.optional<double>("trackAVolumeEnd", defaults.trackAVolumeEnd);
    segue.trackBVolumeStart = reader.optional<double>("trackBVolumeStart", defaults.trackBVolumeStart);
    segue.trackBVolumeEnd = reader.optional<double>("trackBVolumeEnd", defaults.trackBVolumeEnd);
    segue.trackAGain = reader.optional<double>("trackAGain", defaults.trackAGain);
    segue.trackBGain = reader.optional<double>("trackBGain", defaults.trackBGain);
    segue.overlayStartSeconds = reader.optional<double>("overlayStartSeconds", defaults.overlayStartSeconds);
    segue.overlayDuckingEnabled = reader.optional<bool>("overlayDuckingEnabled", defaults.overlayDuckingEnabled);
    segue.overlayDuckingReduction = reader.optional<double>("overlayDuckingReduction", defaults.overlayDuckingReduction);
    segue.overlayDuckingFadeSeconds =
        reader.optional<double>("overlayDuckingFadeSeconds", defaults.overlayDuckingFadeSeconds);
    segue.trimTrackAEndSeconds = reader.optional<double>("trimTrackAEndSeconds", defaults.trimTrackAEndSeconds);
    segue.trimTrackBStartSeconds = reader.optional<double>("trimTrackBStartSeconds", defaults.trimTrackBStartSeconds);
    segue.trackAFadeOutSeconds = reader.optional<double>("trackAFadeOutSeconds", defaults.trackAFadeOutSeconds);
    segue.trackBFadeInSeconds = reader.optional<double>("trackBFadeInSeconds", defaults.trackBFadeInSeconds);

    return segue.sanitized();
}

QString segueModeText(SegueSettings::Mode mode)
{
    return QString::fromLatin1(enumName(kSegueModeNames, mode));
}

std::optional<SegueSettings::Mode> segueModeFromText(QStringView text)
{
    return enumFromName(kSegueModeNames, text);
}

} // namespace kestovane
