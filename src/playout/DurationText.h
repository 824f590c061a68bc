#pragma once

#include <QString>

#include <optional>

// The short minutes-and-seconds texts of the playout log ("3:45"), both ways. Pure; any thread.
namespace kestovane {

// Seconds as "M:SS": rounded to whole seconds (halves away from zero), negative spans written as
// zero, minutes without an upper limit (3600 seconds is "60:00"). A value that is not finite or
// does not fit a 64-bit count of seconds gives "0:00".
QString formatMinutesSeconds(double seconds);

// Seconds as "M:SS" with the fraction dropped (75.9 seconds is "1:15"), as voice-track rows show
// their audible length; negative or non-finite values give "0:00".
QString formatPlaybackTime(double seconds);

// Reads "minutes:seconds" back into seconds, as parseDurationText reads a cart's length.
std::optional<double> durationSeconds(const QString& text);

} // namespace kestovane
