#include "PlaceholderMusicLibrary.h"

#include "library/DroppedDuplicates.h"
#include "library/MetadataCacheFile.h"
#include "platform/foundation/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace kestovane::bench {

PlaceholderMusicLibrary::PlaceholderMusicLibrary(int songs, const QString& cacheFolder)
{
    QHash<QString, SongCache> entries;
    entries.reserve(songs);
    DroppedDuplicates remembered;
    // About ten songs share an album, and the minimum of 1 keeps the modulo below valid for fewer
    // than ten songs.
    const int albums = std::max(1, songs / 10);
    for (int i = 0; i < songs; ++i) {
        const QString folder = QStringLiteral("%1/Artist %2/Album %3").arg(root()).arg(i % albums % 1000).arg(i % albums);
        // The first songs each open a new album, so every folder exists before a later song
        // returns to it.
        if (i < albums) {
            QDir().mkpath(folder);
        }
        const QString path = QStringLiteral("%1/%2 Song.mp3").arg(folder).arg(i);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("ID3");
        SongCache entry;
        entry.title = QStringLiteral("Song %1").arg(i);
        entry.artist = QStringLiteral("Artist %1").arg(i % 1000);
        entry.albumName = QStringLiteral("Album %1").arg(i % albums);
        entry.genre = i % 2 ? QStringLiteral("Pop") : QStringLiteral("Rock");
        // Text and seconds agree: song 65 gets "3:05" and 185.
        entry.duration = QStringLiteral("3:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        entry.durationSeconds = 180 + i % 60;
        entries.insert(path, entry);
        // Songs 7, 15, 23 and so on get a copy, recorded only among the duplicates and not in the
        // metadata.
        if (i % 8 == 7) {
            const QString copy = QStringLiteral("%1/%2 Song (copy).mp3").arg(folder).arg(i);
            QFile duplicate(copy);
            duplicate.open(QIODevice::WriteOnly);
            duplicate.write("ID3");
            duplicate.close();
            remembered.files.insert(copy, *DroppedDuplicates::describe(copy, path));
        }
    }
    QDir().mkpath(cacheFolder);
    writeFileAtomically(QDir(cacheFolder).filePath(QStringLiteral("metadata.json")), MetadataCacheFile::encode(entries));
    writeFileAtomically(QDir(cacheFolder).filePath(QStringLiteral("droppedDuplicates.json")), remembered.encode());
}

} // namespace kestovane::bench
