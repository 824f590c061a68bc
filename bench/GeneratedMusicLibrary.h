#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kestovane::bench {

// `count` tagged audio files in folders of 200: seed files per format (mp3, m4a, flac) from
// ffmpeg, copied and re-tagged, one mp3 in ten with a picture. Every eighth file repeats the song
// before it (the same format, tags and length): an import leaves it out as a duplicate and
// remembers it.
class GeneratedMusicLibrary {
public:
    explicit GeneratedMusicLibrary(int count);

    // One library of each size for the whole run: making 50,000 files takes minutes.
    static const GeneratedMusicLibrary& ofSize(int count);

    const QString& root() const { return m_root; }
    const QStringList& files() const { return m_files; }
    qsizetype songCount() const { return m_files.size() - m_files.size() / 8; }
    QString cacheFolder(const QString& name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    QString m_root;
    QStringList m_files;
};

} // namespace kestovane::bench
