/*
 * Turns the import state of the two libraries into the words and the number shown during start-up.
 * The overloads that take managers copy each state into a LibraryImportState and pass it to the
 * overloads on plain values, so the rules can run without a manager.
 */
#include "app/StartupLoadingStages.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"

namespace kestovane {
namespace {

template<class Manager>
LibraryImportState readImportState(const Manager& manager)
{
    // The values are assigned by position, so their order must match the fields of
    // LibraryImportState; current and total share a type, and swapping them would still compile.
    return {manager.isImporting(), manager.importProgress(), manager.importCurrent(), manager.importTotal(),
        manager.importCurrentTitle()};
}

} // namespace

LibraryImportState importStateOf(const MusicLibraryManager& music)
{
    return readImportState(music);
}

LibraryImportState importStateOf(const ImagingManager& imaging)
{
    return readImportState(imaging);
}

QString startupStageText(const LibraryImportState& music, const LibraryImportState& imaging, qint64 duplicateCount)
{
    if (music.isImporting) {
        return music.importCurrentTitle.isEmpty() ? QStringLiteral("Indexing your music library...") : music.importCurrentTitle;
    }
    if (imaging.isImporting) {
        return imaging.importCurrentTitle.isEmpty() ? QStringLiteral("Scanning imaging...") : imaging.importCurrentTitle;
    }
    return duplicateCount >= 1 ? QStringLiteral("Cleaning duplicate songs...") : QStringLiteral("Warming up the studio...");
}

QString startupStageText(const MusicLibraryManager& music, const ImagingManager& imaging, qint64 duplicateCount)
{
    return startupStageText(importStateOf(music), importStateOf(imaging), duplicateCount);
}

std::optional<double> startupProgressFraction(const LibraryImportState& music, const LibraryImportState& imaging)
{
    double sum = 0;
    int count = 0;
    // An idle library is left out, not counted as 0 or 1: music at 0.5 and imaging at 0.9 give
    // 0.7, and once imaging ends the result is 0.5.
    for (const LibraryImportState* library : {&music, &imaging}) {
        if (library->isImporting) {
            sum += library->importProgress;
            ++count;
        }
    }
    // Without this return the division below would be 0/0, which is NaN.
    if (count == 0) {
        return std::nullopt;
    }
    return sum / count;
}

std::optional<double> startupProgressFraction(const MusicLibraryManager& music, const ImagingManager& imaging)
{
    return startupProgressFraction(importStateOf(music), importStateOf(imaging));
}

QString libraryImportStatusText(bool isImporting, qint64 importCurrent, qint64 importTotal)
{
    if (!isImporting) {
        return QStringLiteral("Ready");
    }
    if (importTotal < 1) {
        return QStringLiteral("Scanning");
    }
    return QString::number(importCurrent) + QLatin1Char('/') + QString::number(importTotal);
}

} // namespace kestovane
