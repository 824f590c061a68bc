#pragma once

#include "library/MusicCustomBucket.h"
#include "library/Song.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace kestovane {

class MusicLibraryManager;

// The custom folders of the music library ("customBuckets.json") and the songs filed in them.
// Folder names are trimmed and never blank; two folders never bear names equal ignoring case.
// Each change is true when it changed something.
//
// A part of the music library manager. Main thread only.
class CustomFolders {
public:
    explicit CustomFolders(MusicLibraryManager& manager);
    CustomFolders(const CustomFolders&) = delete;
    CustomFolders& operator=(const CustomFolders&) = delete;

    // Adds a folder unless the name is blank or taken; the folders stay in name order.
    bool createCustomBucket(const QString& name, const QString& colorHex, const QString& iconSymbol);
    // Changes the folder of `bucket.id`; a rename carries over to its songs. A blank name, or one
    // another folder bears, changes nothing.
    bool updateCustomBucket(const MusicCustomBucket& bucket);
    // Removes the folder; its songs leave it.
    bool deleteCustomBucket(const QUuid& id);
    // Files the song (by id) in the named folder, making the folder when it is new, or takes it
    // out of its folder when the name is absent or blank.
    bool assignCustomBucket(const std::optional<QString>& name, const Song& song);
    // The same for every song of `ids` at once, in one update of the song list. Returns how many
    // songs were filed.
    qint64 assignCustomBucket(const std::optional<QString>& name, const QSet<QUuid>& ids);
    // The folder whose name equals `name` trimmed, ignoring case.
    std::optional<MusicCustomBucket> customBucketNamed(const QString& name) const;

private:
    // Every song filed under `name` (any letter case), and its entry, moves to `newName` or out.
    void refileSongs(const QString& name, const std::optional<QString>& newName);

    MusicLibraryManager& m_manager;
};

} // namespace kestovane
