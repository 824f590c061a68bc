/*
 * Normalises segue settings and moves them to and from JSON and mode text. Decoding reads the keys
 * through one field table, then sanitized() clamps the ranged fields and ends in
 * withFiniteValues(), which catches what the clamps let through. Encoding goes through the same
 * table but normalises nothing, so a value built in code has to be made finite before it gets
 * there.
 */
#include "analysis/SegueSettings.h"

#include "platform/foundation/RecordFields.h"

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

// The finite test comes first because std::clamp would turn an infinity into 10 or 0 and let NaN
// through. So 12 gives 10, -1 gives 0, and an infinite gain gives 1.
double clampedGain(double gain)
{
    if (!std::isfinite(gain)) {
        return 1.0;
    }
    return std::clamp(gain, 0.0, 10.0);
}

} // namespace

// Walks the number fields through member pointers, so each falls back to its own default: a NaN
// volume becomes 1.0, a NaN ducking reduction 0.45. A number field added to the struct must join
// this list, or its NaN survives.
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
    // NaN is already 0 when the upper limit applies, and infinity becomes 0.9, so the default of
    // 0.45 is not used here.
    copy.overlayDuckingReduction = std::min(notNegative(copy.overlayDuckingReduction), 0.9);
    // NaN fails the comparison and gives 0.01, while positive infinity passes it and becomes the
    // default 0.25 in the last step.
    copy.overlayDuckingFadeSeconds = copy.overlayDuckingFadeSeconds >= 0.01 ? copy.overlayDuckingFadeSeconds : 0.01;
    copy.trimTrackAEndSeconds = notNegative(copy.trimTrackAEndSeconds);
    copy.trimTrackBStartSeconds = notNegative(copy.trimTrackBStartSeconds);
    copy.trackAFadeOutSeconds = notNegative(copy.trackAFadeOutSeconds);
    copy.trackBFadeInSeconds = notNegative(copy.trackBFadeInSeconds);
    // Runs last to catch the positive infinities that notNegative passes on, and the overlap and
    // volumes, which no clamp above touches.
    return copy.withFiniteValues();
}

namespace {

// Built on the first call and shared by encode and decode, so both use the same keys. Renaming a
// key makes records already stored under the old one read as if the value were missing.
const RecordFields<SegueSettings>& segueSettingsFields()
{
    static const RecordFields<SegueSettings> fields = RecordFields<SegueSettings>()
        .defaultedEnum("mode", &SegueSettings::mode, kSegueModeNames)
        .defaulted("overlapSeconds", &SegueSettings::overlapSeconds)
        .defaulted("trackAVolumeStart", &SegueSettings::trackAVolumeStart)
        .defaulted("trackAVolumeEnd", &SegueSettings::trackAVolumeEnd)
        .defaulted("trackBVolumeStart", &SegueSettings::trackBVolumeStart)
        .defaulted("trackBVolumeEnd", &SegueSettings::trackBVolumeEnd)
        .defaulted("trackAGain", &SegueSettings::trackAGain)
        .defaulted("trackBGain", &SegueSettings::trackBGain)
        .defaulted("overlayStartSeconds", &SegueSettings::overlayStartSeconds)
        .defaulted("overlayDuckingEnabled", &SegueSettings::overlayDuckingEnabled)
        .defaulted("overlayDuckingReduction", &SegueSettings::overlayDuckingReduction)
        .defaulted("overlayDuckingFadeSeconds", &SegueSettings::overlayDuckingFadeSeconds)
        .defaulted("trimTrackAEndSeconds", &SegueSettings::trimTrackAEndSeconds)
        .defaulted("trimTrackBStartSeconds", &SegueSettings::trimTrackBStartSeconds)
        .defaulted("trackAFadeOutSeconds", &SegueSettings::trackAFadeOutSeconds)
        .defaulted("trackBFadeInSeconds", &SegueSettings::trackBFadeInSeconds);
    return fields;
}

} // namespace

void SegueSettings::encode(JsonWriter& writer, const SegueSettings& segue)
{
    segueSettingsFields().encode(writer, segue);
}

SegueSettings SegueSettings::decode(JsonReader& reader)
{
    // Every key is read before anything is normalised; the reader remembers a failure.
    return segueSettingsFields().decode(reader).sanitized();
}

// Uses the same name table as the stored "mode" key, so the text given here is also what
// segueModeFromText accepts.
QString segueModeText(SegueSettings::Mode mode)
{
    return QString::fromLatin1(enumName(kSegueModeNames, mode));
}

std::optional<SegueSettings::Mode> segueModeFromText(QStringView text)
{
    return enumFromName(kSegueModeNames, text);
}

} // namespace kestovane
