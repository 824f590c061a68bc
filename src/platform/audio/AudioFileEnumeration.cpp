#include "platform/audio/AudioFileEnumeration.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include <cstdio>

namespace kestovane {

namespace {

const QSet<QString>& audioFileExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("aiff"), QStringLiteral("aif"),
        QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("flac")};
    return extensions;
}

// Audio types that are not audio to play: playlists and note sequences.
bool isPlaylistOrMidi(const QMimeType& type)
{
    static const QStringList excluded{
        QStringLiteral("audio/x-mpegurl"), QStringLiteral("audio/mpegurl"), QStringLiteral("audio/x-scpls"),
        QStringLiteral("audio/x-ms-asx"), QStringLiteral("audio/x-ms-wax"), QStringLiteral("audio/x-ms-wvx"),
        QStringLiteral("audio/x-xspf"), QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi"),
        QStringLiteral("audio/sp-midi"), QStringLiteral("audio/prs.sid"), QStringLiteral("audio/x-mod")};
    for (const QString& name : excluded) {
        if (type.inherits(name)) {
            return true;
        }
    }
    const QString name = type.name();
    return name.contains(QLatin1String("mpegurl")) || name.contains(QLatin1String("playlist"))
        || name.contains(QLatin1String("midi"));
}

// A name whose bytes are not UTF-8 comes back with replacement characters, under which the file
// cannot be opened again.
bool hasUsableName(const QString& path)
{
    return !path.contains(QChar::ReplacementCharacter) || QFileInfo::exists(path);
}

void reportUnusableName(const QString& path)
{
    std::fprintf(stdout, "MusicLibrary: passing over a file whose name is not valid UTF-8: %s\n",
        path.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

bool isAudioFileName(const QString& fileName)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (type.isValid() && type.name().startsWith(QLatin1String("audio/")) && !isPlaylistOrMidi(type)) {
        return true;
    }
    return audioFileExtensions().contains(QFileInfo(fileName).suffix().toLower());
}

AudioFileWalk enumerateAudioFiles(const QString& folder)
{
    AudioFileWalk walk;
    const QFileInfo root(folder);
    if (!root.isDir() || !root.isReadable() || !root.isExecutable()) {
        return walk;
    }
    walk.walked = true;
    walk.files.reserve(5000);
    // Without QDir::Hidden, hidden files are passed over and hidden folders are not entered;
    // without FollowSymlinks, linked folders are listed but not entered.
    QDirIterator entries(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QFileInfo info = entries.fileInfo();
        if (!info.isFile()) {
            continue;
        }
        if (!isAudioFileName(info.fileName())) {
            continue;
        }
        if (!hasUsableName(path)) {
            reportUnusableName(path);
            continue;
        }
        walk.files.append(QUrl::fromLocalFile(path));
    }
    return walk;
}

} // namespace kestovane
