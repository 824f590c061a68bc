// Fetching public playlist pages from a loopback server: what is fetched, what counts as a page,
// and how loads of several links merge and replace each other.

#include "EventLoopWait.h"
#include "LocalHttpServer.h"
#include "ShowsTestSupport.h"
#include "TestHome.h"
#include "platform/foundation/UserDefaults.h"
#include "shows/AutomationSpotifyPreset.h"
#include "shows/PlaylistPageImporter.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestovane::test {
namespace {

const QByteArray kGoodPage = playlistPageOf(R"([{"title":"One","subtitle":"Ana"}])");

// Points the playlist page address at the local server, so that a link's id decides the path while
// the request stays on this machine.
class PlaylistPageImporterTest : public KestovaneTest {
protected:
    PlaylistPageImporterTest()
    {
        // Members are built before this body runs, so the server already has its address. The
        // importer exists by then too, so it can pick up the setting only later.
        UserDefaults::standard().setString(QLatin1String(kPlaylistPageAddressKey), server.baseURL());
        server.body = kGoodPage;
    }

    // Loads and waits for the result (none when the completion never ran).
    std::optional<PlaylistPageImporter::Tracks> load(const QStringList& links)
    {
        std::optional<PlaylistPageImporter::Tracks> result;
        importer.loadAutomationSpotifyTracks(links, [&result](const PlaylistPageImporter::Tracks& tracks) { result = tracks; });
        // Completion may come later from the event loop. An empty optional means that it never
        // ran, while an empty track list means that it ran and found nothing.
        processEventsUntil([&] { return result.has_value(); }, 10000);
        return result;
    }

    // Declared before the importer and therefore destroyed after it, so the server outlives the
    // importer's requests.
    LocalHttpServer server;
    PlaylistPageImporter importer;
};

TEST_F(PlaylistPageImporterTest, OnlyTheEmbedPageBuiltFromTheIdIsFetched)
{
    const auto tracks = load({"https://elsewhere.example.org/playlist/" + kPlaylistID + "?si=1"});
    ASSERT_TRUE(tracks);
    EXPECT_EQ(*tracks, (PlaylistPageImporter::Tracks{{"One", "Ana"}}));
    // The link's host and its query are dropped; only the id reaches the request.
    EXPECT_EQ(server.paths, QList<QByteArray>{"/embed/playlist/" + kPlaylistID.toLatin1()});
}

TEST_F(PlaylistPageImporterTest, RefusedTextsMakeNoRequest)
{
    // A cut-off id, a file address, an empty text and a path with a capital P are refused. The
    // completion still runs, with an empty list.
    const auto tracks = load({"37i9dQZF1DXcBWI", "file:///etc/passwd", "", "https://x.org/Playlist/" + kPlaylistID});
    ASSERT_TRUE(tracks);
    EXPECT_TRUE(tracks->isEmpty());
    // Gives a request that was wrongly sent a chance to reach the server before the paths are
    // checked.
    processEvents();
    EXPECT_TRUE(server.paths.isEmpty());
}

TEST_F(PlaylistPageImporterTest, OnlyAWholeAnswerWithStatus200CountsAsAPage)
{
    LocalHttpServer other;
    // The redirect target serves a good page, so following the redirect would be noticed by its
    // tracks as well as by its paths.
    other.body = kGoodPage;
    // The byte E9 before a quote is not valid UTF-8, and the truncated row declares 100 bytes more
    // than the page has.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        qint64 bodyBytes;
        qint64 declaredLength;
        QByteArray redirectTo;
        bool tracks;
    } cases[] = {
        {"a good page", 200, kGoodPage, 0, 0, {}, true},
        {"404 with the page's HTML", 404, kGoodPage, 0, 0, {}, false},
        {"200 without a data block", 200, "<html>nothing</html>", 0, 0, {}, false},
        {"a body not UTF-8", 200, playlistPageOf("[{\"title\":\"Caf\xe9\",\"subtitle\":\"Ana\"}]"), 0, 0, {}, false},
        {"a truncated body", 200, kGoodPage, 0, kGoodPage.size() + 100, {}, false},
        {"20 MB, aborted at the cap", 200, {}, 20 * 1024 * 1024, 0, {}, false},
        {"a redirect to another port", 302, {}, 0, 0, other.baseURL().toLatin1() + "/embed/playlist/" + kPlaylistID.toLatin1(), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The server is shared by the rows, so all five fields are set each time and nothing
        // carries over from the row before.
        server.status = row.status;
        server.body = row.body;
        server.bodyBytes = row.bodyBytes;
        server.declaredLength = row.declaredLength;
        server.redirectTo = row.redirectTo;
        const auto tracks = load({kPlaylistID});
        ASSERT_TRUE(tracks);
        EXPECT_EQ(!tracks->isEmpty(), row.tracks);
    }
    EXPECT_TRUE(other.paths.isEmpty()) << "the redirect is not followed";
}

TEST_F(PlaylistPageImporterTest, APageSlowerThanTheTimeOutGivesNothing)
{
    importer.setTimeoutSeconds(1);
    server.delayMilliseconds = 60000;
    std::optional<PlaylistPageImporter::Tracks> result;
    importer.loadAutomationSpotifyTracks({kPlaylistID}, [&result](const PlaylistPageImporter::Tracks& tracks) { result = tracks; });
    // The request must have reached the server before the clock is moved, so the time-out is
    // measured on a running request.
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 1; }, 10000));
    clock.advance(0.9);
    EXPECT_FALSE(result);
    // 0.9 and 0.1 add up to the one second allowed. The result comes from the test clock, long
    // before the server's delay of 60 seconds ends.
    clock.advance(0.1);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isEmpty());
}

TEST_F(PlaylistPageImporterTest, LinksAreFetchedInTurnAndASongSharedByTwoPlaylistsComesOnce)
{
    // The delay holds each request open for a while, so two requests sent together would overlap
    // and be counted.
    server.delayMilliseconds = 20;
    // Both links get this page, so six entries arrive. "Shared" and "SHARED" differ only in letter
    // case, which leaves two songs.
    server.body = playlistPageOf(R"([{"title":"Shared","subtitle":"Ana"},{"title":"SHARED","subtitle":"ana"},{"title":"Own","subtitle":"Bo"}])");
    const auto tracks = load({kPlaylistID, "https://open.spotify.com/playlist/" + kOtherPlaylistID});
    ASSERT_TRUE(tracks);
    EXPECT_EQ(server.paths.size(), 2);
    EXPECT_EQ(server.mostOpenRequests, 1) << "one request at a time";
    EXPECT_EQ(tracks->size(), 2);
    QStringList keys;
    for (const AutomationSpotifyTrack& track : *tracks) {
        keys.append((track.title + "|" + track.artist).toLower());
    }
    // Sorting and lower case leave open the order of the tracks and which spelling is kept.
    keys.sort();
    EXPECT_EQ(keys, QStringList({"own|bo", "shared|ana"}));
    EXPECT_TRUE(load({})->isEmpty());
    EXPECT_EQ(server.paths.size(), 2) << "no links, no request";
}

TEST_F(PlaylistPageImporterTest, ANewerLoadReplacesTheOlderOneForEveryCaller)
{
    // Long enough for the first request to be still unanswered when the second load starts.
    server.delayMilliseconds = 200;
    std::optional<PlaylistPageImporter::Tracks> older;
    importer.loadAutomationSpotifyTracks({kPlaylistID}, [&older](const PlaylistPageImporter::Tracks& tracks) { older = tracks; });
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 1; }, 10000));
    server.body = playlistPageOf(R"([{"title":"New","subtitle":"Links"}])");
    const auto newer = load({kOtherPlaylistID});
    ASSERT_TRUE(newer);
    // The older caller is not dropped: its completion runs too, with the tracks of the newer
    // links.
    ASSERT_TRUE(older);
    EXPECT_EQ(*older, (PlaylistPageImporter::Tracks{{"New", "Links"}}));
    EXPECT_EQ(*newer, *older);
    // The older request was answered before the newer one (same delay, asked first).
    processEvents();
    EXPECT_EQ(*older, (PlaylistPageImporter::Tracks{{"New", "Links"}})) << "the old page never lands";
}

} // namespace
} // namespace kestovane::test
