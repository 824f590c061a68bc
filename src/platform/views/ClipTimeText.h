#pragma once

#include <QString>

namespace kestovane {

// Seconds as "M:SS.T" (whole minutes without an hour part, two-digit seconds, tenths), the text of
// time readouts of the track, voice-track and clip editors. Nothing is rounded up: 59.99 s reads 0:59.9. Values that
// arithmetic leaves a hair below a tenth (1.2 − 1.1) still count that tenth. Negative or non-finite
// input reads 0:00.0.
QString formatClipTime(double seconds);

} // namespace kestovane
