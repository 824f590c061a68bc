/*
 * Checks how library records are read from JSON, written back and compared. Most tests build
 * records in memory, encode them, decode the bytes and compare the two ends, while some feed
 * literal JSON to reach input the encoder would not write. The song cache tests go furthest,
 * following one file from its bytes to records, their order, finished songs and a lookup index
 * that must agree position by position. The others cover custom buckets, duplicate keys and tool
 * titles, where the question is which inputs count as equal. The tests share no state and can run
 * in any order.
 */
#include "library/LibrarySongIndex.h"
#include "library/LibraryToolKind.h"
#include "library/MetadataCacheFile.h"
#include "library/MusicCustomizationStore.h"
#include "library/SongCache.h"
#include "library/SongDuplicateKey.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/KeyedRecords.h"
#include "platform/foundation/RecordFields.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>

using namespace kestovane;

namespace {

// The tag title is padded on purpose, so a test can tell a title returned as stored from one that
// was trimmed. The artist has no padding and no override, so it must come out the same in each
// case.
SongCache record(std::optional<QString> titleOverride, std::optional<QString> albumName,
    std::optional<QString> albumNameOverride)
{
    SongCache entry;
    entry.title = QStringLiteral(" Tag Title ");
    entry.artist = QStringLiteral("Tag Artist");
    entry.titleOverride = std::move(titleOverride);
    entry.albumName = std::move(albumName);
    entry.albumNameOverride = std::move(albumNameOverride);
    return entry;
}

} // namespace

TEST(SongCacheTest, EffectiveTagsFollowTheOverrideRules)
{
    struct Case {
        const char* name;
        SongCache entry;
        QString title;
        std::optional<QString> album;
    };
    // The two overrides treat blank text differently. A blank title override is ignored and the
    // tag title comes back with its spaces, while a blank album override still counts and removes
    // the album. An optional holding QString() is therefore not the same as std::nullopt: with
    // album "Album" the first gives no album, the second gives "Album".
    const Case cases[] = {
        {"no overrides", record(std::nullopt, QStringLiteral(" Album "), std::nullopt), QStringLiteral(" Tag Title "), QStringLiteral("Album")},
        {"blank title override keeps the tag as stored", record(QStringLiteral("  "), std::nullopt, std::nullopt), QStringLiteral(" Tag Title "), std::nullopt},
        {"padded title override is trimmed", record(QStringLiteral("  New Title \n"), std::nullopt, std::nullopt), QStringLiteral("New Title"), std::nullopt},
        {"blank album override clears the album", record(std::nullopt, QStringLiteral("Album"), QStringLiteral("  ")), QStringLiteral(" Tag Title "), std::nullopt},
        {"empty album override clears the album", record(std::nullopt, QStringLiteral("Album"), QString()), QStringLiteral(" Tag Title "), std::nullopt},
        {"album of spaces is no album", record(std::nullopt, QStringLiteral("   "), std::nullopt), QStringLiteral(" Tag Title "), std::nullopt},
        {"album override wins", record(std::nullopt, QStringLiteral("Album"), QStringLiteral(" Other ")), QStringLiteral(" Tag Title "), QStringLiteral("Other")},
    };
    for (const Case& c : cases) {
        // Names the failing row in the test output, since all rows share the same three checks.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.entry.effectiveTitle(), c.title);
        EXPECT_EQ(c.entry.effectiveAlbumName(), c.album);
        EXPECT_EQ(c.entry.effectiveArtist(), QStringLiteral("Tag Artist"));
    }
}

TEST(SongCacheTest, DecodingNeedsTitleAndArtistOnlyAndNeverKeepsANonFiniteNumber)
{
    QString error;
    // The error text is passed along so that a failed decode explains itself in the assertion
    // message.
    auto minimal = decodeRecord(QJsonObject{{"title", "T"}, {"artist", "A"}}, SongCache::decode, &error);
    ASSERT_TRUE(minimal) << error.toStdString();
    EXPECT_FALSE(minimal->albumName);
    EXPECT_FALSE(minimal->durationSeconds);
    EXPECT_FALSE(minimal->importedAt);

    // A required field that is absent and one of the wrong type both reject the whole record,
    // unlike the optional numbers below.
    EXPECT_FALSE(decodeRecord(QJsonObject{{"title", "T"}}, SongCache::decode));
    EXPECT_FALSE(decodeRecord(QJsonObject{{"title", "T"}, {"artist", 3}}, SongCache::decode));

    // A non-finite number goes; the record stays.
    auto infinite = decodeRecord(QJsonObject{{"title", "T"}, {"artist", "A"}, {"durationSeconds", qInf()}, {"introPointSeconds", QJsonValue()}},
        SongCache::decode, &error);
    // The object is built in memory because JSON text has no way to write infinity. The null intro
    // point takes the same path as a missing one: the field stays empty and the record survives.
    ASSERT_TRUE(infinite) << error.toStdString();
    EXPECT_FALSE(infinite->durationSeconds);
    EXPECT_FALSE(infinite->introPointSeconds);
}

TEST(SongCacheTest, MetadataFileRoundTripsKeysThatNeedEscaping)
{
    QHash<QString, SongCache> entries;
    SongCache entry;
    entry.title = QStringLiteral("Ti\"tle");
    entry.artist = QStringLiteral("Ärtist");
    // 187.25 is exact in binary and short in decimal, so plain equality is enough after the trip
    // through text.
    entry.durationSeconds = 187.25;
    entry.importedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // The key holds quotes, a backslash, a tab and a non-ASCII letter. It must come back character
    // for character, because the lookup below uses the same path.
    entries.insert(QStringLiteral("/music/a \"quoted\" \\ path\t\u00e9.mp3"), entry);
    entries.insert(QStringLiteral("/music/b.mp3"), entry);

    const auto decoded = MetadataCacheFile::decode(MetadataCacheFile::encode(entries));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->skipped, 0);
    ASSERT_EQ(decoded->entries.keys().size(), 2);
    const SongCache back = decoded->entries.value(QStringLiteral("/music/a \"quoted\" \\ path\t\u00e9.mp3"));
    EXPECT_EQ(back.title, entry.title);
    EXPECT_EQ(back.artist, entry.artist);
    EXPECT_EQ(back.durationSeconds, entry.durationSeconds);
    EXPECT_EQ(back.importedAt, entry.importedAt);
}

// The file holds its records in path order (case aside), and reading it tells that order, which a
// start uses in place of sorting.
TEST(SongCacheTest, MetadataFileIsWrittenInPathOrderAndReadBackInItsOrder)
{
    QHash<QString, SongCache> entries;
    SongCache entry;
    entry.title = QStringLiteral("T");
    entry.artist = QStringLiteral("A");
    // Case is ignored, so B falls between a and c; by raw bytes B and Zed would come first. Digits
    // compare as characters, not as numbers, which puts "c 10" before "c 9".
    const QStringList inPathOrder = {"/music/a/1.mp3", "/music/B/2.mp3", "/music/c 10.mp3", "/music/c 9.mp3", "/music/Zed.mp3"};
    for (auto path = inPathOrder.crbegin(); path != inPathOrder.crend(); ++path) {
        entries.insert(*path, entry);
    }
    const QByteArray bytes = MetadataCacheFile::encode(entries);
    // Starting at -1 lets the first path sit at any offset, and a path that is not found also
    // gives -1, which is not greater and so fails.
    qsizetype previous = -1;
    for (const QString& path : inPathOrder) {
        const qsizetype at = bytes.indexOf(path.toUtf8());
        EXPECT_GT(at, previous) << path.toStdString();
        previous = at;
    }
    const auto decoded = MetadataCacheFile::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->order, inPathOrder);
    // Here z stands before a, so the result shows that decoding reports the order it finds and
    // does not sort. The value 3 is not a record and its path is left out of the order.
    EXPECT_EQ(MetadataCacheFile::decode(R"({"/z.mp3":{"title":"T","artist":"A"},"/bad.mp3":3,"/a.mp3":{"title":"T","artist":"A"}})")->order,
        QStringList({"/z.mp3", "/a.mp3"})) << "as the file holds them, readable records only";
}

// A start shows the songs made as the song cache was decoded, a chunk of records per thread: the
// songs of the records in the file's order. A file out of path order, within a chunk or only where
// two chunks meet, gives none, and the import sorts the records itself.
TEST(SongCacheTest, DecodingTheFileMakesItsSongsOnlyWhenItIsInPathOrder)
{
    QHash<QString, SongCache> entries;
    // There must be enough records to fill more than one piece, which is asserted further down.
    // Every fifth one has an override and an album, so the songs have to use the effective tags
    // and not the raw ones.
    for (int i = 0; i < 2500; ++i) {
        SongCache entry;
        entry.title = QStringLiteral(" Song %1 ").arg(i);
        entry.artist = QStringLiteral("Artist %1").arg(i % 7);
        if (i % 5 == 0) {
            entry.titleOverride = QStringLiteral("Override %1").arg(i);
            entry.albumName = QStringLiteral(" Album %1 ").arg(i % 11);
        }
        entry.durationSeconds = 100.0 + i;
        entry.importedAt = QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC);
        // The folder comes from i % 7, so path order differs from counting order: the second path
        // is /music/0/00007.mp3, whose song is number 7, not number 1.
        entries.insert(QStringLiteral("/music/%1/%2.mp3").arg(i % 7).arg(i, 5, 10, QLatin1Char('0')), entry);
    }
    const auto decoded = MetadataCacheFile::decodeMakingSongs(MetadataCacheFile::encode(entries));
    ASSERT_TRUE(decoded);
    const CachedSongs& made = decoded->songsMadeWithIt;
    // These sizes are asserted, not just expected, because the loop reads the lists by position.
    ASSERT_EQ(made.songs.size(), entries.size());
    ASSERT_EQ(made.files.size(), entries.size());
    ASSERT_TRUE(made.made.servesAll(entries.size()));
    QSet<QUuid> ids;
    // Position i must mean the same song in the order, the files, the songs and the index records.
    // A shift by one in any of them would show up here.
    for (qsizetype i = 0; i < made.songs.size(); ++i) {
        const QString path = decoded->order.at(i);
        const SongCache& entry = decoded->entries[path];
        const Song& song = made.songs.at(i);
        ASSERT_EQ(made.files.at(i), QUrl::fromLocalFile(path));
        EXPECT_EQ(song.url, made.files.at(i));
        EXPECT_EQ(song.title, entry.effectiveTitle());
        EXPECT_EQ(song.artist, entry.effectiveArtist());
        EXPECT_EQ(song.albumName, entry.effectiveAlbumName());
        EXPECT_EQ(song.durationSeconds, entry.durationSeconds);
        EXPECT_EQ(song.importedAt, entry.importedAt);
        EXPECT_TRUE(song.isMetadataLoaded);
        EXPECT_EQ(song.id.version(), QUuid::Random);
        EXPECT_EQ(made.made.index->records().at(i).id, song.id);
        EXPECT_EQ(made.made.index->records().at(i).titleKey(), foldedLibraryKey(song.title));
        // The map leads back from an id to its position. The fallback -1 matches no position, so a
        // missing id fails too.
        EXPECT_EQ(made.made.positions.value(song.id, -1), i);
        ids.insert(song.id);
    }
    EXPECT_EQ(ids.size(), made.songs.size()) << "every song an id of its own";

    QStringList reversed = decoded->order;
    std::reverse(reversed.begin(), reversed.end());
    // The last song of the file's first piece and the first of the next.
    const QByteArray file = MetadataCacheFile::encode(entries);
    // The piece boundary is taken from the same splitter and size constant, so the test follows
    // them if they change. Counting opening quotes followed by /music/ up to the end of the first
    // piece gives its number of records.
    const auto pieces = keyed_records_detail::memberPieces(file, keyed_records_detail::kPieceBytes);
    ASSERT_GE(pieces.size(), 2u);
    const qsizetype inFirstPiece = file.first(pieces.front().end).count("\"/music/");
    QStringList swappedAtAnEdge = decoded->order;
    // With n records in the first piece, positions n-1 and n trade places. The paths then still
    // rise up to n-1 and again from n onward, and only the step between the two falls, so checking
    // each piece alone would not notice it.
    swappedAtAnEdge.swapItemsAt(inFirstPiece - 1, inFirstPiece);
    for (const QStringList& order : {reversed, swappedAtAnEdge}) {
        // The plain encoder sorts by path, so a file in the wrong order has to be written with an
        // explicit order. All records must still load from it; only the ready-made songs are
        // withheld.
        const auto outOfOrder = MetadataCacheFile::decodeMakingSongs(encodeKeyedRecordsInOrder(entries, order, SongCache::fields()));
        ASSERT_TRUE(outOfOrder);
        EXPECT_EQ(outOfOrder->entries.size(), entries.size());
        EXPECT_TRUE(outOfOrder->songsMadeWithIt.songs.isEmpty());
    }
}

// A library repeats its artists, albums and genres from song to song: the song cache reads each
// such text into one copy that its records share.
TEST(SongCacheTest, ReadingTheFileSharesTheTextsThatRepeatFromRecordToRecord)
{
    QHash<QString, SongCache> entries;
    for (const QString& path : {QStringLiteral("/music/1.mp3"), QStringLiteral("/music/2.mp3")}) {
        SongCache entry;
        // The titles are equal as well but are not in the table below, so this test promises
        // nothing about sharing them.
        entry.title = QStringLiteral("Same Title");
        entry.artist = QStringLiteral("The Artist");
        entry.albumName = QStringLiteral("The Album");
        entry.genre = QStringLiteral("Rock");
        entry.duration = QStringLiteral("3:15");
        entry.artistOverride = QStringLiteral("Other Artist");
        entry.albumNameOverride = QStringLiteral("Other Album");
        entry.genreOverride = QStringLiteral("Pop");
        entry.customBucket = QStringLiteral("Folder");
        entries.insert(path, entry);
    }
    const auto decoded = MetadataCacheFile::decode(MetadataCacheFile::encode(entries));
    ASSERT_TRUE(decoded);
    // QString shares its buffer between copies, so the address comparison below holds even when
    // value() hands out a copy of the record.
    const SongCache& first = decoded->entries.value(QStringLiteral("/music/1.mp3"));
    const SongCache& second = decoded->entries.value(QStringLiteral("/music/2.mp3"));
    const struct {
        const char* field;
        const QString& first;
        const QString& second;
    } shared[] = {
        {"artist", first.artist, second.artist},
        {"albumName", *first.albumName, *second.albumName},
        {"genre", *first.genre, *second.genre},
        {"duration", *first.duration, *second.duration},
        {"artistOverride", *first.artistOverride, *second.artistOverride},
        {"albumNameOverride", *first.albumNameOverride, *second.albumNameOverride},
        {"genreOverride", *first.genreOverride, *second.genreOverride},
        {"customBucket", *first.customBucket, *second.customBucket},
    };
    for (const auto& text : shared) {
        EXPECT_EQ(text.first, text.second) << text.field;
        // Equal text would also pass with two separate copies. Comparing the buffer addresses is
        // what proves there is one.
        EXPECT_EQ(text.first.constData(), text.second.constData()) << text.field << " is one copy";
    }
}

TEST(MusicCustomBucketTest, ReadsIdsInEitherCaseAndDefaultsTheSymbol)
{
    // The three buckets differ in one respect each: a lower-case id with no symbol, a null symbol,
    // and no colour. An absent and a null symbol both get the default, but a missing colour drops
    // the bucket and adds one to the skipped count.
    const auto store = MusicCustomizationStore::fromJson(R"({"buckets":[
        {"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","name":"Drive","colorHex":"#3B82F6"},
        {"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3302","name":"Night","colorHex":"#000000","iconSymbol":null},
        {"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3303","name":"Moon","iconSymbol":"moon"}]})");
    ASSERT_TRUE(store);
    ASSERT_EQ(store->buckets.size(), 2);
    EXPECT_EQ(store->skipped, 1) << "a bucket without colorHex is skipped";
    EXPECT_EQ(store->buckets[0].iconSymbol, "folder.fill");
    EXPECT_EQ(store->buckets[1].iconSymbol, "folder.fill");
    EXPECT_EQ(store->buckets[0].id, QUuid("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"));

    // A bad bucket is skipped on its own, but a document without the buckets list fails as a
    // whole.
    EXPECT_FALSE(MusicCustomizationStore::fromJson(R"({"folders":[]})"));

    const QByteArray written = *MusicCustomizationStore::toJson({store->buckets});
    // The id was read in lower case and is written in upper case, and the default symbol is
    // written out even though the input had none.
    EXPECT_TRUE(written.contains("\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\"")) << written.constData();
    EXPECT_TRUE(written.contains("\"iconSymbol\":\"folder.fill\""));
}

TEST(MusicCustomBucketTest, CanonicallyEquivalentNamesAreEqualAndHashAlike)
{
    MusicCustomBucket composed;
    composed.name = QStringLiteral("Caf\u00e9");
    composed.colorHex = "#FFFFFF";
    // Copying first keeps all other fields the same, so only the spelling of the name differs: one
    // accented letter against a plain e followed by a combining accent. Equal values must hash
    // alike, or a hash lookup would miss one of them.
    MusicCustomBucket decomposed = composed;
    decomposed.name = QStringLiteral("Cafe\u0301");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed), qHash(decomposed));
    decomposed.iconSymbol = "star";
    EXPECT_FALSE(composed == decomposed);
}

TEST(SongDuplicateKeyTest, RoundsMillisecondsHalfAwayFromZeroAndFoldsTexts)
{
    // 1.0625 is exact in binary, so this is a true tie at 1062.5 ms; rounding half to even would
    // give 1062. A missing or NaN duration counts as 0.
    EXPECT_EQ(SongDuplicateKey::millisecondsOf(1.0625), 1063);
    EXPECT_EQ(SongDuplicateKey::millisecondsOf(1.0624), 1062);
    EXPECT_EQ(SongDuplicateKey::millisecondsOf(std::nullopt), 0);
    EXPECT_EQ(SongDuplicateKey::millisecondsOf(std::nan("")), 0);

    const SongDuplicateKey a = SongDuplicateKey::make(QStringLiteral(" Éclair "), QStringLiteral("ABBA"), 200.0);
    // Accent, case and outer white space are folded away, and 200.0004 s rounds to 200000 ms like
    // 200.0 s. The 200.002 s below gives 200002 ms and so a different key.
    const SongDuplicateKey b = SongDuplicateKey::make(QStringLiteral("eclair"), QStringLiteral(" abba\n"), 200.0004);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(a == SongDuplicateKey::make(QStringLiteral("eclair"), QStringLiteral("abba"), 200.002));
}

TEST(LibraryToolKindTest, OnlyTheExactTitleBuildsAKind)
{
    EXPECT_EQ(libraryToolKindFromTitle("Missing Files"), LibraryToolKind::missingFiles);
    EXPECT_EQ(libraryToolKindFromTitle("Possible Duplicates"), LibraryToolKind::duplicates);
    EXPECT_FALSE(libraryToolKindFromTitle("missing files"));
    EXPECT_EQ(allLibraryToolKinds().size(), 5);
    // Checking the last entry along with the count ties down the end of the list's order as well
    // as its size.
    EXPECT_EQ(title(allLibraryToolKinds().last()), "Suspicious Durations");
}
