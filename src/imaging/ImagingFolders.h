#pragma once

#include <QList>
#include <QUrl>

// The imaging folders the operator chose, kept as folder bookmarks in the user defaults under
// "imagingFolderBookmarks" (a JSON array of Base64 bookmarks) and the older single
// "imagingFolderBookmark". Main thread only.
namespace kestovane {

inline constexpr char kImagingFolderBookmarksKey[] = "imagingFolderBookmarks";
inline constexpr char kImagingFolderBookmarkKey[] = "imagingFolderBookmark";

// Every stored folder that resolves, each once, in path order. Entries that do not resolve, and a
// list value that is not a JSON array of Base64 texts, are passed over silently.
QList<QUrl> resolveImagingFolderBookmarks();

// Starts access to each imaging folder for the rest of the process (only inside a sandbox, where
// it prints "Resumed imaging access to: <path>" for each folder it opened).
void resumeImagingFolderAccess();

// One folder of a scan and whether the scan started access to it.
struct ImagingFolderAccess {
    QUrl folder;
    bool accessStarted = false;
};

// Starts access to each folder when the application runs in a sandbox.
QList<ImagingFolderAccess> startImagingFolderAccess(const QList<QUrl>& folders);
// Ends the access of every record whose access was started.
void endSecurityScopedAccess(const QList<ImagingFolderAccess>& records);

} // namespace kestovane
