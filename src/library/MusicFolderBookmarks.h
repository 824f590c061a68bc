#pragma once

#include <QList>
#include <QUrl>

namespace kestovane {

class UserDefaults;

// The music folders the operator chose, kept in the user defaults: "musicFolderBookmarks" (the
// UTF-8 text of a JSON array of Base64 bookmarks) and the older "musicFolderBookmark" (one raw
// bookmark). A stored path always resolves, reachable or not. Main thread.

// Each folder once, in path order. Unreadable JSON under the list's key adds no folder; the single
// bookmark is still read.
QList<QUrl> resolveMusicFolderBookmarks(const UserDefaults& defaults);
QList<QUrl> resolveMusicFolderBookmarks();

// Opens access to every saved music folder for the rest of the process; inside a sandbox it prints
// "Resumed access to: <path>" for each folder where access started. Outside one it does nothing.
void resumeMusicFolderAccess();

} // namespace kestovane
