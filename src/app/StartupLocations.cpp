/*
 * Reads the saved locations, splits them into reachable and missing ones, and words the start-up
 * alerts about them. StoredStartupLocations::read() takes the preferences into a plain value, and
 * checkStartupLocations() works from that value alone, so the slow file checks can run away from
 * the main thread. The text functions only format what they are given.
 */
#include "app/StartupLocations.h"

#include "imaging/ImagingManager.h"
#include "library/LibraryText.h"
#include "library/MusicFolderBookmarks.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/foundation/StoredFolderBookmarks.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/RegularFileExists.h"

#include <QFileInfo>

#include <algorithm>

namespace kestovane {
namespace {

// Adds an entry per unreachable folder in the saved order; a folder saved twice is added twice,
// and checkStartupLocations() drops the repeat.
void appendMissing(QList<MissingStartupLocation>& missing, const QString& label, const QList<QUrl>& folders)
{
    for (const QUrl& folder : folders) {
        if (!isReachableFolder(folder)) {
            missing.append({label, folder.toLocalFile()});
        }
    }
}

QList<QUrl> reachableFolders(const QList<QUrl>& folders)
{
    QList<QUrl> reachable;
    std::copy_if(folders.begin(), folders.end(), std::back_inserter(reachable), isReachableFolder);
    return reachable;
}

// Only a count of exactly 1 stays singular, so 0 gives "0 new songs".
QString plural(qint64 count, const QString& noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

StoredStartupLocations StoredStartupLocations::read()
{
    StoredStartupLocations stored;
    stored.musicFolders = resolveMusicFolderBookmarks();
    stored.imagingFolders = resolveImagingFolderBookmarks();
    stored.recordingFolder = storedBookmarkURL(QStringLiteral("recordingFolderBookmark"));
    // A missing setting counts as off. The file then stays unset, and the check cannot report it
    // as missing.
    if (UserDefaults::standard().exactBool(QStringLiteral("nowPlayingExportEnabled")).value_or(false)) {
        stored.nowPlayingFile = storedBookmarkURL(QStringLiteral("nowPlayingFileBookmark"));
    }
    return stored;
}

bool isReachableFolder(const QUrl& url)
{
    const bool sandboxed = isAppSandboxed();
    // Access is requested only in a sandbox, and the flag records whether it was granted, so the
    // stop call below pairs with a start that succeeded.
    const bool accessing = sandboxed && Bookmarks::startAccessingSecurityScopedResource(url);
    const QFileInfo info(url.toLocalFile());
    // Asked before access is given back. A plain file at the path does not count, nor does a URL
    // that is not a local file, since its local path is empty.
    const bool reachable = info.exists() && info.isDir();
    if (accessing) {
        Bookmarks::stopAccessingSecurityScopedResource(url);
    }
    return reachable;
}

StartupLocations checkStartupLocations(const StoredStartupLocations& stored)
{
    StartupLocations result;
    QList<MissingStartupLocation> missing;
    appendMissing(missing, QStringLiteral("Music"), stored.musicFolders);
    appendMissing(missing, QStringLiteral("Imaging"), stored.imagingFolders);
    // A recording folder that was not saved is not missing. When it is reachable it appears
    // nowhere in the result, which lists only music and imaging folders for the scans.
    if (stored.recordingFolder && !isReachableFolder(*stored.recordingFolder)) {
        missing.append({QStringLiteral("Recordings"), stored.recordingFolder->toLocalFile()});
    }
    if (stored.nowPlayingFile && !regularFileExists(*stored.nowPlayingFile)) {
        missing.append({QStringLiteral("Now Playing Export"), stored.nowPlayingFile->toLocalFile()});
    }
    result.reachableMusicFolders = reachableFolders(stored.musicFolders);
    result.reachableImagingFolders = reachableFolders(stored.imagingFolders);
    // Entries are equal only when both label and path match, so one path saved under Music and
    // Imaging is listed once for each.
    for (const MissingStartupLocation& location : missing) {
        if (!result.missing.contains(location)) {
            result.missing.append(location);
        }
    }
    sortMissingStartupLocations(result.missing);
    return result;
}

void sortMissingStartupLocations(QList<MissingStartupLocation>& locations)
{
    std::stable_sort(locations.begin(), locations.end(), [](const MissingStartupLocation& a, const MissingStartupLocation& b) {
        const int byLabel = localizedCaseInsensitiveCompare(a.label, b.label);
        if (byLabel != 0) {
            return byLabel < 0;
        }
        return a.label == b.label && localizedCaseInsensitiveCompare(a.path, b.path) < 0;
    });
}

QString missingLocationsTitle(const QList<MissingStartupLocation>& missing)
{
    return missing.size() == 1 ? QStringLiteral("External Drive or Folder Missing") : QStringLiteral("External Drives or Folders Missing");
}

QString missingLocationsText(const QList<MissingStartupLocation>& missing)
{
    QStringList lines;
    // A line reads like "• Music: /media/usb/Songs". The lines are joined afterwards, so the text
    // does not end in a line break.
    for (const MissingStartupLocation& location : missing) {
        lines.append(QStringLiteral("\u2022 ") + location.label + QStringLiteral(": ") + location.path);
    }
    return QStringLiteral("Kestovane cannot reach these saved folders or files. Plug the drive in, or reconnect the folder in Settings.\n\n")
        + lines.join(QLatin1Char('\n'));
}

std::optional<QString> startupImportReportText(qint64 newSongs, qint64 newImagingFiles)
{
    // Negative counts become 0 before any text is built: -1 songs and 3 imaging files give "0 new
    // songs and 3 new imaging files were imported."
    newSongs = std::max<qint64>(newSongs, 0);
    newImagingFiles = std::max<qint64>(newImagingFiles, 0);
    if (newSongs < 1 && newImagingFiles < 1) {
        return std::nullopt;
    }
    if (newImagingFiles < 1) {
        // The verb agrees with the count: "1 new song was imported."
        return plural(newSongs, QStringLiteral("new song")) + (newSongs == 1 ? QStringLiteral(" was imported.") : QStringLiteral(" were imported."));
    }
    // With imaging files present the songs are named even at 0, and the verb stays plural because
    // two things are listed, as in "1 new song and 1 new imaging file were imported."
    return plural(newSongs, QStringLiteral("new song")) + QStringLiteral(" and ")
        + plural(newImagingFiles, QStringLiteral("new imaging file")) + QStringLiteral(" were imported.");
}

} // namespace kestovane
