#pragma once

#include <QString>

namespace kestovane {

// Text rules the music library shares. Any thread.

// White space and line breaks removed from both ends.
QString trimmedText(const QString& text);

// Equal as Unicode text: canonically equivalent texts ("é" as one code point or as e plus a
// combining accent) are equal.
bool sameText(const QString& a, const QString& b);

// The library's order of names and paths: the current locale's collation, case-insensitive,
// numbers compared digit by digit. Negative, zero or positive as a is before, equal to or after b.
int localizedCaseInsensitiveCompare(const QString& a, const QString& b);

} // namespace kestovane
