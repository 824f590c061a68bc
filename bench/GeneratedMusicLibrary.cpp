/*
 * Builds a music library on disk by encoding one short seed per format, then copying and tagging
 * those seeds for the requested number of files. The constructor first lists every path in order
 * on the calling thread, then lets worker threads fill the files in, so the list no longer changes
 * once they read it. What a file holds follows from its index alone, which makes two libraries of
 * one size alike in layout and tags. The seeds lie beside the music root, not under it, so a scan
 * of the root doesn't meet them.
 */
#include "GeneratedMusicLibrary.h"

#include "BenchSupport.h"

#include "platform/audio/TagLibTables.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtConcurrent/QtConcurrentMap>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

#include <map>
#include <memory>
#include <numeric>

namespace kestovane::bench {
namespace {

QByteArray pictureBytes()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

void tagFile(const QString& path, int index, const QByteArray& picture)
{
    // The false skips reading audio properties such as length; only tags are written here.
    TagLib::FileRef reference(QFile::encodeName(path).constData(), false);
    if (reference.isNull()) {
        return;
    }
    TagLib::PropertyMap properties;
    properties.replace("TITLE", TagLib::String(QStringLiteral("Song %1").arg(index).toStdString()));
    // Artists and albums wrap at different counts: index 1000 gives Artist 3 and Album 1000.
    properties.replace("ARTIST", TagLib::String(QStringLiteral("Artist %1").arg(index % 997).toStdString()));
    properties.replace("ALBUM", TagLib::String(QStringLiteral("Album %1").arg(index % 3001).toStdString()));
    properties.replace("GENRE", TagLib::String(index % 2 ? "Pop" : "Rock"));
    reference.file()->setProperties(properties);
    reference.save();
    // The file is opened a second time after the save above, so the tag read here already holds
    // the text fields and the picture is added to them.
    if (index % 10 == 0 && path.endsWith(QLatin1String(".mp3"))) {
        TagLib::MPEG::File mpeg(QFile::encodeName(path).constData());
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/jpeg");
        frame->setPicture(TagLib::ByteVector(picture.constData(), unsigned(picture.size())));
        // The tag takes ownership of the frame, hence no delete. The true creates an ID3v2 tag if
        // there is none.
        mpeg.ID3v2Tag(true)->addFrame(frame);
        mpeg.save();
    }
}

} // namespace

GeneratedMusicLibrary::GeneratedMusicLibrary(int count)
{
    const QString seeds = m_folder.filePath(QStringLiteral("seeds"));
    QDir().mkpath(seeds);
    const QString tone = programSignal(1);
    const QList<std::pair<QString, QStringList>> formats{
        {QStringLiteral("mp3"), {"-t", "1", "-ac", "1", "-ar", "22050", "-c:a", "libmp3lame", "-b:a", "32k"}},
        {QStringLiteral("m4a"), {"-t", "1", "-ac", "1", "-ar", "22050", "-c:a", "aac", "-b:a", "32k"}},
        {QStringLiteral("flac"), {"-t", "0.5", "-ac", "1", "-ar", "8000", "-c:a", "flac"}},
    };
    QStringList seedFiles;
    for (const auto& [extension, arguments] : formats) {
        const QString seed = QDir(seeds).filePath(QStringLiteral("seed.") + extension);
        writeWithFfmpeg(tone, arguments, seed);
        seedFiles.append(seed);
    }
    const QByteArray picture = pictureBytes();
    m_root = m_folder.filePath(QStringLiteral("Music"));
    // Maps a repeat to the song before it: 15 gives 14, while 14 stays 14.
    const auto songOf = [](int i) { return i % 8 == 7 ? i - 1 : i; };
    // Multiples of ten are forced to mp3, the format tagFile gives pictures to: song 10 would
    // otherwise be m4a (10 % 3 = 1).
    const auto seedOf = [&](int i) { return seedFiles.at(songOf(i) % 10 == 0 ? 0 : songOf(i) % seedFiles.size()); };
    for (int i = 0; i < count; ++i) {
        const QString seed = seedOf(i);
        const QString folder = QDir(m_root).filePath(QStringLiteral("Folder %1").arg(i / 200));
        if (i % 200 == 0) {
            QDir().mkpath(folder);
        }
        // The name uses the file's own index, so a repeat gets its own path: 215 becomes "Folder
        // 1/000215 - Song.m4a", with the format of song 214.
        m_files.append(QDir(folder).filePath(QStringLiteral("%1 - Song.%2").arg(i, 6, 10, QLatin1Char('0')).arg(QFileInfo(seed).suffix())));
    }
    // Made on several threads: making the files waits on the disk far more than it computes.
    prepareTagLibTables();
    QList<int> indices(count);
    std::iota(indices.begin(), indices.end(), 0);
    // Blocks until the last file is done, which keeps the captured locals alive for the workers.
    // Each one writes only its own file.
    QtConcurrent::blockingMap(indices, [&](int i) {
        QFile::copy(seedOf(i), m_files.at(i));
        tagFile(m_files.at(i), songOf(i), picture);
    });
}

const GeneratedMusicLibrary& GeneratedMusicLibrary::ofSize(int count)
{
    // Held by pointer in a map, so a returned reference stays valid when other sizes are added
    // later. The temporary folders go when the program ends.
    static std::map<int, std::unique_ptr<GeneratedMusicLibrary>> made;
    std::unique_ptr<GeneratedMusicLibrary>& library = made[count];
    if (!library) {
        library = std::make_unique<GeneratedMusicLibrary>(count);
    }
    return *library;
}

} // namespace kestovane::bench
