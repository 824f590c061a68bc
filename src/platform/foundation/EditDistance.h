#pragma once

#include <QStringView>

namespace kestovane {

// The number of single characters to insert, delete or replace to turn `a` into `b` (Levenshtein
// distance). Its cost is the product of the two lengths: callers give short texts (keys, names).
// Pure; any thread.
int editDistance(QStringView a, QStringView b);

} // namespace kestovane
