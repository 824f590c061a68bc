#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kestovane::bench {

// A music folder of `songs` small placeholder files in artist folders of album folders, as a
// music folder is laid out, with a song cache that holds an entry for every file: a later start
// with nothing changed reads no file, it compares the walk with the cache. Beside every eighth
// song lies a copy that an earlier import left out as its duplicate and remembers (one in eight),
// which a later start checks on disk.
class PlaceholderMusicLibrary {
public:
    // The song cache and the remembered duplicates are written into `cacheFolder`.
    PlaceholderMusicLibrary(int songs, const QString& cacheFolder);

    QString root() const { return m_folder.filePath(QStringLiteral("music")); }

private:
    QTemporaryDir m_folder;
};

} // namespace kestovane::bench
