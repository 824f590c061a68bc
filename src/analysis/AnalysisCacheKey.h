#pragma once

#include <QString>
#include <QUrl>

namespace kestovane {

// The text under which the analysis caches keep the results of one file in one state:
// "v9|<path>|<size in bytes>|<modification date>", the path with "." and ".." components removed
// (links are not resolved) and the date in seconds since 2001-01-01 00:00:00 UTC as the shortest
// decimal text that reads back to the same number, always with a decimal point. A file whose
// attributes cannot be read gets size 0 and date "0.0", so the key still names the path.
//
// A file that is rewritten or touched gets a new key; old entries simply age out of the caches.
// Reads two file attributes: call it where a short file-system access is acceptable.
QString analysisCacheKey(const QUrl& fileUrl);

// 700000000.5 → "700000000.5", 3.0 → "3.0": shortest round-trip text in positional notation.
QString decimalTextWithPoint(double value);

} // namespace kestovane
