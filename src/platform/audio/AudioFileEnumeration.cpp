#include "platform/audio/AudioFileEnumeration.h"

#include <QDir>
#include <QStringDecoder>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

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

void printLine(const QString& line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

// The name's bytes as text, or nothing when they are not UTF-8: such a name comes back from Qt
// with replacement characters, under which the file cannot be opened again.
std::optional<QString> utf8Name(const char* bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = decoder.decode(QByteArrayView(bytes));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return name;
}

// Walks with the directory calls themselves, since QDirIterator passes over a folder it cannot
// list without a word, and a folder passed over would look empty.
class AudioFolderWalker {
public:
    explicit AudioFolderWalker(AudioFileWalk& walk) : m_walk(walk) {}

    // 0, or the error that kept the folder from being listed.
    int walk(const QString& folder)
    {
        DIR* directory = ::opendir(QFile::encodeName(folder).constData());
        if (!directory) {
            return errno;
        }
        QStringList subfolders;
        errno = 0;
        while (const dirent* entry = ::readdir(directory)) {
            takeEntry(folder, *entry, subfolders);
            errno = 0;
        }
        const int readError = errno;
        ::closedir(directory);
        if (readError != 0) {
            return readError;
        }
        m_walk.listedFolders.append(folder);
        for (const QString& subfolder : std::as_const(subfolders)) {
            if (const int error = walk(subfolder)) {
                m_walk.unlistedFolders.append(subfolder);
                printLine(QStringLiteral("MusicLibrary: could not list the folder %1 (%2); what was known under it is kept")
                              .arg(subfolder, QString::fromLocal8Bit(std::strerror(error))));
            }
        }
        return 0;
    }

private:
    void takeEntry(const QString& folder, const dirent& entry, QStringList& subfolders)
    {
        if (entry.d_name[0] == '.') {
            return; // ".", ".." and hidden names
        }
        const std::optional<QString> name = utf8Name(entry.d_name);
        const QString shownPath = folder + u'/' + (name ? *name : QString::fromUtf8(entry.d_name));
        if (!name) {
            printLine(QStringLiteral("MusicLibrary: passing over a name that is not valid UTF-8: %1").arg(shownPath));
            return;
        }
        const QString path = shownPath;
        unsigned char type = entry.d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // A link counts as the file it points to; a link to a folder is not entered (no loops).
            struct stat status {};
            if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
                return;
            }
            const bool link = type == DT_LNK;
            type = S_ISREG(status.st_mode) ? DT_REG : (S_ISDIR(status.st_mode) && !link ? DT_DIR : DT_UNKNOWN);
        }
        if (type == DT_DIR) {
            subfolders.append(path);
        } else if (type == DT_REG && isAudio(*name)) {
            m_walk.paths.append(path);
        }
    }

    // The type of a name follows from its extension, so each extension is judged once per walk.
    bool isAudio(const QString& fileName)
    {
        const qsizetype dot = fileName.lastIndexOf(u'.');
        const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1);
        auto judged = m_audioBySuffix.constFind(suffix);
        if (judged == m_audioBySuffix.constEnd()) {
            judged = m_audioBySuffix.insert(suffix, isAudioFileName(fileName));
        }
        return judged.value();
    }

    AudioFileWalk& m_walk;
    QHash<QString, bool> m_audioBySuffix;
};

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
    walk.paths.reserve(5000);
    AudioFolderWalker walker(walk);
    walk.walked = walker.walk(QDir::cleanPath(root.absoluteFilePath())) == 0;
    if (!walk.walked) {
        walk = AudioFileWalk();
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
