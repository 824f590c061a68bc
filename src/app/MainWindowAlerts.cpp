/*
 * Builds the texts of two alerts from the values passed in and shows nothing itself.
 */
#include "app/MainWindowAlerts.h"

#include "app/StartupLocations.h"

namespace kestovane {

QString missingMediaMessage(const QString& title, const QString& path)
{
    QString message = QStringLiteral("Kestovane cannot play \"") + title
        + QStringLiteral("\". If it lives on an external drive, plug the drive in and try again.");
    if (!path.isEmpty()) {
        message += QStringLiteral("\n\n") + path;
    }
    return message;
}

QString libraryImportMessage(qint64 songsAdded, qint64 imagingAdded)
{
    // The wording is shared with the start-up import report; when that returns no text, the fixed
    // sentence stands in.
    return startupImportReportText(songsAdded, imagingAdded).value_or(QStringLiteral("No new songs or imaging files were found."));
}

} // namespace kestovane
