#include "app/StartupLoadingStages.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"

namespace kestovane {

QString startupStageText(const MusicLibraryManager& music, const ImagingManager& imaging, int duplicateCount)
{
    if (music.isImporting()) {
        return music.importCurrentTitle().isEmpty() ? QStringLiteral("Indexing your music library...") : music.importCurrentTitle();
    }
    if (imaging.isImporting()) {
        return imaging.importCurrentTitle().isEmpty() ? QStringLiteral("Scanning imaging...") : imaging.importCurrentTitle();
    }
    return duplicateCount >= 1 ? QStringLiteral("Cleaning duplicate songs...") : QStringLiteral("Warming up the studio...");
}

std::optional<double> startupProgressFraction(const MusicLibraryManager& music, const ImagingManager& imaging)
{
    double sum = 0;
    int count = 0;
    if (music.isImporting()) {
        sum += music.importProgress();
        ++count;
    }
    if (imaging.isImporting()) {
        sum += imaging.importProgress();
        ++count;
    }
    if (count == 0) {
        return std::nullopt;
    }
    return sum / count;
}

QString libraryImportStatusText(bool isImporting, int importCurrent, int importTotal)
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
