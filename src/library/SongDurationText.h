#pragma once

#include <QString>

namespace kestovane {

// A song's length as the library shows it: whole minutes (not limited to 59, no hours), a colon
// and two-digit seconds, the seconds truncated: 125.7 s is "2:05", 3600.4 s is "60:00".
QString songDurationText(double seconds);

} // namespace kestovane
