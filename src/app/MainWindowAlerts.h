#pragma once

#include <QString>

namespace kestovane {

// The main window's two informational alerts.

// "Track Missing": the item's title in quotes, and its path after a blank line when there is one.
QString missingMediaMessage(const QString& title, const QString& path);
// "Library Updated" after a scan: the new songs and imaging files, or that none were found.
QString libraryImportMessage(qint64 songsAdded, qint64 imagingAdded);

} // namespace kestovane
