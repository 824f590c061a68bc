#pragma once

#include <QList>
#include <QStringList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace kestovane {

// The audio files found under one folder.
struct AudioFileWalk {
    QList<QUrl> files; // in the order of the walk
    // The same as local paths, in place of `files`, from enumerateAudioFilePaths.
    QStringList paths;
    // False when the folder is missing or cannot be listed: its files are unknown, not absent.
    bool walked = false;
    // Every folder that was listed, the walked one included: a file missing from one of these is
    // gone; a file in any other folder is unknown.
    QStringList listedFolders;
    // Folders inside it that could not be listed (no permission, a mount point whose drive is
    // gone, a read error): their files are unknown, not absent.
    QStringList unlistedFolders;
};

// Walks a folder at any depth: hidden files and hidden folders are passed over, links to folders
// are not followed (no loops), a link to a file counts as that file. A file is audio by
// isAudioFileName. A name that is not valid UTF-8 cannot key the library's records: it is passed
// over with one diagnostic line. A folder inside that cannot be listed is named in
// `unlistedFolders` with one diagnostic line. Reads the disk: call it off the main thread. Any
// thread.
AudioFileWalk enumerateAudioFiles(const QString& folder);
// The same walk giving `paths` only: making tens of thousands of URLs costs more than the walk.
AudioFileWalk enumerateAudioFilePaths(const QString& folder);

// True when the name's type is audio (by name, not by content), playlists and MIDI excepted, or
// its extension, in lower case, is one of "mp3", "wav", "aiff", "aif", "m4a", "aac", "flac".
bool isAudioFileName(const QString& fileName);

} // namespace kestovane
