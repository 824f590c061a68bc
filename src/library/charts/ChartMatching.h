#pragma once

#include <QString>
#include <QStringList>

// Matching chart and playlist rows to the library's songs: a title and an artist text become
// match keys ("normalised title|artist name", one per credited artist), and the library's songs
// are filed under the same keys (ChartMatchIndex). Pure; any thread; patterns compiled once.
namespace kestovane {

// Folded, lower-case a–z, digits, "&", ",", "-", brackets and single spaces; apostrophes vanish.
QString normalizedMatchText(const QString& text);
// normalizedMatchText without bracketed version or featuring notes and version tails.
QString normalizedChartTitle(const QString& title);
// The credited artist names, split at featuring words, " x ", " & " and ",", in ascending order
// without duplicates.
QStringList chartArtistNames(const QString& artist);
// The keys of a title and an artist, in that argument order; no keys when the title normalises
// to nothing; "title|" alone when the artist text names nobody. Keys follow the names' order.
QStringList chartMatchKeys(const QString& title, const QString& artist);

} // namespace kestovane
