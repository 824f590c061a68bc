#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kestovane {

// Reads a cart's "minutes:seconds" text back into seconds. The text is split at every colon,
// empty pieces are dropped, and each piece must be a plain decimal number as a whole (optional
// sign, digits, optional fraction and exponent; no spaces, no "inf", "nan" or hexadecimal);
// pieces that are not are dropped too. Exactly two numbers must remain: the result is
// first * 60 + second, neither limited to a range ("-1:30" is -30). Anything else, and an absent
// text, gives none. Pure; any thread.
std::optional<double> parseDurationText(const std::optional<QString>& text);

// One piece of a length text, read by the rule above: a plain decimal number as a whole, finite,
// or none. Every reader of colon-separated lengths reads its pieces with this one.
std::optional<double> parseDurationPiece(QStringView piece);

} // namespace kestovane
