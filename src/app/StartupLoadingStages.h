#pragma once

#include <QString>

#include <optional>

namespace kestovane {

class ImagingManager;
class MusicLibraryManager;

// What the loading view says while the start-up runs. Each only reads the managers.

// The stage line: the music import's current title (or "Indexing your music library..."), else
// the imaging import's (or "Scanning imaging..."), else "Cleaning duplicate songs..." while
// duplicates were removed, else "Warming up the studio...".
QString startupStageText(const MusicLibraryManager& music, const ImagingManager& imaging, int duplicateCount);
// The mean progress of the imports that run; nothing while none runs. Not clamped.
std::optional<double> startupProgressFraction(const MusicLibraryManager& music, const ImagingManager& imaging);
// "Ready", "Scanning" while the total is unknown, else "current/total".
QString libraryImportStatusText(bool isImporting, int importCurrent, int importTotal);

} // namespace kestovane
