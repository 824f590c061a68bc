#pragma once

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace kestovane {

class JsonReader;
class JsonWriter;

// How one log item hands over to the item after it. "Track A" is the item that owns the settings
// (the outgoing item), "track B" the item after it (the incoming item). A plain value, copied into
// every record that keeps or exchanges a log row.
//
// A default-made value is the default segue; the engine compares against it to tell an untouched
// segue from an edited one, so its values must stay exactly these. The fields are not range-checked
// on assignment: decoding clamps, and the editing operations of the engine apply their own clamps.
struct SegueSettings {
    enum class Mode { transition, overlay };

    Mode mode = Mode::transition;
    double overlapSeconds = 0.0;
    double trackAVolumeStart = 1.0;
    double trackAVolumeEnd = 1.0;
    double trackBVolumeStart = 1.0;
    double trackBVolumeEnd = 1.0;
    double trackAGain = 1.0;  // 0 to 10
    double trackBGain = 1.0;  // 0 to 10
    double overlayStartSeconds = 0.0;
    bool overlayDuckingEnabled = false;
    double overlayDuckingReduction = 0.45; // 0 to 0.9
    double overlayDuckingFadeSeconds = 0.25; // at least 0.01
    double trimTrackAEndSeconds = 0.0;
    double trimTrackBStartSeconds = 0.0;
    double trackAFadeOutSeconds = 0.0;
    double trackBFadeInSeconds = 0.0;

    // Numbers compare as floating-point values: 0.0 equals -0.0 and a NaN equals nothing.
    friend bool operator==(const SegueSettings&, const SegueSettings&) = default;

    static SegueSettings defaultSegue() { return {}; }

    // A copy in which every number that is not finite holds its default value instead. Values
    // from outside (constructors of log items, payloads built in code) pass through this, so a
    // NaN or an infinity never reaches a stored log, which could not be written.
    SegueSettings withFiniteValues() const;

    // A copy that a stored log can keep: gains limited to 0...10 (not finite: 1), the overlay
    // start, trims and fades raised to 0, the ducking reduction limited to 0...0.9 and its fade
    // raised to 0.01, and every other number that is not finite at its default. The overlap and
    // the volumes are otherwise kept as they are (a negative overlap stays negative). Decoding and
    // the operator's segue edits both pass through it.
    SegueSettings sanitized() const;

    // All sixteen keys, always written, numbers unchanged; fails the writer on a non-finite
    // number.
    static void encode(JsonWriter& writer, const SegueSettings& segue);
    // Missing keys (or null) take their defaults, then the whole value is sanitized(). A value of
    // the wrong JSON kind, or a mode text other than "transition" or "overlay", fails the reader.
    static SegueSettings decode(JsonReader& reader);
};

inline constexpr std::array<std::pair<SegueSettings::Mode, const char*>, 2> kSegueModeNames{{
    {SegueSettings::Mode::transition, "transition"},
    {SegueSettings::Mode::overlay, "overlay"},
}};

QString segueModeText(SegueSettings::Mode mode);
// Exact, case-sensitive.
std::optional<SegueSettings::Mode> segueModeFromText(QStringView text);

} // namespace kestovane
