#pragma once

#include <QString>

namespace kestovane {

// Whole seconds as the toolbar shows a running time: "MM:SS" below an hour, "H:MM:SS" from an
// hour on, the hours without a leading zero or an upper limit. A negative count reads "00:00".
QString elapsedTimeText(qint64 seconds);

// A recording's length, rounded down to whole seconds, by the same rule. A value that is not a
// finite number of seconds at or above zero reads "00:00".
QString recordingDurationText(double seconds);

} // namespace kestovane
