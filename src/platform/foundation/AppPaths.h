#pragma once

#include <QString>

namespace kestovane {

// Where the application keeps its files. Each folder is created when asked for; when creation
// fails the path is still returned, and the write that follows reports the failure.
class AppPaths {
public:
    AppPaths() = delete;

    // The application's data folder: QStandardPaths::AppDataLocation
    // (~/.local/share/Kestovane under XDG_DATA_HOME).
    static QString applicationSupport();
    // The folder "Kestovane" inside applicationSupport(), where most JSON stores live.
    static QString kestovaneFolder();
    // The music library's folder "MusicLibraryCache" inside applicationSupport(), beside
    // "Kestovane".
    static QString musicLibraryCache();
    // QStandardPaths::CacheLocation (~/.cache/Kestovane under XDG_CACHE_HOME).
    static QString caches();
    // A folder of this user's own in the system temporary folder ("Kestovane-<uid>" inside
    // QDir::tempPath()), readable by the user only. Because the shared temporary folder lets
    // anybody create that name first, the folder is used only when it is a real folder (not a
    // link) owned by this user; otherwise a fresh private folder with a random name is made.
    static QString temporary();
};

} // namespace kestovane
