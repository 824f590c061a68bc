#pragma once

#include <QString>

namespace kestovane {

// A short time text for progress views: "45s" under a minute, "3m 0s" under an hour, "1h 2m"
// from an hour on (seconds dropped). Seconds are truncated toward zero; a negative or non-finite
// value reads "0s". Pure; any thread.
QString formatCompactDuration(double seconds);

} // namespace kestovane
