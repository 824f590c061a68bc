/*
 * Checks how a Song is written to JSON and read back, and what makes two songs equal. A helper
 * builds one song with its fields filled, and each test changes a copy of it. The JSON tests pass
 * Song::encode and Song::decode to encodeRecord and decodeRecord, whose results are empty when a
 * record cannot be written or read. The last test uses no JSON and looks only at ids, equality and
 * hashes.
 */
#include "library/Song.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace kestovane;

namespace {

// The id is the one field not set here, so it is whatever a new Song starts with. The tests still
// read it back from the JSON.
Song fullSong()
{
    Song song;
    song.url = QUrl::fromLocalFile("/music/Alice & Bob - Summer.mp3");
    song.title = "Summer";
    song.artist = "Alice & Bob";
    song.albumName = "Seasons";
    song.genre = "Pop";
    song.duration = "3:07";
    song.durationSeconds = 187.2;
    song.silenceTrimStart = 0.4;
    song.silenceTrimEnd = 185.0;
    song.seguePointSeconds = 180.5;
    song.defaultTrimStartSeconds = 1.0;
    song.defaultTrimEndSeconds = 2.0;
    song.introPointSeconds = 12.5;
    // The length is given and the first byte is not valid UTF-8 on its own, so the art survives
    // only if the JSON form encodes bytes rather than text.
    song.albumArt = QByteArray("\x89PNG", 4);
    song.albumArtPath = "/cache/art/1.png";
    song.customBucket = "Summer Hits";
    song.importedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    song.isMetadataLoaded = true;
    return song;
}

} // namespace

TEST(SongTest, EveryFieldSurvivesTheJsonFormAndAbsentOnesAreLeftOut)
{
    const Song song = fullSong();
    const auto object = encodeRecord(song, &Song::encode);
    ASSERT_TRUE(object);
    // The 18 fields set in fullSong plus the id make 19 keys. A field added to the JSON form
    // changes this number and needs its own line below.
    EXPECT_EQ(object->size(), 19);
    const auto back = decodeRecord(*object, &Song::decode);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, song.id);
    EXPECT_EQ(back->url, song.url);
    EXPECT_EQ(back->title, song.title);
    EXPECT_EQ(back->artist, song.artist);
    EXPECT_EQ(back->albumName, song.albumName);
    EXPECT_EQ(back->genre, song.genre);
    EXPECT_EQ(back->duration, song.duration);
    EXPECT_EQ(back->durationSeconds, song.durationSeconds);
    EXPECT_EQ(back->silenceTrimStart, song.silenceTrimStart);
    EXPECT_EQ(back->silenceTrimEnd, song.silenceTrimEnd);
    EXPECT_EQ(back->seguePointSeconds, song.seguePointSeconds);
    EXPECT_EQ(back->defaultTrimStartSeconds, song.defaultTrimStartSeconds);
    EXPECT_EQ(back->defaultTrimEndSeconds, song.defaultTrimEndSeconds);
    EXPECT_EQ(back->introPointSeconds, song.introPointSeconds);
    EXPECT_EQ(back->albumArt, song.albumArt);
    EXPECT_EQ(back->albumArtPath, song.albumArtPath);
    EXPECT_EQ(back->customBucket, song.customBucket);
    EXPECT_EQ(back->importedAt, song.importedAt);
    EXPECT_TRUE(back->isMetadataLoaded);

    // An unset optional must leave its key out altogether, not write a null.
    Song bare = fullSong();
    bare.albumName.reset();
    bare.introPointSeconds.reset();
    const auto bareObject = encodeRecord(bare, &Song::encode);
    EXPECT_FALSE(bareObject->contains("albumName"));
    EXPECT_FALSE(bareObject->contains("introPointSeconds"));
}

TEST(SongTest, RequiredKeysAndKindsAreChecked)
{
    const QJsonObject full = *encodeRecord(fullSong(), &Song::encode);
    for (const char* key : {"id", "url", "title", "artist", "isMetadataLoaded"}) {
        QJsonObject missing = full;
        missing.remove(key);
        EXPECT_FALSE(decodeRecord(missing, &Song::decode)) << key;
    }
    // A null for an optional key reads as an unset field, whereas a value of the wrong kind, such
    // as the text "187" for a number, rejects the whole record.
    QJsonObject nullAlbum = full;
    nullAlbum["albumName"] = QJsonValue::Null;
    EXPECT_EQ(decodeRecord(nullAlbum, &Song::decode)->albumName, std::nullopt);
    QJsonObject wrongKind = full;
    wrongKind["durationSeconds"] = "187";
    EXPECT_FALSE(decodeRecord(wrongKind, &Song::decode));
    QJsonObject lowerCaseID = full;
    // The ids are compared as QUuid values because the letter case of the text form carries no
    // meaning.
    lowerCaseID["id"] = full["id"].toString().toLower();
    EXPECT_EQ(decodeRecord(lowerCaseID, &Song::decode)->id, QUuid(full["id"].toString()));
}

TEST(SongTest, SongsAreTheSameRowExactlyWhenTheirIdsAreEqual)
{
    Song song = fullSong();
    Song retitled = song;
    retitled.title = "Winter";
    EXPECT_EQ(song, retitled);
    // Equal songs must hash alike or a QHash or QSet would hold the same row twice.
    EXPECT_EQ(qHash(song), qHash(retitled));
    Song twin = song;
    twin.id = QUuid::createUuid();
    EXPECT_NE(song, twin);
}
