#pragma once

#include <QString>

namespace kestovane {

// A lower-case, dash-separated name made of a text: tags removed, entities decoded, case and
// accents folded, every run of other characters one "-", no "-" at either end.
// "Café Sol-Río (Live)" gives "cafe-sol-rio-live". Any thread.
QString chartSlug(const QString& text);

} // namespace kestovane
