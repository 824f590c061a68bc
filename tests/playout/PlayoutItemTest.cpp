/*
 * Pins down how a playout row gets its values: converted from a library song, converted from an
 * imaging item, or filled in field by field. The conversions are checked for what they copy, what
 * they default and which unusable numbers they replace. A row filled by hand gets its numbers
 * repaired by makeNumbersSafe, so that call has to come after the last assignment. One further
 * test covers identity, which rests on the id and not on the other fields.
 */
#include "imaging/ImagingItem.h"
#include "library/Song.h"
#include "playout/PlayoutItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestovane;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Leaves the silence trims, default trims, intro point and durationSeconds unassigned, so a test
// adds the ones it is about.
Song librarySong()
{
    Song song;
    song.url = QUrl::fromLocalFile("/music/Summer.mp3");
    song.title = "Summer";
    song.artist = "Alice";
    song.albumName = "Seasons";
    song.duration = "3:02";
    song.albumArt = QByteArray("art");
    song.albumArtPath = "/cache/summer.png";
    song.seguePointSeconds = 170;
    song.genre = "Pop";
    return song;
}

} // namespace

TEST(PlayoutItemTest, ItemFromSongCopiesTheSongAndStartsAsANewQueuedRow)
{
    const Song song = librarySong();
    const PlayoutItem item(song);
    EXPECT_FALSE(item.id.isNull());
    // The row gets an id of its own, so one song can stand in a log several times.
    EXPECT_NE(item.id, song.id);
    EXPECT_EQ(item.url, song.url);
    EXPECT_EQ(item.title, "Summer");
    EXPECT_EQ(item.artist, "Alice");
    EXPECT_EQ(item.albumName, "Seasons");
    EXPECT_EQ(item.duration, "3:02");
    EXPECT_EQ(item.albumArt, song.albumArt);
    EXPECT_EQ(item.albumArtPath, song.albumArtPath);
    EXPECT_EQ(item.itemType, PlayoutItem::PlayoutItemType::song);
    EXPECT_EQ(item.status, PlayoutItem::PlayoutStatus::queued);
    EXPECT_EQ(item.scheduledTime, std::nullopt);
    EXPECT_EQ(item.segueToNext, SegueSettings());
    EXPECT_TRUE(item.publishMetadata);
    EXPECT_FALSE(item.isVoiceTrack || item.voiceTrackDuckingEnabled || item.stopAfter);
    EXPECT_EQ(item.introPointSeconds, std::nullopt);

    Song emptyArtist = song;
    emptyArtist.artist = "";
    // An optional that holds nothing is unequal to a value, so this passes only if the empty
    // artist is kept as present instead of being dropped.
    EXPECT_EQ(PlayoutItem(emptyArtist).artist, QString(""));
}

TEST(PlayoutItemTest, SongTrimsBecomeAScanOnlyWhenTheyDescribeAnAudiblePart)
{
    const struct {
        const char* name;
        std::optional<double> start, end, length;
        // No scan results when the start or length is missing, the start does not lie below the
        // end, the length is zero or a number is not finite. A part from 2.0 to 2.0 holds no
        // audio.
        bool scanned;
    } cases[] = {
        {"ordinary", 1.5, 180.0, 182.0, true},
        {"start equals end", 2.0, 2.0, 182.0, false},
        {"zero length", 1.5, 180.0, 0.0, false},
        {"no length", 1.5, 180.0, std::nullopt, false},
        {"no start", std::nullopt, 180.0, 182.0, false},
        {"infinite end", 1.5, infinity, infinity, false},
        {"not a number", notANumber, 180.0, 182.0, false},
    };
    for (const auto& c : cases) {
        Song song = librarySong();
        song.silenceTrimStart = c.start;
        song.silenceTrimEnd = c.end;
        song.durationSeconds = c.length;
        const PlayoutItem item(song);
        // Has to be an ASSERT: the dereference below would be undefined if an expected scan were
        // absent.
        ASSERT_EQ(item.silenceScan.has_value(), c.scanned) << c.name;
        if (c.scanned) {
            // The first three numbers come from the song; 0.75 is filled in by the conversion.
            EXPECT_EQ(*item.silenceScan, (SilenceScanResult{1.5, 180.0, 182.0, 0.75, std::nullopt, std::nullopt}));
        }
    }
}

TEST(PlayoutItemTest, SongDefaultTrimsAndIntroPointAreMadeSafe)
{
    const struct {
        std::optional<double> trim;
        // Finite trims of zero or more pass unchanged, so 2.5 stays 2.5; missing, negative and
        // non-finite ones become 0.
        double expected;
    } trims[] = {{2.5, 2.5}, {-1, 0}, {std::nullopt, 0}, {notANumber, 0}, {infinity, 0}, {0, 0}};
    for (const auto& c : trims) {
        Song song = librarySong();
        song.defaultTrimStartSeconds = c.trim;
        song.defaultTrimEndSeconds = c.trim;
        const PlayoutItem item(song);
        EXPECT_EQ(item.defaultTrimStartSeconds, c.expected) << c.trim.value_or(-99);
        EXPECT_EQ(item.defaultTrimEndSeconds, c.expected) << c.trim.value_or(-99);
    }

    Song withIntro = librarySong();
    withIntro.introPointSeconds = 12.5;
    EXPECT_EQ(PlayoutItem(withIntro).introPointSeconds, 12.5);
    // Unlike a trim, an unusable intro point turns into no value, since 0 would read as a real
    // point.
    withIntro.introPointSeconds = notANumber;
    EXPECT_EQ(PlayoutItem(withIntro).introPointSeconds, std::nullopt);
}

TEST(PlayoutItemTest, ImagingRowsTakeTheTypeNameAsArtistUnlessTheyPublish)
{
    ImagingItem cart;
    cart.url = QUrl::fromLocalFile("/imaging/Sweepers/ID.mp3");
    cart.title = "Station ID";
    cart.duration = "0:07";
    cart.type = ImagingType::sweeper;
    cart.publishMetadata = false;

    const PlayoutItem silent(cart);
    EXPECT_EQ(silent.itemType, PlayoutItem::PlayoutItemType::imaging);
    EXPECT_EQ(silent.artist, "Sweepers");
    EXPECT_FALSE(silent.publishMetadata);
    EXPECT_EQ(silent.title, "Station ID");
    EXPECT_EQ(silent.duration, "0:07");
    EXPECT_EQ(silent.albumName, std::nullopt);
    EXPECT_EQ(silent.silenceScan, std::nullopt);
    EXPECT_EQ(silent.segueToNext, SegueSettings());

    cart.type = ImagingType::promo;
    cart.publishMetadata = true;
    // The same cart is converted again with publishing on, and now the artist must stay empty, or
    // the type name would stand where a performer is expected.
    const PlayoutItem published(cart);
    EXPECT_EQ(published.artist, std::nullopt);
    EXPECT_TRUE(published.publishMetadata);
}

TEST(PlayoutItemTest, RowsAreIdentifiedByIdAlone)
{
    const Song song = librarySong();
    const PlayoutItem first(song);
    const PlayoutItem second(song);
    EXPECT_NE(first, second);

    // A copy keeps the id and stays equal after its fields change, so a test of field values must
    // compare the fields themselves.
    PlayoutItem edited = first;
    edited.status = PlayoutItem::PlayoutStatus::played;
    edited.segueToNext.overlapSeconds = 4;
    EXPECT_EQ(edited, first);
    // Equal rows must hash alike, or a QSet could hold the same row twice.
    EXPECT_EQ(qHash(edited), qHash(first));

    EXPECT_EQ(playoutStatusFromText(u"played"), PlayoutItem::PlayoutStatus::played);
    // Matching is case-sensitive, and unmatched text gives no value instead of a default status.
    EXPECT_EQ(playoutStatusFromText(u"Played"), std::nullopt);
    EXPECT_EQ(playoutStatusText(PlayoutItem::PlayoutStatus::playing), "playing");
    EXPECT_EQ(playoutItemTypeText(PlayoutItem::PlayoutItemType::imaging), "imaging");
}

TEST(PlayoutItemTest, RowsBuiltFromPartsCannotCarryNumbersThatCouldNotBeSaved)
{
    SegueSettings segue;
    segue.overlapSeconds = notANumber;
    segue.trackAVolumeEnd = infinity;
    segue.trackBGain = 2.0;
    // The infinite end costs the row its whole scan; the finite numbers beside it are not kept.
    SilenceScanResult brokenScan{0.0, infinity, 10.0, 1.0, std::nullopt, std::nullopt};

    PlayoutItem row;
    // Taken before the repair, to show that changing the numbers leaves the identity alone.
    const QUuid id = row.id;
    row.url = QUrl::fromLocalFile("/vt/vt-1.caf");
    row.isVoiceTrack = true;
    row.voiceTrackDuckingEnabled = true;
    row.segueToNext = segue;
    row.silenceScan = brokenScan;
    row.defaultTrimStartSeconds = notANumber;
    row.defaultTrimEndSeconds = -2.0;
    row.introPointSeconds = infinity;
    row.makeNumbersSafe();

    EXPECT_EQ(row.id, id);
    EXPECT_TRUE(row.isVoiceTrack);
    EXPECT_TRUE(row.voiceTrackDuckingEnabled);
    EXPECT_EQ(row.segueToNext.overlapSeconds, 0.0);
    // Each setting falls back to its own value, 0 for the overlap and 1 for this volume, while the
    // finite gain of 2.0 is kept although it is above 1.
    EXPECT_EQ(row.segueToNext.trackAVolumeEnd, 1.0);
    EXPECT_EQ(row.segueToNext.trackBGain, 2.0);
    EXPECT_EQ(row.silenceScan, std::nullopt);
    EXPECT_EQ(row.defaultTrimStartSeconds, 0.0);
    EXPECT_EQ(row.defaultTrimEndSeconds, 0.0);
    EXPECT_EQ(row.introPointSeconds, std::nullopt);
}
