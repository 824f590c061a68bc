#pragma once

#include <QString>

#include <optional>

// The length texts of clock automation, both ways. Pure; any thread.
namespace kestovane {

// Reads "M:SS" or "H:MM:SS" into seconds: split at every colon, empty pieces dropped, each piece a
// plain decimal number as the log's length texts hold (no blanks, "inf", "nan" or hexadecimal) or
// dropped. Two numbers give m * 60 + s, three give h * 3600 + m * 60 + s; any other count, no
// text or a sum that is not finite gives none. "3:25" is 205, "1:02:03" is 3723, "205" is none.
std::optional<double> parseTimecodeSeconds(const std::optional<QString>& text);

// A length as the automation shows it: rounded to whole seconds (halves away from zero), negative
// as zero; whole minutes and "m" under an hour ("59" s is "0m"), else whole hours, "h " and the
// minutes left over ("5400" s is "1h 30m"). A length that is not finite gives "0m".
QString formatHoursMinutes(double seconds);

} // namespace kestovane
