#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestovane {

// One saved folder or file that cannot be reached, by its label ("Music", "Imaging", "Recordings",
// "Now Playing Export") and its path.
struct MissingStartupLocation {
    QString label;
    QString path;

    bool operator==(const MissingStartupLocation&) const = default;
};

// The saved locations as the preferences hold them, resolved from their bookmarks. Read on the
// main thread.
struct StoredStartupLocations {
    QList<QUrl> musicFolders;
    QList<QUrl> imagingFolders;
    std::optional<QUrl> recordingFolder;
    // Only while the now-playing export is on.
    std::optional<QUrl> nowPlayingFile;

    static StoredStartupLocations read();
};

// What the start-up check found.
struct StartupLocations {
    QList<QUrl> reachableMusicFolders;
    QList<QUrl> reachableImagingFolders;
    // Without duplicates, sorted by label and then path.
    QList<MissingStartupLocation> missing;
};

// The file-system checks: any thread (a dead network mount may block one of them for long).
StartupLocations checkStartupLocations(const StoredStartupLocations& stored);

// The path exists and is a folder.
bool isReachableFolder(const QUrl& url);

// Sorts in place: by label, compared case-insensitively in the user's locale; for labels that are
// the same characters, by path with the same comparison. Stable.
void sortMissingStartupLocations(QList<MissingStartupLocation>& locations);

// The alert's title and text for the missing list.
QString missingLocationsTitle(const QList<MissingStartupLocation>& missing);
QString missingLocationsText(const QList<MissingStartupLocation>& missing);
// The import report's text; nothing when both counts are below 1.
std::optional<QString> startupImportReportText(qint64 newSongs, qint64 newImagingFiles);

} // namespace kestovane
