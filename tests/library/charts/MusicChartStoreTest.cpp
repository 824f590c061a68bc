// The chart store over pages served on 127.0.0.1: what it loads, when it fetches, what it keeps
// when a fetch gives nothing, and how playlists are added and removed.

#include "ChartsTestSupport.h"
#include "LocalHttpServer.h"
#include "PlaylistFixtures.h"
#include "TestHome.h"
#include "library/charts/MusicChartStore.h"
#include "library/charts/PublicPlaylistFetch.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/ServiceBaseAddress.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

// A second id for tests that need two playlists, or one that the store does not hold.
const QString kOtherID = QStringLiteral("2ZZZZZZZZZZZZZZZZZZZZZ");

MusicChartTrack row(const QString& id, const QString& title = QStringLiteral("Song"))
{
    MusicChartTrack track;
    track.id = id;
    track.rank = 1;
    track.title = title;
    track.artist = QStringLiteral("Ana");
    return track;
}

// The ids run from prefix1 to prefix<count>, while rank, title and artist are the same in each
// row. Comparing two lists therefore checks the ids and their order.
ChartRows rows(int count, const QString& prefix = QStringLiteral("r"))
{
    ChartRows list;
    for (int i = 1; i <= count; ++i) {
        list.append(row(prefix + QString::number(i)));
    }
    return list;
}

// A file that cannot be opened reads as empty, so compare with known content to tell whether it
// exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses two servers, one for the chart and playlist pages and one for the web service, so a test
// can see which of them was asked. The stores work in a folder under the test's home, and a second
// store on the same folder shows what reached the disk.
class MusicChartStoreTest : public KestovaneTest {
protected:
    MusicChartStoreTest()
    {
        useChartPagesAt(pages.baseURL());
        UserDefaults::standard().setString(QString::fromLatin1(kWebServiceBaseURLKey), service.baseURL());
    }

    QString folder() const { return home.file(QStringLiteral("Kestovane")); }
    QString pathOf(const QString& name) const { return QDir(folder()).filePath(name); }

    // The age is counted from the test clock, and a negative one gives a date in the future. Call
    // this before building the store, which reads its files as it is constructed.
    void writeCache(const QString& name, const ChartRows& tracks, double secondsAgo)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(writeFileAtomically(pathOf(name), *MusicChartCache{clock.now().addMSecs(qint64(-secondsAgo * 1000)), tracks}.encoded()));
    }

    // Writes the saved playlists as the store would find them at its next start. Without a record
    // here, the store does not know a playlist and will not refresh it.
    void writeRecords(const QList<SpotifyPlaylistRecord>& records)
    {
        ASSERT_TRUE(writeFileAtomically(pathOf(MusicChartStore::kPlaylistRecordsFileName),
            toCompactJson(encodeRecordList(records, SpotifyPlaylistRecord::encode).array)));
    }

    static SpotifyPlaylistRecord record(const QString& id, const QString& title, std::optional<qint64> count = std::nullopt)
    {
        return SpotifyPlaylistRecord{id, title, playlistPageURL(id), std::nullopt, count};
    }

    // Returns at once when no refresh is running, so a test that expects one must check
    // isRefreshing before calling this.
    void waitForChart(MusicChartStore& store, MusicChartKind kind)
    {
        EXPECT_TRUE(processEventsUntil([&] { return !store.isRefreshing(kind); }, 15000));
    }

    // Turns the callback into a return value by running the event loop until the outcome arrives.
    // It uses EXPECT because ASSERT works only in functions that return nothing.
    MusicChartStore::AddOutcome add(MusicChartStore& store, const QString& link, const std::optional<QString>& token = {})
    {
        std::optional<MusicChartStore::AddOutcome> outcome;
        store.addPlaylist(link, token, [&outcome](const MusicChartStore::AddOutcome& o) { outcome = o; });
        EXPECT_TRUE(processEventsUntil([&] { return outcome.has_value(); }, 15000));
        // Without an answer in time the failure is already recorded, and "unavailable" only gives
        // the caller something to hold.
        return outcome.value_or(SpotifyPlaylistImportError::unavailable);
    }

    // Serving the same id again replaces its page, which is how a test makes a playlist grow. The
    // prefix keeps the track ids of two playlists apart.
    void servePlaylist(const QString& id, const QString& title, int count, const QString& prefix = QStringLiteral("e"))
    {
        QJsonArray entries;
        for (int i = 1; i <= count; ++i) {
            entries.append(initialStateEntry(QStringLiteral("spotify:track:%1%2").arg(prefix).arg(i), QStringLiteral("Song %1").arg(i), {"Ana"}));
        }
        QJsonObject entity = initialStateEntity(entries);
        entity["name"] = title;
        pages.bodyByPath.insert("/playlist/" + id.toLatin1(), playlistPage(entity, {}, id));
    }

    LocalHttpServer pages;
    LocalHttpServer service;
};

// The limit is inclusive: 3599 seconds is fresh and 3600 is stale. A date ahead of the clock has a
// negative age and counts as fresh, and an empty list is fetched however new it is.
TEST_F(MusicChartStoreTest, AChartIsFetchedOnlyWhenItsRowsAreAnHourOldOrMissing)
{
    const struct {
        const char* name;
        int rowCount;
        double secondsAgo;
        bool fetches;
    } cases[] = {
        {"3599 s old", 1, 3599, false},
        {"3600 s old", 1, 3600, true},
        {"an hour ahead of the clock", 1, -3600, false},
        {"an empty cached list", 0, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeCache(cacheFileName(MusicChartKind::shazamGlobal), rows(c.rowCount), c.secondsAgo);
        MusicChartStore store(folder(), nullptr);
        store.refreshChartIfStale(MusicChartKind::shazamGlobal);
        // Checked before the event loop runs, because the refresh is marked as running within the
        // call itself.
        EXPECT_EQ(store.isRefreshing(MusicChartKind::shazamGlobal), c.fetches);
        // Lets the job end before the store goes out of scope and the next case rewrites the file.
        waitForChart(store, MusicChartKind::shazamGlobal);
    }
}

TEST_F(MusicChartStoreTest, AForcedRefreshReplacesTheRunningJobAndPublishesItsRows)
{
    MusicChartStore store(folder(), nullptr);
    int published = 0;
    QObject::connect(&store, &MusicChartStore::tracksByKindChanged, [&published] { ++published; });
    // The server takes requests but leaves them open, so the first job stays running for as long
    // as the test needs.
    pages.answer = false;
    store.refreshChart(MusicChartKind::itunesGlobal, false);
    // The first request must have arrived, or a count of one further down could not tell a second
    // job from a late first one.
    ASSERT_TRUE(processEventsUntil([&] { return pages.paths.size() == 1; }, 15000));
    store.refreshChart(MusicChartKind::itunesGlobal, false);
    store.refreshChartIfStale(MusicChartKind::itunesGlobal);
    processEvents();
    EXPECT_EQ(pages.paths.size(), 1) << "an unforced refresh leaves the running job alone";

    pages.answer = true;
    pages.body = aggregatorPage(aggregatorRow(1, "Ana - New"));
    // Forcing drops the job still waiting and sends a second request, which the server now
    // answers.
    store.refreshChart(MusicChartKind::itunesGlobal, true);
    waitForChart(store, MusicChartKind::itunesGlobal);
    EXPECT_EQ(pages.paths.size(), 2);
    ASSERT_EQ(store.tracksByKind().value(MusicChartKind::itunesGlobal).size(), 1);
    EXPECT_EQ(store.tracksByKind().value(MusicChartKind::itunesGlobal).first().title, "New");
    EXPECT_EQ(store.fetchedAtByKind().value(MusicChartKind::itunesGlobal), clock.now());
    // A single signal shows that the replaced job published nothing of its own.
    EXPECT_EQ(published, 1);

    MusicChartStore reloaded(folder(), nullptr);
    EXPECT_EQ(reloaded.tracksByKind(), store.tracksByKind()) << "the cache file holds the rows";
}

// A page that gives no rows is treated as a failed fetch and not as an empty chart. The file is
// compared byte by byte, so writing the old rows back with a new date would fail too.
TEST_F(MusicChartStoreTest, AFetchWithoutRowsKeepsRowsDateAndFile)
{
    writeCache(cacheFileName(MusicChartKind::billboardHot100), rows(3), 7200);
    const QByteArray before = readAll(pathOf(cacheFileName(MusicChartKind::billboardHot100)));
    MusicChartStore store(folder(), nullptr);
    const QDateTime date = store.fetchedAtByKind().value(MusicChartKind::billboardHot100);
    pages.body = "<html>the markup changed</html>";
    store.refreshChart(MusicChartKind::billboardHot100, true);
    waitForChart(store, MusicChartKind::billboardHot100);
    EXPECT_EQ(pages.paths, QList<QByteArray>{"/charts/hot-100/"});
    EXPECT_EQ(store.tracksByKind().value(MusicChartKind::billboardHot100), rows(3));
    EXPECT_EQ(store.fetchedAtByKind().value(MusicChartKind::billboardHot100), date);
    EXPECT_EQ(readAll(pathOf(cacheFileName(MusicChartKind::billboardHot100))), before);
}

// The daily chart decides which tracks are in the list and their ranks, and the playlist page adds
// album and duration to rows with the same track id. The playlist alone gives nothing, which the
// first refresh shows.
TEST_F(MusicChartStoreTest, TheTop50TakesThePlaylistsDetailsAndNeedsTheDailyChart)
{
    QByteArray daily;
    for (int i = 1; i <= 50; ++i) {
        daily += aggregatorRow(i, "Ana - <a href=\"../track/e" + QByteArray::number(i) + ".html\">Song</a>");
    }
    QJsonArray entries;
    for (int i = 1; i <= 50; ++i) {
        QJsonObject entry = initialStateEntry(QStringLiteral("spotify:track:e%1").arg(i), "Song", {"Ana"});
        // QJsonObject hands out copies, so the changed data has to be put back into the entry
        // below.
        QJsonObject data = entry["itemV2"].toObject()["data"].toObject();
        data["albumOfTrack"] = QJsonObject{{"name", QStringLiteral("Album %1").arg(i)}};
        data["duration"] = QJsonObject{{"totalMilliseconds", 1000 * i}};
        entry["itemV2"] = QJsonObject{{"data", data}};
        entries.append(entry);
    }
    pages.bodyByPath.insert("/playlist/" + QByteArray(kTop50PlaylistID), playlistPage(initialStateEntity(entries), {}, kTop50PlaylistID));
    MusicChartStore store(folder(), nullptr);
    store.refreshChart(MusicChartKind::spotifyGlobalTop50, false);
    waitForChart(store, MusicChartKind::spotifyGlobalTop50);
    EXPECT_TRUE(store.tracksByKind().value(MusicChartKind::spotifyGlobalTop50).isEmpty()) << "no daily chart, no rows";

    pages.bodyByPath.insert("/spotify/country/global_daily.html", aggregatorPage(daily));
    // An unforced refresh is enough, because the first job has ended and left no rows behind.
    store.refreshChart(MusicChartKind::spotifyGlobalTop50, false);
    waitForChart(store, MusicChartKind::spotifyGlobalTop50);
    const ChartRows top = store.tracksByKind().value(MusicChartKind::spotifyGlobalTop50);
    ASSERT_EQ(top.size(), 50);
    // Position 6 is rank 7. Its link gives the id "e7", which finds playlist entry 7 with "Album
    // 7" and 1000 * 7 = 7000 milliseconds.
    EXPECT_EQ(top.at(6).id, "e7");
    EXPECT_EQ(top.at(6).albumName, QString("Album 7"));
    EXPECT_EQ(top.at(6).durationMS, 7000);
    EXPECT_EQ(top.at(6).rank, 7);
}

// Besides age, the number of rows can make a playlist stale. Exactly 100 rows without a declared
// count may be a list that was cut short, and 80 rows of 120 declared are known to be incomplete,
// so both are fetched after only a minute. Thirty rows without a count are taken as complete and
// wait for the hour.
TEST_F(MusicChartStoreTest, APlaylistIsRefreshedWhenStaleOrIncomplete)
{
    const struct {
        const char* name;
        int rowCount;
        std::optional<qint64> declared;
        double secondsAgo;
        bool fetches;
    } cases[] = {
        {"exactly 100 rows a minute old", 100, std::nullopt, 60, true},
        {"80 of 120 declared rows", 80, 120, 60, true},
        {"30 rows without a count, ten minutes old", 30, std::nullopt, 600, false},
        {"30 of 30 rows an hour old", 30, 30, 3600, true},
        {"no rows", 0, std::nullopt, 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record must be saved as well as the rows, since the declared count is kept there and
        // not in the cache file.
        writeRecords({record(kPlaylistID, "Mix", c.declared)});
        writeCache(MusicChartStore::playlistCacheFileName(kPlaylistID), rows(c.rowCount), c.secondsAgo);
        MusicChartStore store(folder(), nullptr);
        store.refreshPlaylistIfStale(kPlaylistID, std::nullopt);
        EXPECT_EQ(store.isRefreshingPlaylist(kPlaylistID), c.fetches);
        processEventsUntil([&] { return !store.isRefreshingPlaylist(kPlaylistID); }, 15000);
    }
    MusicChartStore store(folder(), nullptr);
    // Even a forced refresh does nothing for an id without a saved record.
    store.refreshPlaylist(kOtherID, true, std::nullopt);
    EXPECT_FALSE(store.isRefreshingPlaylist(kOtherID)) << "an id that is not saved";
}

TEST_F(MusicChartStoreTest, AddingAPlaylistSavesItSortedOnceAndFailuresChangeNothing)
{
    MusicChartStore store(folder(), nullptr);
    // The two failures differ: this link names no playlist, while the next one is well formed but
    // its page holds no playlist yet.
    const auto invalid = add(store, "https://elsewhere.example/album/123");
    EXPECT_EQ(std::get<SpotifyPlaylistImportError>(invalid), SpotifyPlaylistImportError::invalidLink);
    const auto unreadable = add(store, "spotify:playlist:" + kPlaylistID);
    EXPECT_EQ(std::get<SpotifyPlaylistImportError>(unreadable), SpotifyPlaylistImportError::unavailable);
    EXPECT_TRUE(store.spotifyPlaylists().isEmpty());
    // A failed add must not even create the records file.
    EXPECT_FALSE(QFile::exists(pathOf(MusicChartStore::kPlaylistRecordsFileName)));

    // Beta is added first but listed second. The sort ignores letter case; by plain character
    // codes "Beta" would come before "alpha".
    servePlaylist(kOtherID, "Beta", 2);
    servePlaylist(kPlaylistID, "alpha", 3);
    ASSERT_TRUE(std::holds_alternative<SpotifyPlaylistRecord>(add(store, pages.baseURL() + "/playlist/" + kOtherID)));
    // Spaces and the line break around a pasted link are trimmed, and the query after the id is
    // ignored.
    const auto added = add(store, "  " + pages.baseURL() + "/playlist/" + kPlaylistID + "?si=x\n");
    ASSERT_TRUE(std::holds_alternative<SpotifyPlaylistRecord>(added));
    EXPECT_EQ(std::get<SpotifyPlaylistRecord>(added).title, "alpha");
    // Adding a saved playlist again, here by its bare id, updates it: there are still two records,
    // and its rows go from 3 to 4.
    servePlaylist(kPlaylistID, "alpha", 4);
    add(store, kPlaylistID);

    ASSERT_EQ(store.spotifyPlaylists().size(), 2);
    EXPECT_EQ(store.spotifyPlaylists().at(0).title, "alpha");
    EXPECT_EQ(store.spotifyPlaylists().at(1).title, "Beta");
    EXPECT_EQ(store.tracksByPlaylistID().value(kPlaylistID).size(), 4);
    MusicChartStore reloaded(folder(), nullptr);
    EXPECT_EQ(reloaded.spotifyPlaylists(), store.spotifyPlaylists());
    EXPECT_EQ(reloaded.tracksByPlaylistID(), store.tracksByPlaylistID());
}

// Removing must clear the record, the rows, the date and the cache file together, or a later start
// would find some of them again. The records file stays and holds an empty list.
TEST_F(MusicChartStoreTest, RemovingAPlaylistForgetsItsRowsAndFile)
{
    servePlaylist(kPlaylistID, "Mix", 2);
    MusicChartStore store(folder(), nullptr);
    add(store, kPlaylistID);
    const QString cacheFile = pathOf(MusicChartStore::playlistCacheFileName(kPlaylistID));
    ASSERT_TRUE(QFile::exists(cacheFile));
    store.removePlaylist(kPlaylistID);
    EXPECT_TRUE(store.spotifyPlaylists().isEmpty());
    EXPECT_FALSE(store.tracksByPlaylistID().contains(kPlaylistID));
    EXPECT_FALSE(store.fetchedAtByPlaylistID().contains(kPlaylistID));
    EXPECT_FALSE(QFile::exists(cacheFile));
    EXPECT_EQ(readAll(pathOf(MusicChartStore::kPlaylistRecordsFileName)), "[]");

    // With the file gone, only a fresh write can bring back "[]", so this shows that the records
    // are saved even when nothing was removed.
    QFile::remove(pathOf(MusicChartStore::kPlaylistRecordsFileName));
    store.removePlaylist(kOtherID);
    EXPECT_EQ(readAll(pathOf(MusicChartStore::kPlaylistRecordsFileName)), "[]") << "an unknown id still rewrites the records";
}

// The second record has no title. Unlike a chart cache, which is rejected whole, the list keeps
// its readable records, because saved playlists cannot be fetched again without their links.
TEST_F(MusicChartStoreTest, OneBadRecordLosesOnlyItselfAndTheFileIsKeptAside)
{
    const QByteArray stored = R"([{"id":"A1111111111111111","title":"Kept","url":"https://open.example/playlist/A"},)"
                              R"({"id":"B1111111111111111","url":"https://open.example/playlist/B"}])";
    ASSERT_TRUE(writeFileAtomically(pathOf(MusicChartStore::kPlaylistRecordsFileName), stored));
    MusicChartStore store(folder(), nullptr);
    ASSERT_EQ(store.spotifyPlaylists().size(), 1);
    EXPECT_EQ(store.spotifyPlaylists().first().title, "Kept");
    // The original bytes stay under a new name, so the next save of the shortened list does not
    // destroy the record that could not be read.
    const QStringList aside = QDir(folder()).entryList({"spotify-playlists.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(pathOf(aside.first())), stored);
}

// On a file system that ignores letter case, two names differing only in case would be one file.
// The name therefore holds the id in lower case plus a further part that differs between the two
// ids.
TEST_F(MusicChartStoreTest, IDsThatDifferOnlyInLetterCaseKeepTheirOwnRows)
{
    const QString upper = QStringLiteral("AbCdEfGhIjKlMnOp");
    const QString lower = upper.toLower();
    servePlaylist(upper, "Upper", 2, "u");
    servePlaylist(lower, "Lower", 3, "l");
    {
        MusicChartStore store(folder(), nullptr);
        add(store, upper);
        add(store, lower);
    }
    EXPECT_NE(MusicChartStore::playlistCacheFileName(upper), MusicChartStore::playlistCacheFileName(lower));
    EXPECT_TRUE(MusicChartStore::playlistCacheFileName(upper).startsWith("spotify-playlist-abcdefghijklmnop-"));
    MusicChartStore reloaded(folder(), nullptr);
    EXPECT_EQ(reloaded.tracksByPlaylistID().value(upper).size(), 2);
    EXPECT_EQ(reloaded.tracksByPlaylistID().value(lower).size(), 3);
}

// Hostile playlist answers from the loopback service: whatever an answer holds, a playlist keeps
// at most its first 1,000 rows, and its record still counts every entry, so the view can say the
// list was cut.
TEST_F(MusicChartStoreTest, APlaylistAnswerOfThousandsOfRowsKeepsTheFirstThousand)
{
    const struct {
        const char* name;
        int entries;
        qsizetype rows;
    } cases[] = {
        {"an answer of 36,158 rows", 36158, 1000},
        {"an answer of 1,001 rows", 1001, 1000},
        {"an answer of 1,000 rows", 1000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case saved, so each store starts without the playlist.
        QDir(folder()).removeRecursively();
        QJsonArray tracks;
        for (int i = 1; i <= c.entries; ++i) {
            tracks.append(QJsonObject{{"id", QStringLiteral("s%1").arg(i)}, {"title", QStringLiteral("Song %1").arg(i)},
                {"artist", "Ana"}, {"albumName", "An album of some length"}, {"durationMS", 180000}});
        }
        service.body = webServiceAnswer(QJsonObject{{"title", "Huge"}}, tracks);
        MusicChartStore store(folder(), nullptr);
        const auto added = add(store, kPlaylistID, QStringLiteral("token"));
        ASSERT_TRUE(std::holds_alternative<SpotifyPlaylistRecord>(added));
        // The lookup returns its own copy, and binding it to a const reference keeps that copy
        // alive to the end of the loop body.
        const ChartRows& kept = store.tracksByPlaylistID().value(kPlaylistID);
        ASSERT_EQ(kept.size(), c.rows);
        EXPECT_EQ(kept.first().title, "Song 1");
        EXPECT_EQ(kept.last().title, QStringLiteral("Song %1").arg(c.rows)) << "the first ones, in order";
        // The count is that of the answer and not of the rows kept: 36,158 against 1,000 in the
        // first case.
        EXPECT_EQ(std::get<SpotifyPlaylistRecord>(added).trackCount, c.entries);
    }
}

// With a token, the web service is asked first and its answer is enough. In the other cases the
// store falls back to the public pages, and no request there may carry the token.
TEST_F(MusicChartStoreTest, TheTokenGoesOnlyToTheWebServiceAndNeverWithARedirect)
{
    service.body = webServiceAnswer(QJsonObject{{"title", "From Service"}}, QJsonArray{QJsonObject{{"id", "s1"}, {"title", "T"}}});
    MusicChartStore store(folder(), nullptr);
    const auto added = add(store, kPlaylistID, QStringLiteral("secret-token"));
    ASSERT_TRUE(std::holds_alternative<SpotifyPlaylistRecord>(added));
    EXPECT_EQ(std::get<SpotifyPlaylistRecord>(added).title, "From Service");
    ASSERT_EQ(service.paths, QList<QByteArray>{"/api/spotify/playlist?id=" + kPlaylistID.toLatin1()});
    EXPECT_TRUE(service.heads.first().contains("Authorization: Bearer secret-token\r\n"));
    EXPECT_TRUE(service.heads.first().contains("Accept: application/json\r\n"));
    EXPECT_TRUE(pages.paths.isEmpty()) << "an answer from the service means no page request";

    // Only status 200 counts as an answer, so 201 and 304 fall back just as the redirect does. In
    // the last two cases the service would answer, but without a token it is not asked.
    const struct {
        const char* name;
        int status;
        QByteArray redirectTo;
        std::optional<QString> token;
    } fallbacks[] = {
        {"status 201", 201, {}, QStringLiteral("secret-token")},
        {"status 304", 304, {}, QStringLiteral("secret-token")},
        {"a redirect to the pages' host", 302, pages.baseURL().toLatin1() + "/steal", QStringLiteral("secret-token")},
        {"no token", 200, {}, std::nullopt},
        {"an empty token", 200, {}, QString()},
    };
    // Holds each page request open for a while, so that two sent together overlap and can be
    // counted.
    pages.delayMilliseconds = 30;
    for (const auto& c : fallbacks) {
        SCOPED_TRACE(c.name);
        // Only the paths are cleared between rounds. The heads pile up, so the check after the
        // loop covers the page requests of all rounds.
        service.paths.clear();
        pages.paths.clear();
        service.status = c.status;
        service.redirectTo = c.redirectTo;
        add(store, kPlaylistID, c.token);
        // The redirect round also counts one request, the one that was answered with the redirect.
        EXPECT_EQ(service.paths.size(), c.token && !c.token->isEmpty() ? 1 : 0);
        // Following the redirect would have added a request to this server and changed the count.
        EXPECT_EQ(pages.paths.size(), 2) << "the playlist page and its embed page";
    }
    EXPECT_EQ(pages.mostOpenRequests, 2) << "the two pages are read at once";
    for (const QByteArray& head : pages.heads) {
        EXPECT_FALSE(head.contains("Authorization")) << head.constData();
    }
    EXPECT_FALSE(pages.paths.contains("/steal"));
}

} // namespace
} // namespace kestovane::test
