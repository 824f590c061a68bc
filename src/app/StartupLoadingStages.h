#pragma once

#include <QString>

#include <optional>

namespace kestovane {

class ImagingManager;
class MusicLibraryManager;

// The import state of one library as the loading view reads it.
struct LibraryImportState {
    bool isImporting = false;
    double importProgress = 0;
    qint64 importCurrent = 0;
    qint64 importTotal = 0;
    QString importCurrentTitle;

    bool operator==(const LibraryImportState&) const = default;
};

LibraryImportState importStateOf(const MusicLibraryManager& music);
LibraryImportState importStateOf(const ImagingManager& imaging);

// What the loading view says while the start-up runs.

// The stage line: the music import's current title (or "Indexing your music library..."), else
// the imaging import's (or "Scanning imaging..."), else "Cleaning duplicate songs..." while
// duplicates were removed, else "Warming up the studio...".
QString startupStageText(const LibraryImportState& music, const LibraryImportState& imaging, qint64 duplicateCount);
QString startupStageText(const MusicLibraryManager& music, const ImagingManager& imaging, qint64 duplicateCount);
// The mean progress of the imports that run; nothing while none runs. Not clamped.
std::optional<double> startupProgressFraction(const LibraryImportState& music, const LibraryImportState& imaging);
std::optional<double> startupProgressFraction(const MusicLibraryManager& music, const ImagingManager& imaging);
// "Ready", "Scanning" while the total is unknown, else "current/total".
QString libraryImportStatusText(bool isImporting, qint64 importCurrent, qint64 importTotal);

} // namespace kestovane
