#pragma once

#include <QString>

// The one way the playout log compares and measures artist names and titles: letter case and
// diacritics are ignored, under the rules of the current locale (QLocale()), and length is counted
// in what a reader sees as characters. Pure; any thread.
namespace kestovane {

// Lower case (locale-aware, then case-folded) with combining diacritical marks removed:
// "Beyoncé" and "BEYONCE" both give "beyonce". Width is not folded and white space is kept.
QString foldedText(const QString& text);

// foldedText, trimmed of white space and line breaks at both ends.
QString foldedTrimmedText(const QString& text);

// The number of user-perceived characters (grapheme clusters): "é" written as e plus a combining
// accent counts once, as does an emoji made of several code points.
int graphemeCount(const QString& text);

} // namespace kestovane
