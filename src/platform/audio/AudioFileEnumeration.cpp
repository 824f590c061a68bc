#include "platform/audio/AudioFileEnumeration.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <vector>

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
    // The seven extensions are audio whatever the type database says; it is asked only for the
    // rest.
    if (audioFileExtensions().contains(QFileInfo(fileName).suffix().toLower())) {
        return true;
    }
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(QLatin1String("audio/")) && !isPlaylistOrMidi(type);
}

AudioFileWalk enumerateAudioFilePaths(const QString& folder)
{
    AudioFileWalk walk;
    const QFileInfo root(folder);
    if (!root.isDir() || !root.isReadable() || !root.isExecutable()) {
        return walk;
    }
    walk.walked = true;
    walk.paths.reserve(5000);
    // Without QDir::Hidden, hidden files are passed over and hidden folders are not entered;
    // without FollowSymlinks, linked folders are listed but not entered.
    QDirIterator entries(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The type of a name follows from its extension, so each extension is judged once per walk;
    // a library has a handful of them, looked at without making a text per file.
    std::vector<std::pair<QString, bool>> audioBySuffix;
    while (entries.hasNext()) {
        QString path = entries.next();
        if (!entries.fileInfo().isFile()) {
            continue;
        }
        const QStringView name = QStringView(path).mid(path.lastIndexOf(u'/') + 1);
        const qsizetype dot = name.lastIndexOf(u'.');
        const QStringView suffix = dot < 0 ? QStringView() : name.mid(dot + 1);
        auto judged = std::find_if(audioBySuffix.begin(), audioBySuffix.end(),
            [suffix](const std::pair<QString, bool>& known) { return known.first == suffix; });
        if (judged == audioBySuffix.end()) {
            audioBySuffix.emplace_back(suffix.toString(), isAudioFileName(name.toString()));
            judged = std::prev(audioBySuffix.end());
        }
        if (!judged->second) {
            continue;
        }
        if (!hasUsableName(path)) {
            reportUnusableName(path);
            continue;
        }
        walk.paths.append(std::move(path));
    }
    return walk;
}

AudioFileWalk enumerateAudioFiles(const QString& folder)
{
    AudioFileWalk walk = enumerateAudioFilePaths(folder);
    walk.files.reserve(walk.paths.size());
    for (const QString& path : std::as_const(walk.paths)) {
        walk.files.append(QUrl::fromLocalFile(path));
    }
    walk.paths.clear();
    return walk;
}

} // namespace kestovane
