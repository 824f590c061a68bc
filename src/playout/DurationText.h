#pragma once

#include <QString>

#include <optional>

// The short minutes-and-seconds texts of the playout log ("3:45"), both ways. Pure; any thread.
namespace kestovane {

// Seconds as "M:SS": rounded to whole seconds (halves away from zero), negative spans written as
// zero, minutes without an upper limit (3600 seconds is "60:00"). A value that is not finite or
// does not fit a 64-bit count of seconds gives "0:00".
QString formatMinutesSeconds(double seconds);

// Reads "minutes:seconds" back into seconds. The text is split at every colon, empty pieces are
// dropped, and each piece must be a plain decimal number as a whole (optional sign, digits,
// optional fraction and exponent; no spaces, no "inf", "nan" or hexadecimal); pieces that are not
// are dropped too. Exactly two numbers must remain: the result is first * 60 + second, neither
// limited to a range ("0:75" is 75, "-1:30" is -30). Anything else gives none.
std::optional<double> durationSeconds(const QString& text);

} // namespace kestovane
