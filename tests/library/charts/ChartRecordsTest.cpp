// The chart and playlist records: their JSON form in the cache files, the kinds and the errors.

#include "library/charts/MusicChartKind.h"
#include "library/charts/MusicChartTrack.h"
#include "library/charts/SpotifyPlaylistRecord.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kestovane {
namespace {

// The optional fields are filled too, so one that is lost in writing or reading makes the round
// trip differ.
MusicChartTrack fullRow()
{
    MusicChartTrack row;
    row.id = "4abcXYZ";
    row.rank = 3;
    row.title = "Río";
    row.artist = "Café Sol";
    row.albumName = "Album";
    row.durationMS = 215000;
    row.artworkURL = QUrl("https://img.example/a.jpg");
    row.previewURL = QUrl("https://audio.example/p.mp3");
    row.spotifyURL = QUrl("https://open.example/track/4abcXYZ");
    return row;
}

TEST(ChartRecordsTest, ACacheRoundTripKeepsRowsAndDate)
{
    MusicChartTrack bare;
    bare.id = "shazamGlobal-2-a-b";
    bare.rank = 2;
    bare.title = "B";
    bare.artist = "A";
    // The extra 250 milliseconds check that the fraction of a second survives, since the date is
    // stored as a number of seconds.
    const MusicChartCache cache{QDateTime::fromSecsSinceEpoch(1765000000, Qt::UTC).addMSecs(250), {fullRow(), bare}};
    const std::optional<QByteArray> bytes = cache.encoded();
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->contains('\n')) << "compact";
    // Decoding gives an optional, so a failed read differs from the cache and fails here as well.
    EXPECT_EQ(MusicChartCache::decoded(*bytes), cache);

    const QJsonObject bareObject = QJsonDocument::fromJson(*bytes).object()["tracks"].toArray().at(1).toObject();
    // QJsonObject lists its keys in alphabetical order, whatever order they were written in.
    EXPECT_EQ(bareObject.keys(), (QStringList{"artist", "id", "rank", "title"})) << "absent optionals are left out";
}

TEST(ChartRecordsTest, ACacheWrittenByHandLoadsAndBadOnesDoNot)
{
    // Seconds since 2001-01-01: 787000000.5 is 2025-12-10 18:26:40.5 UTC.
    const QByteArray byHand = R"({"fetchedAt":787000000.5,"unknown":{"x":1},"tracks":[
        {"id":"a","rank":1,"title":"T","artist":"A","durationMS":1000,"artworkURL":"https://img.example/1.jpg","albumName":null,"extra":true}]})";
    const std::optional<MusicChartCache> cache = MusicChartCache::decoded(byHand);
    ASSERT_TRUE(cache);
    // The stored number is compared through the same conversion the JSON form uses, so the half
    // second counts too.
    EXPECT_EQ(cache->fetchedAt, dateFromSecondsSinceReferenceDate(787000000.5));
    ASSERT_EQ(cache->tracks.size(), 1);
    EXPECT_EQ(cache->tracks.first().durationMS, 1000);
    EXPECT_EQ(cache->tracks.first().albumName, std::nullopt) << "null reads as absent";
    EXPECT_EQ(cache->tracks.first().artworkURL, QUrl("https://img.example/1.jpg"));

    // In turn: no date, a rank given as text, a row without a title, an array in place of the
    // object, and bytes that are no JSON at all. One bad row rejects the whole cache, since a
    // chart can be fetched again.
    const QByteArray unreadable[] = {
        R"({"tracks":[]})",
        R"({"fetchedAt":1,"tracks":[{"id":"a","rank":"1","title":"T","artist":"A"}]})",
        R"({"fetchedAt":1,"tracks":[{"id":"a","rank":1,"artist":"A"}]})",
        R"([])",
        "not json",
    };
    for (const QByteArray& bytes : unreadable) {
        EXPECT_EQ(MusicChartCache::decoded(bytes), std::nullopt) << bytes.constData();
    }
}

TEST(ChartRecordsTest, PlaylistRecordsKeepTheirOptionalFieldsAbsent)
{
    // Only the required keys are given. Writing the record again must produce the same three, with
    // no nulls for the track count or the artwork.
    const QJsonObject object = QJsonDocument::fromJson(R"({"id":"p1","title":"Mix","url":"https://open.example/playlist/p1"})").object();
    const std::optional<SpotifyPlaylistRecord> record = decodeRecord(object, SpotifyPlaylistRecord::decode);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->trackCount, std::nullopt);
    EXPECT_EQ(record->artworkURL, std::nullopt);
    const std::optional<QJsonObject> written = encodeRecord(*record, SpotifyPlaylistRecord::encode);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->keys(), (QStringList{"id", "title", "url"}));
}

TEST(ChartRecordsTest, KindsAndErrorsSayWhatTheOperatorReads)
{
    // Raw values match by exact letter case, so "ItunesGlobal" is no kind.
    EXPECT_EQ(musicChartKindFromRawValue("itunesGlobal"), MusicChartKind::itunesGlobal);
    EXPECT_EQ(musicChartKindFromRawValue("ItunesGlobal"), std::nullopt);
    EXPECT_EQ(emptyStateText(MusicChartKind::shazamGlobal), "Shazam Global will appear after the first sync.");
    // The file name contains the kind's raw value. Renaming a raw value would leave the cache
    // files already on disk unread.
    EXPECT_EQ(cacheFileName(MusicChartKind::billboardHot100), "music-chart-billboardHot100.json");
    EXPECT_EQ(allMusicChartKinds().front(), MusicChartKind::spotifyGlobalTop50);
    EXPECT_EQ(title(MusicChartKind::appleMusicGlobal), "Apple Music Global");
    EXPECT_EQ(message(SpotifyPlaylistImportError::invalidLink), "Paste a Spotify playlist link.");
    EXPECT_EQ(message(SpotifyPlaylistImportError::unavailable), "Kestovane could not read that public playlist.");
}

} // namespace
} // namespace kestovane
