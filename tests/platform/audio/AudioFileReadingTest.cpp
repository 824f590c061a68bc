/*
 * Writes small audio files into the test's home folder and checks what the folder walk, the tag
 * reader and the picture readers report about them. The helpers build on one another: make()
 * encodes a tone, then tag() or addPictures() reopens that file with TagLib, so the file has to
 * exist first. Known titles and picture bytes go in through TagLib or as hand-built bytes and are
 * read back through the functions under test. Other files are noise, pipes, locked folders or
 * gigabytes of zeros, and there the tests check what is skipped, reported or left unopened.
 */
#include "AudioFixtures.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "platform/audio/AudioFileEnumeration.h"
#include "platform/audio/AudioFileTags.h"
#include "platform/audio/EmbeddedArtwork.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/tpropertymap.h>

#include <latch>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class AudioFileReadingTest : public KestovaneTest {
protected:
    QString file(const QString& relative) const { return home.file("Music/" + relative); }
    QString music() const { return home.file("Music"); }

    // Creates the folders on the way to the path and returns the path, so that calls can stand
    // inside a list. It checks with EXPECT because the fatal ASSERT macros work only in functions
    // that return void.
    static QString make(const QString& path, AudioFileFormat format, double seconds = 0.3)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(writeAudioFile(path, format, TestSignal{{sineExpression(440, 0.3)}, seconds, 8000}));
        return path;
    }

    // A fatal failure in here leaves this helper but not the test that called it.
    static void tag(const QString& path, const QString& title, const QString& artist, const QString& album,
        const QString& genre)
    {
        TagLib::FileRef reference(QFile::encodeName(path).constData());
        ASSERT_FALSE(reference.isNull()) << path.toStdString();
        // Starts from the properties already in the file, so that replacing four of them keeps the
        // rest.
        TagLib::PropertyMap properties = reference.file()->properties();
        // TagLib takes a std::string for Latin-1 unless told otherwise, which would garble the í
        // of "Título".
        properties.replace("TITLE", TagLib::String(title.toStdString(), TagLib::String::UTF8));
        properties.replace("ARTIST", TagLib::String(artist.toStdString(), TagLib::String::UTF8));
        properties.replace("ALBUM", TagLib::String(album.toStdString(), TagLib::String::UTF8));
        properties.replace("GENRE", TagLib::String(genre.toStdString(), TagLib::String::UTF8));
        reference.file()->setProperties(properties);
        ASSERT_TRUE(reference.save());
    }

    // The length is passed along because image data contains zero bytes, at which a plain C string
    // would end.
    static TagLib::ByteVector bytes(const QByteArray& data) { return TagLib::ByteVector(data.constData(), unsigned(data.size())); }

    // Two ID3v2 pictures, the first with no bytes.
    static void addPictures(const QString& path, const QByteArray& image)
    {
        TagLib::MPEG::File mpeg(QFile::encodeName(path).constData());
        // true creates the tag if the file has none.
        TagLib::ID3v2::Tag* id3 = mpeg.ID3v2Tag(true);
        // The empty picture goes first, so a reader that takes the first frame without looking at
        // its size comes back with nothing.
        for (const QByteArray& data : {QByteArray(), image}) {
            auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
            frame->setMimeType("image/png");
            frame->setPicture(bytes(data));
            // The tag takes ownership of the frame, so it must not be deleted here.
            id3->addFrame(frame);
        }
        ASSERT_TRUE(mpeg.save());
    }
};

} // namespace

TEST_F(AudioFileReadingTest, TheWalkListsExactlyTheAudioFiles)
{
    const QStringList audio{
        make(file("a.mp3"), AudioFileFormat::mp3),
        make(file("b.m4a"), AudioFileFormat::m4a),
        make(file("nested/deeper/c.flac"), AudioFileFormat::flac),
        make(file("nested/d.wav"), AudioFileFormat::wav16),
        make(file("nested/e.ogg"), AudioFileFormat::oggVorbis),
        make(file("UPPER.MP3"), AudioFileFormat::mp3),
        make(file("Mixed.Flac"), AudioFileFormat::flac),
    };
    // Neither this nor raw.aac holds real audio, yet both are expected below: the walk goes by
    // name and leaves the content to the tag reader.
    putFile(file("noise.mp3"), QByteArray(4096, 'x'));
    putFile(file("raw.aac"), QByteArray(64, 'y'));
    // Real audio, left out only for the leading dot, in its own name here and in its folder's name
    // on the next line.
    make(file(".hidden.mp3"), AudioFileFormat::mp3);
    make(file(".hidden folder/f.mp3"), AudioFileFormat::mp3);
    putFile(file("list.m3u"), "a.mp3\n");
    putFile(file("tune.mid"), "MThd");
    putFile(file("notes.txt"), "text");
    // A link back to the folder being walked. Following it would list the same files again at ever
    // deeper paths.
    ASSERT_TRUE(QFile::link(home.file("Music"), file("nested/loop")));
    // A link to a file, unlike one to a folder, is listed, and under its own name.
    ASSERT_TRUE(QFile::link(file("a.mp3"), file("linked.mp3")));
    // The name says audio, but this is a pipe and not a regular file, so it must not be listed.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("fifo.mp3")).constData(), 0600), 0);

    const AudioFileWalk walk = enumerateAudioFiles(home.file("Music"));
    EXPECT_TRUE(walk.walked);
    QStringList found;
    for (const QUrl& url : walk.files) {
        found.append(url.toLocalFile());
    }
    // Both lists are sorted, so the test does not depend on the order of the walk.
    found.sort();
    QStringList expected = audio + QStringList{file("noise.mp3"), file("raw.aac"), file("linked.mp3")};
    expected.sort();
    EXPECT_EQ(found, expected);
}

// A name that is not UTF-8 is passed over with one line each, file or folder; a folder that cannot
// be listed is named, not taken for empty, with one line.
TEST_F(AudioFileReadingTest, NamesThatAreNotUtf8AndFoldersThatCannotBeListedAreReported)
{
    putFile(file("good.mp3"), "x");
    putFile(file("Locked/inside.mp3"), "x");
    QDir().mkpath(file("Album"));
    const QByteArray folderBytes = QFile::encodeName(music());
    // Neither byte can stand here in UTF-8: 0xFF never occurs in it, and 0xE9 would need two
    // continuation bytes after it. A QString cannot carry such names reliably, so the files are
    // made with system calls on raw bytes.
    for (const QByteArray& name : {QByteArray("/bad\xff.mp3"), QByteArray("/Album/caf\xe9.mp3")}) {
        const int descriptor = ::open((folderBytes + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(descriptor, 0);
        ::close(descriptor);
    }
    ASSERT_EQ(::mkdir((folderBytes + "/dir\xfe").constData(), 0755), 0);
    // Root is not held back by permissions, so for root the folder stays open and its file is
    // expected in the list.
    const bool canLock = ::geteuid() != 0;
    if (canLock) {
        ASSERT_TRUE(QFile::setPermissions(file("Locked"), QFileDevice::Permissions()));
    }

    testing::internal::CaptureStdout();
    const AudioFileWalk walk = enumerateAudioFiles(music());
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    // Given back before the checks, so that a failing one cannot leave behind a folder that its
    // owner cannot empty.
    QFile::setPermissions(file("Locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_TRUE(walk.walked);
    // Two files and the folder dir\xfe, one line each.
    EXPECT_EQ(printed.count("not valid UTF-8"), 3) << printed.toStdString();
    QStringList found;
    for (const QUrl& url : walk.files) {
        found.append(url.toLocalFile());
    }
    found.sort();
    EXPECT_EQ(found, canLock ? QStringList{file("good.mp3")} : QStringList({file("Locked/inside.mp3"), file("good.mp3")}));
    EXPECT_TRUE(walk.listedFolders.contains(music()));
    // A folder with an unreadable name inside still counts as listed; only that entry is passed
    // over.
    EXPECT_TRUE(walk.listedFolders.contains(file("Album")));
    if (canLock) {
        EXPECT_EQ(walk.unlistedFolders, QStringList{file("Locked")});
        EXPECT_FALSE(walk.listedFolders.contains(file("Locked")));
        EXPECT_EQ(printed.count("could not list the folder " + file("Locked")), 1) << printed.toStdString();
    }
}

TEST_F(AudioFileReadingTest, AMissingFolderIsNotWalked)
{
    // walked tells a folder that is not there from one that is empty, where the list of files
    // would be empty both times.
    EXPECT_FALSE(enumerateAudioFiles(home.file("gone")).walked);
    QDir().mkpath(home.file("empty"));
    const AudioFileWalk empty = enumerateAudioFiles(home.file("empty"));
    EXPECT_TRUE(empty.walked);
    EXPECT_TRUE(empty.files.isEmpty());
}

TEST_F(AudioFileReadingTest, NamesDecideWhatIsAudio)
{
    // Upper and lower case count alike, and playlists and MIDI files are not audio. None of these
    // files exists, as the name alone decides.
    const std::pair<const char*, bool> cases[] = {
        {"a.mp3", true}, {"a.MP3", true}, {"a.Flac", true}, {"a.aif", true}, {"a.aac", true}, {"a.ogg", true},
        {"a.opus", true}, {"a.m3u", false}, {"a.pls", false}, {"a.mid", false}, {"a.txt", false}, {"a.jpg", false},
        {"noextension", false},
    };
    for (const auto& [name, audio] : cases) {
        EXPECT_EQ(isAudioFileName(name), audio) << name;
    }
}

TEST_F(AudioFileReadingTest, ReadsTagsLengthAndArtworkOfEachFormat)
{
    const QByteArray image = pngImage(Qt::green, QSize(5, 5));
    struct Case {
        const char* name;
        AudioFileFormat format;
    };
    for (const Case& c : {Case{"t.mp3", AudioFileFormat::mp3}, Case{"t.m4a", AudioFileFormat::m4a},
             Case{"t.flac", AudioFileFormat::flac}, Case{"t.wav", AudioFileFormat::wav16},
             Case{"t.ogg", AudioFileFormat::oggVorbis}}) {
        SCOPED_TRACE(c.name);
        const QString path = make(file(c.name), c.format, 1.5);
        // The spaces around the genre are there to be trimmed by the reader.
        tag(path, "Título", "Artist", "Album", " Classic Rock ");
        const AudioFileTags tags = readAudioFileTags(path);
        EXPECT_TRUE(tags.opened);
        EXPECT_EQ(tags.title, QString("Título"));
        EXPECT_EQ(tags.artist, QString("Artist"));
        EXPECT_EQ(tags.albumName, QString("Album"));
        EXPECT_EQ(tags.genre, QString("Classic Rock"));
        ASSERT_TRUE(tags.durationSeconds);
        EXPECT_NEAR(*tags.durationSeconds, 1.5, 0.25); // encoder padding at a low rate
    }

    const QString untagged = make(file("untagged.mp3"), AudioFileFormat::mp3);
    const AudioFileTags none = readAudioFileTags(untagged);
    EXPECT_TRUE(none.opened);
    // Tags that are missing come back as no value, not as empty strings.
    EXPECT_FALSE(none.title);
    EXPECT_FALSE(none.artist);
    EXPECT_FALSE(none.genre);
    EXPECT_FALSE(none.artwork);

    addPictures(untagged, image);
    EXPECT_EQ(readAudioFileTags(untagged).artwork, image) << "the first picture with bytes";
}

// The library reads tags on several threads, and TagLib fills some tables on first use. Each test
// runs in a process of its own, so here the first use of TagLib is eight threads at once.
TEST_F(AudioFileReadingTest, ReadsOnSeveralThreadsAtOnceFromTheFirstUse)
{
    // Nothing but make() may run before the threads: tag() would use TagLib on this thread first
    // and defeat the test.
    const QString mp3 = make(file("first.mp3"), AudioFileFormat::mp3);
    const QString m4a = make(file("first.m4a"), AudioFileFormat::m4a);
    constexpr int kThreads = 8;
    // Holds the threads back until the eighth has arrived, so that they enter TagLib together.
    std::latch start(kThreads);
    // Separate int elements can be written from different threads without a lock; the packed bits
    // of a std::vector<bool> could not.
    std::vector<int> opened(kThreads, 0);
    std::vector<std::thread> readers;
    for (int reader = 0; reader < kThreads; ++reader) {
        readers.emplace_back([&, reader] {
            start.arrive_and_wait();
            for (int read = 0; read < 10; ++read) {
                // Even rounds read tags from the MP3 and pictures from the M4A, odd rounds the
                // other way round, so both formats are in use at once. Ten rounds with two checks
                // each make the 20 expected per thread.
                opened[std::size_t(reader)] += readAudioFileTags(read % 2 ? m4a : mp3).opened ? 1 : 0;
                opened[std::size_t(reader)] += readEmbeddedPictures(read % 2 ? mp3 : m4a).isEmpty() ? 1 : 0;
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(opened, std::vector<int>(kThreads, 20));
}

TEST_F(AudioFileReadingTest, AnEmptyTitleTagStaysApartFromAMissingOne)
{
    // An ID3v2.3 tag holding one title frame with no text (TagLib itself would not write one).
    const QString plain = make(file("plain.mp3"), AudioFileFormat::mp3);
    QByteArray frame("TIT2");
    // The frame's size of 1, two flag bytes, and a body that is just the text encoding byte, 0 for
    // Latin-1, with no text after it.
    frame.append(QByteArray::fromHex("00000001" "0000" "00"));
    QByteArray tag("ID3");
    tag.append(QByteArray::fromHex("0300" "00"));
    // The tag's size, in four bytes of seven bits each and without the ten-byte header. The frame
    // is 4 + 4 + 2 + 1 = 11 bytes, below 128, so the last byte holds it alone.
    tag.append(char(0)).append(char(0)).append(char(0)).append(char(frame.size()));
    tag.append(frame);
    const QString path = file("empty-title.mp3");
    // The song follows the tag, so the file is still a playable MP3.
    putFile(path, tag + contentsOf(plain));

    const AudioFileTags tags = readAudioFileTags(path);
    // The title has a value, and that value is empty; the artist below has none.
    ASSERT_TRUE(tags.title);
    EXPECT_EQ(*tags.title, QString());
    EXPECT_FALSE(tags.artist);
}

TEST_F(AudioFileReadingTest, FilesTagLibCannotOpenAreMeasuredByTheDecoderOrNotOpenedAtAll)
{
    const QString raw = file("raw.aac");
    // ffmpeg does not create missing folders, and make(), which would, is not used for this file.
    QDir().mkpath(music());
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-t", "2", "-i", "sine=frequency=440:sample_rate=44100", "-c:a", "aac", "-f", "adts", raw}));
    const AudioFileTags adts = readAudioFileTags(raw);
    EXPECT_TRUE(adts.opened);
    EXPECT_FALSE(adts.title);
    ASSERT_TRUE(adts.durationSeconds);
    EXPECT_NEAR(*adts.durationSeconds, 2.0, 0.5);

    QByteArray noise(20000, '\0');
    // The fixed seed gives the same noise on every run, so the outcome cannot change by chance.
    QRandomGenerator generator(7);
    for (char& byte : noise) {
        byte = char(generator.bounded(256));
    }
    putFile(file("noise.mp3"), noise);
    EXPECT_FALSE(readAudioFileTags(file("noise.mp3")).opened);
    EXPECT_FALSE(readAudioFileTags(file("missing.mp3")).opened);
    // Opening a pipe to read normally waits for a writer, and here none comes: a reader that tried
    // would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("fifo.mp3")).constData(), 0600), 0);
    EXPECT_FALSE(readAudioFileTags(file("fifo.mp3")).opened);
}

// Files TagLib would read through looking for frames or a tag cost no more than the read's budget:
// a sparse file of 2 GiB, a song followed by 2 GiB of zeros, an ID3 header claiming far more bytes
// than the file has. Past the budget the file is not opened (the library lists it by its name)
// and one line says so; the pictures reader gives up the same way.
TEST_F(AudioFileReadingTest, HugeAndSparseFilesAreReadWithinTheBudget)
{
    constexpr off_t kTwoGiB = off_t(2) << 30;
    // Lengthening a file with truncate() adds bytes that read as zeros without writing them.
    const auto grow = [](const QString& path, off_t size) {
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
    };
    // Builds a bare ID3v2.4 header with the size spread over four bytes of seven bits each.
    // 0x0FFFFFFF becomes 7F 7F 7F 7F, a claim of 268,435,455 bytes, while 4,096 follow.
    const auto claimingHeader = [](quint32 size) {
        QByteArray header("ID3\x04\x00\x00", 6);
        for (int shift : {21, 14, 7, 0}) {
            header.append(char((size >> shift) & 0x7F));
        }
        return header;
    };
    QDir().mkpath(music());
    putFile(file("sparse.mp3"), "");
    grow(file("sparse.mp3"), kTwoGiB);
    make(file("padded.mp3"), AudioFileFormat::mp3);
    grow(file("padded.mp3"), kTwoGiB);
    putFile(file("claims.mp3"), claimingHeader(0x0FFFFFFF) + QByteArray(4096, 'x'));

    for (const char* name : {"sparse.mp3", "padded.mp3", "claims.mp3"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStdout();
        const AudioFileTags tags = readAudioFileTags(file(name));
        const std::string printed = testing::internal::GetCapturedStdout();
        // Only the file of nothing but zeros has to fail. The other two may open or not, but if
        // they do, the length must not include the padding or the claimed bytes.
        if (QByteArray(name) == "sparse.mp3") {
            EXPECT_FALSE(tags.opened);
            EXPECT_NE(printed.find("took more than its budget"), std::string::npos) << printed;
        }
        if (tags.opened) {
            EXPECT_LT(tags.durationSeconds.value_or(0), 10.0); // the song's own length, not the padding's
        }
        EXPECT_TRUE(readEmbeddedPictures(file(name)).isEmpty());
    }

    // A tagged song read with no budget left gets nothing; with the usual budget, all of it.
    const QString song = make(file("song.mp3"), AudioFileFormat::mp3);
    tag(song, "Title", "Artist", "Album", "Pop");
    testing::internal::CaptureStdout();
    // Each limit has to stop the read alone: first no bytes with five seconds to spare, then 1 MiB
    // with the time already over.
    EXPECT_FALSE(readAudioFileTags(song, TagReadBudget{0, std::chrono::seconds(5)}).opened);
    EXPECT_FALSE(readAudioFileTags(song, TagReadBudget{std::int64_t(1) << 20, std::chrono::seconds(-1)}).opened);
    testing::internal::GetCapturedStdout();
    // Shows that the song itself was readable and that the budget was what stopped the two reads
    // before.
    EXPECT_EQ(readAudioFileTags(song).title, QString("Title"));
}

TEST_F(AudioFileReadingTest, AnId3GenreNumberReadsAsItsName)
{
    const QString path = make(file("numbered.mp3"), AudioFileFormat::mp3);
    {
        // The inner block closes TagLib's file before the reader opens the same path.
        TagLib::MPEG::File mpeg(QFile::encodeName(path).constData());
        // ID3 allows a genre to be given as its number in the ID3v1 list, where 17 is Rock.
        mpeg.ID3v2Tag(true)->setGenre("17");
        ASSERT_TRUE(mpeg.save());
    }
    EXPECT_EQ(readAudioFileTags(path).genre, QString("Rock"));
}

TEST_F(AudioFileReadingTest, TheApeFrontCoverIsAPicture)
{
    const QByteArray image = pngImage(Qt::yellow, QSize(3, 3));
    const QString path = make(file("ape.mp3"), AudioFileFormat::mp3);
    {
        TagLib::MPEG::File mpeg(QFile::encodeName(path).constData());
        // An APE cover item is a file name, a zero byte and then the image, so the reader has to
        // skip past the zero to return the image bytes alone.
        TagLib::ByteVector item("cover.png");
        item.append('\0');
        item.append(bytes(image));
        mpeg.APETag(true)->setData("Cover Art (Front)", item);
        // Writes the APE tag and leaves any other tags in the file as they are.
        ASSERT_TRUE(mpeg.save(TagLib::MPEG::File::APE, TagLib::File::StripNone));
    }
    EXPECT_EQ(readEmbeddedArtwork(path), image);
    EXPECT_EQ(readAudioFileTags(path).artwork, image);
}
