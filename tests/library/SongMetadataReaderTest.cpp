/*
 * Runs the library's metadata loader on real MP3 files and checks both what it hands to its
 * callback and the cache entry it stores under the file's path. A test generates a short tone,
 * writes tags or a picture into it with TagLib, loads it through the event loop and then reads the
 * entry back from the manager. Each tag or picture edit is saved and closed before the load, since
 * the loader sees only what is on disk. GoogleTest builds a new fixture per test, so no entry
 * carries over from one test to another.
 */
#include "library/MusicLibraryManager.h"
#include "library/manager/LibraryImport.h"
#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "TestFiles.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class SongMetadataReaderTest : public KestovaneTest {
protected:
    // The base class is constructed before the manager, so home is ready when the cache folder is
    // named.
    SongMetadataReaderTest() : manager(home.file("cache")) {}

    // A function that returns a value cannot use ASSERT, so a failed write is recorded with EXPECT
    // and the path is returned all the same.
    QString song(const QString& name, double seconds = 1.0)
    {
        const QString path = home.file("Music/" + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(writeAudioFile(path, AudioFileFormat::mp3, TestSignal{{sineExpression(440, 0.3)}, seconds, 8000}));
        return path;
    }

    // setProperties replaces the whole set, so the existing properties are read first and changed
    // in place. Album and genre are fixed, which leaves title and artist as the values a test can
    // vary.
    static void tag(const QString& path, const QString& title, const QString& artist)
    {
        TagLib::FileRef reference(QFile::encodeName(path).constData());
        TagLib::PropertyMap properties = reference.file()->properties();
        properties.replace("TITLE", TagLib::String(title.toStdString(), TagLib::String::UTF8));
        properties.replace("ARTIST", TagLib::String(artist.toStdString(), TagLib::String::UTF8));
        properties.replace("ALBUM", TagLib::String("Album"));
        properties.replace("GENRE", TagLib::String("Jazz"));
        reference.file()->setProperties(properties);
        ASSERT_TRUE(reference.save());
    }

    static void setPicture(const QString& path, const std::optional<QByteArray>& image)
    {
        TagLib::MPEG::File mpeg(QFile::encodeName(path).constData());
        // Passing true creates the ID3v2 tag when the file has none, as with a freshly generated
        // song, so the pointer can be used right away.
        TagLib::ID3v2::Tag* id3 = mpeg.ID3v2Tag(true);
        id3->removeFrames("APIC");
        if (image) {
            // The tag takes ownership of the frame in addFrame, so it is not deleted here.
            auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
            frame->setPicture(TagLib::ByteVector(image->constData(), unsigned(image->size())));
            id3->addFrame(frame);
        }
        ASSERT_TRUE(mpeg.save());
    }

    // Turns the callback-based load into a blocking call. The callback fills a local variable, so
    // events are processed until it has a value; if none arrives, the check fails and an empty
    // result is returned.
    LibraryImport::LoadedSongMetadata load(const QString& path)
    {
        std::optional<LibraryImport::LoadedSongMetadata> loaded;
        manager.libraryImport().loadSongMetadata(QUrl::fromLocalFile(path), [&](LibraryImport::LoadedSongMetadata result) { loaded = result; });
        EXPECT_TRUE(processEventsUntil([&] { return loaded.has_value(); }));
        return loaded.value_or(LibraryImport::LoadedSongMetadata{});
    }

    MusicLibraryManager manager;
};

} // namespace

TEST_F(SongMetadataReaderTest, AFirstReadMakesTheEntryFromTheTags)
{
    const QString path = song("Artist - Song.mp3", 2.0);
    tag(path, "Title", "Band");
    const QByteArray image = pngImage(Qt::cyan);
    setPicture(path, image);

    const auto loaded = load(path);
    EXPECT_EQ(loaded.path, path);
    EXPECT_EQ(loaded.artwork, image);
    const SongCache entry = manager.metadataCache().value(path);
    EXPECT_EQ(entry.title, "Title");
    EXPECT_EQ(entry.artist, "Band");
    EXPECT_EQ(entry.albumName, QString("Album"));
    EXPECT_EQ(entry.genre, QString("Jazz"));
    EXPECT_EQ(entry.duration, QString("0:02"));
    ASSERT_TRUE(entry.durationSeconds);
    EXPECT_NEAR(*entry.durationSeconds, 2.0, 0.25); // MP3 padding at a low rate
    EXPECT_EQ(entry.importedAt, clock.now());
    ASSERT_TRUE(entry.artworkPath);
    EXPECT_EQ(*entry.artworkPath, manager.artworkFileURL(path).toLocalFile());
    // The artwork file holds the embedded picture byte for byte, not a re-encoded copy.
    EXPECT_EQ(contentsOf(*entry.artworkPath), image);
    EXPECT_TRUE(manager.songs().isEmpty()) << "the callers build the songs";
    EXPECT_TRUE(manager.artworkMemoryCache().isEmpty());
}

TEST_F(SongMetadataReaderTest, UntaggedAndUnreadableFilesAreNamedAfterTheFile)
{
    const QString untagged = song("Artist - Song.mp3");
    // The comma operator makes the load finish before the entry is read; its result is discarded.
    const SongCache plain = (load(untagged), manager.metadataCache().value(untagged));
    EXPECT_EQ(plain.title, "Artist - Song");
    EXPECT_EQ(plain.artist, "Unknown");
    EXPECT_FALSE(plain.albumName);
    EXPECT_TRUE(plain.durationSeconds);

    const QString broken = home.file("Music/broken.v2.mp3");
    // Three thousand identical letters contain no MP3 frame, so neither tags nor a length can be
    // read. An entry is still expected, named "broken.v2" because only the last suffix is removed.
    putFile(broken, QByteArray(3000, 'z'));
    const auto loaded = load(broken);
    EXPECT_FALSE(loaded.artwork);
    const SongCache fallback = manager.metadataCache().value(broken);
    EXPECT_EQ(fallback.title, "broken.v2");
    EXPECT_EQ(fallback.artist, "Unknown");
    EXPECT_FALSE(fallback.duration);
    EXPECT_FALSE(fallback.durationSeconds);
    EXPECT_FALSE(fallback.artworkPath);
    EXPECT_EQ(fallback.importedAt, clock.now());
}

TEST_F(SongMetadataReaderTest, AReReadKeepsTheOperatorsFieldsAndDropsALostPicture)
{
    const QString path = song("a.mp3");
    setPicture(path, pngImage(Qt::red));
    load(path);
    const QDateTime firstRead = clock.now();
    SongCache edited = manager.metadataCache().value(path);
    edited.titleOverride = "Mine";
    edited.artistOverride = "Me";
    // An override that is present but empty differs from an absent one and has to survive the
    // second read as such.
    edited.albumNameOverride = "";
    edited.genreOverride = "Pop";
    edited.silenceTrimStart = 0.1;
    edited.silenceTrimEnd = 0.9;
    edited.seguePointSeconds = 0.8;
    edited.defaultTrimStartSeconds = 0.05;
    edited.defaultTrimEndSeconds = 0.02;
    edited.introPointSeconds = 0.3;
    edited.customBucket = "Night";
    manager.setMetadataCacheEntry(path, edited);

    // Moving the clock makes the two reads distinguishable: importedAt must still equal the first
    // time, not one 3600 seconds later.
    clock.advance(3600);
    setPicture(path, std::nullopt);
    tag(path, "New Tag", "New Artist");
    load(path);
    const SongCache entry = manager.metadataCache().value(path);
    EXPECT_EQ(entry.title, "New Tag");
    EXPECT_EQ(entry.titleOverride, QString("Mine"));
    EXPECT_EQ(entry.artistOverride, QString("Me"));
    EXPECT_EQ(entry.albumNameOverride, QString(""));
    EXPECT_EQ(entry.genreOverride, QString("Pop"));
    EXPECT_EQ(entry.silenceTrimStart, 0.1);
    EXPECT_EQ(entry.silenceTrimEnd, 0.9);
    EXPECT_EQ(entry.seguePointSeconds, 0.8);
    EXPECT_EQ(entry.defaultTrimStartSeconds, 0.05);
    EXPECT_EQ(entry.defaultTrimEndSeconds, 0.02);
    EXPECT_EQ(entry.introPointSeconds, 0.3);
    EXPECT_EQ(entry.customBucket, QString("Night"));
    EXPECT_EQ(entry.importedAt, firstRead);
    EXPECT_FALSE(entry.artworkPath);
}

// The entry may name an artwork path only if the file was really written, while the callback still
// gets the picture.
TEST_F(SongMetadataReaderTest, AnArtworkFileThatCouldNotBeWrittenIsNotNamed)
{
    // A file where the artwork folder should be: no artwork file can be written.
    putFile(QDir(manager.cacheDir()).filePath("artwork"), "in the way");
    const QString path = song("a.mp3");
    setPicture(path, pngImage(Qt::red));
    const auto loaded = load(path);
    EXPECT_EQ(loaded.artwork, pngImage(Qt::red)) << "the bytes still reach the memory cache";
    EXPECT_FALSE(manager.metadataCache().value(path).artworkPath);
}
