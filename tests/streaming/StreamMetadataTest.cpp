// Now-playing metadata: the request each server expects, the outcome texts and counters, the 5 s
// time-out, the newest title winning, and what the service sends (or not) for an item.

#include "LocalHttpServer.h"
#include "StreamingServiceFixture.h"

#include "playout/PlayoutItem.h"
#include "streaming/StreamMetadataUpdater.h"

#include <QUrl>

namespace kestovane::test {
namespace {

// Points a profile at a server on this machine. The password holds an ampersand, a space and a
// non-ASCII letter, so a request that puts it in a URL without percent-encoding, or in another
// text encoding than UTF-8, does not match the bytes the tests expect.
BroadcastStreamConfig metadataProfile(BroadcastProvider provider, qint64 port, const QString& mount = QStringLiteral("/live"))
{
    BroadcastStreamConfig config;
    config.provider = provider;
    config.host = QStringLiteral("127.0.0.1");
    config.port = port;
    config.mount = mount;
    config.username = QStringLiteral("source");
    config.password = QStringLiteral("p&w ü");
    return config;
}

// Runs the updater against a local HTTP server over real sockets, so a test starts a request and
// then waits for the server's record of it or for the updater's outcome.
class StreamMetadataTest : public RealTimeTest {
protected:
    // Relies on the updater showing kSendingStatus as soon as a request is started: the outcome of
    // the request before cannot then be taken for the new one. The first half of the condition
    // guards the dereference while nothing has been sent yet.
    bool waitForOutcome()
    {
        return waitUntil([&] { return updater.lastMetadataStatus() && *updater.lastMetadataStatus() != StreamMetadataUpdater::kSendingStatus; });
    }

    // Declared before the updater and so destroyed after it: the server outlives any request the
    // updater still has open.
    LocalHttpServer server;
    StreamMetadataUpdater updater;
};

TEST_F(StreamMetadataTest, OutcomesCountAndSayWhatHappened)
{
    struct Case {
        int status;
        bool test;
        QString text;
        qint64 successes;
        qint64 failures;
    };
    // The counts are running totals, since one updater serves all the rows: 204 gives 1 and 0, 401
    // gives 1 and 1, 200 gives 2 and 1, 500 gives 2 and 2. Test sends count like the others and
    // differ only in the "Test " ahead of their text.
    const Case cases[] = {
        {204, false, "OK 204", 1, 0},
        {401, false, "HTTP 401", 1, 1},
        {200, true, "Test OK 200", 2, 1},
        {500, true, "Test HTTP 500", 2, 2},
    };
    for (const Case& c : cases) {
        server.status = c.status;
        const BroadcastStreamConfig config = metadataProfile(BroadcastProvider::icecast, server.port());
        if (c.test) {
            updater.sendTest(config, QStringLiteral("Kestovane test"));
        } else {
            // The first text goes to the server as the song, the second is the one kept for
            // lastMetadataValue. They differ when a title is cleared.
            updater.push(config, QStringLiteral("A - B"), QStringLiteral("A - B"));
        }
        EXPECT_EQ(updater.lastMetadataStatus(), StreamMetadataUpdater::kSendingStatus);
        ASSERT_TRUE(waitForOutcome()) << c.status;
        EXPECT_EQ(updater.lastMetadataStatus(), c.text);
        EXPECT_EQ(updater.metadataSuccessCount(), c.successes) << c.status;
        EXPECT_EQ(updater.metadataFailureCount(), c.failures) << c.status;
    }
}

TEST_F(StreamMetadataTest, ARequestHeldPast5SecondsFails)
{
    server.answer = false;
    updater.push(metadataProfile(BroadcastProvider::icecast, server.port()), QStringLiteral("A - B"), QStringLiteral("A - B"));
    // The request must have reached the server before the clock is moved, so that the time-out
    // runs against a request that is really open.
    ASSERT_TRUE(waitUntil([&] { return server.paths.size() == 1; }));
    // The time-out follows the test's clock: 4.9 s leaves the request waiting and the 0.1 s below
    // completes the 5 s, without the test lasting that long.
    clock.advance(4.9);
    // Gives anything already due the chance to run; otherwise a time-out that came too early could
    // go unseen by the next check.
    processEvents();
    EXPECT_EQ(updater.lastMetadataStatus(), StreamMetadataUpdater::kSendingStatus);
    clock.advance(0.1);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(updater.lastMetadataStatus()->startsWith("Request error: ")) << updater.lastMetadataStatus()->toStdString();
    EXPECT_EQ(updater.metadataFailureCount(), 1);
}

TEST_F(StreamMetadataTest, EachServerGetsItsOwnRequest)
{
    struct Case {
        BroadcastProvider provider;
        QString mount;
        QByteArray path;
        bool authorization;
    };
    // Icecast gets the mount "live" as "%2Flive", with its slash added and then encoded, and the
    // password in a header. SHOUTcast gets the password in the query and no such header, and a sid
    // only where the mount is a number: "/1" gives sid=1, "/live" gives none.
    const Case cases[] = {
        {BroadcastProvider::icecast, "live", "/admin/metadata?mount=%2Flive&mode=updinfo&song=A%20-%20B%C3%BC&charset=UTF-8", true},
        {BroadcastProvider::shoutcast, "/1", "/admin.cgi?mode=updinfo&pass=p%26w%20%C3%BC&song=A%20-%20B%C3%BC&sid=1", false},
        {BroadcastProvider::shoutcast, "/live", "/admin.cgi?mode=updinfo&pass=p%26w%20%C3%BC&song=A%20-%20B%C3%BC", false},
    };
    for (const Case& c : cases) {
        // The server keeps the paths of all rows, so each row waits for one more than it found.
        const qsizetype before = server.paths.size();
        updater.push(metadataProfile(c.provider, server.port(), c.mount), QStringLiteral("A - Bü"), QStringLiteral("A - Bü"));
        ASSERT_TRUE(waitUntil([&] { return server.paths.size() == before + 1; }));
        EXPECT_EQ(server.paths.last(), c.path);
        EXPECT_EQ(server.heads.last().contains("Authorization: Basic " + QByteArray("source:p&w ü").toBase64()), c.authorization);
        // The row must be over before the next push, which would otherwise wait behind the open
        // request.
        ASSERT_TRUE(waitForOutcome());
        EXPECT_FALSE(updater.lastMetadataEndpoint()->contains(QStringLiteral("p%26w"))) << "the shown endpoint hides the password";
        if (c.provider == BroadcastProvider::shoutcast) {
            EXPECT_TRUE(updater.lastMetadataEndpoint()->contains(QStringLiteral("pass=***")));
        }
    }
    // A clear sends an empty song, with its "=".
    updater.push(metadataProfile(BroadcastProvider::icecast, server.port()), QString(), StreamMetadataUpdater::kClearValue);
    // Three rows and this clear make four requests; a new row in the table moves this number.
    ASSERT_TRUE(waitUntil([&] { return server.paths.size() == 4; }));
    EXPECT_TRUE(server.paths.last().contains("&song=&charset=UTF-8")) << server.paths.last().toStdString();
    EXPECT_EQ(updater.lastMetadataValue(), StreamMetadataUpdater::kClearValue);
}

TEST_F(StreamMetadataTest, NoUrlNoRequest)
{
    // No URL can carry a port above 65535, so this fails before anything is sent.
    BroadcastStreamConfig config = metadataProfile(BroadcastProvider::icecast, 70000);
    updater.sendTest(config, QStringLiteral("Kestovane test"));
    EXPECT_EQ(updater.lastMetadataStatus(), StreamMetadataUpdater::kCannotBuildStatus);
    // Puts a usable port back, so that the space in the host is the only thing wrong in the second
    // try.
    config.port = server.port();
    config.host = QStringLiteral("bad host");
    updater.sendTest(config, QStringLiteral("Kestovane test"));
    EXPECT_EQ(updater.lastMetadataStatus(), StreamMetadataUpdater::kCannotBuildStatus);
    // A request that could not be built is no attempt: it leaves no time behind and counts neither
    // as a success nor as a failure.
    EXPECT_EQ(updater.lastMetadataAttemptAt(), std::nullopt);
    EXPECT_EQ(updater.metadataSuccessCount() + updater.metadataFailureCount(), 0);
}

TEST_F(StreamMetadataTest, TheNewestTitleLandsLast)
{
    // Holds the first request open long enough for the second and third titles to be pushed while
    // it is under way.
    server.delayMilliseconds = 500;
    const BroadcastStreamConfig config = metadataProfile(BroadcastProvider::icecast, server.port());
    updater.push(config, QStringLiteral("first"), QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return server.paths.size() == 1; }));
    updater.push(config, QStringLiteral("second"), QStringLiteral("second"));
    updater.push(config, QStringLiteral("third"), QStringLiteral("third"));
    // Three pushes end in two successes, the first title's and the third's.
    ASSERT_TRUE(waitUntil([&] { return updater.metadataSuccessCount() == 2; }));
    // A plain wait with a condition that never holds. It outlasts the server's 500 ms delay, so a
    // late request for the second title would show up in the paths below.
    waitUntil([] { return false; }, 0.7);
    ASSERT_EQ(server.paths.size(), 2);
    EXPECT_TRUE(server.paths[0].contains("song=first"));
    EXPECT_TRUE(server.paths[1].contains("song=third")) << "the waiting second one was replaced";
    EXPECT_EQ(server.mostOpenRequests, 1);
}

TEST(NowPlayingTextTest, ArtistAndTitle)
{
    // A blank artist counts as none, so no stray dash is left. A blank title gives an empty text
    // even with an artist, and the service sends nothing for such an item.
    const std::tuple<QString, std::optional<QString>, QString> cases[] = {
        {" Title ", QStringLiteral(" Artist "), "Artist - Title"},
        {"Title", std::nullopt, "Title"},
        {"Title", QStringLiteral("   "), "Title"},
        {"  ", QStringLiteral("Artist"), ""},
    };
    for (const auto& [title, artist, expected] : cases) {
        PlayoutItem item;
        item.title = title;
        item.artist = artist;
        EXPECT_EQ(StreamMetadataUpdater::nowPlayingText(item), expected) << title.toStdString();
    }
}

// The service pushes only what may be published, and only while live.
TEST_F(StreamingServiceTest, OnlyPublishableItemsOfALiveStreamAreSent)
{
    PlayoutItem song;
    song.title = QStringLiteral("Title");
    song.artist = QStringLiteral("Artist");
    song.publishMetadata = true;
    service.sendNowPlayingMetadata(song);
    service.clearNowPlayingMetadata();
    EXPECT_EQ(service.metadata().lastMetadataValue(), std::nullopt) << "no live stream";

    LocalTcpPeer peer;
    service.startStreaming(icecastProfile(peer.port(), QStringLiteral("pw")));
    ASSERT_TRUE(waitForLogin(peer));
    // The test plays the server by hand here: the service is live only once this login reply has
    // been read.
    peer.reply("HTTP/1.0 200 OK\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return service.isStreaming(); }));

    // Each of the three differs from the song in one field only, so each shows one reason for
    // holding an item back.
    PlayoutItem unpublished = song;
    unpublished.publishMetadata = false;
    PlayoutItem voiceTrack = song;
    voiceTrack.isVoiceTrack = true;
    PlayoutItem untitled = song;
    untitled.title = QStringLiteral(" ");
    for (const PlayoutItem& item : {unpublished, voiceTrack, untitled}) {
        service.sendNowPlayingMetadata(item);
    }
    // Can be checked without waiting, because a push records its value before it returns, as the
    // last check of this test shows.
    EXPECT_EQ(service.metadata().lastMetadataValue(), std::nullopt);
    service.sendNowPlayingMetadata(song);
    EXPECT_EQ(service.metadata().lastMetadataValue(), "Artist - Title");
}

} // namespace
} // namespace kestovane::test

namespace kestovane::test {
namespace {

// Follows a title all the way: login, push, and the title read back from the mount, once for each
// codec. The ampersand and the "ü" have to survive the trip; a bare ampersand would end the song
// parameter early.
TEST_F(IcecastStreamingTest, PushesBecomeTheMountsTitleWhileAudioFlows)
{
    PlayoutItem song;
    song.title = QStringLiteral("Title ü");
    song.artist = QStringLiteral("Artist & Co");
    song.publishMetadata = true;
    for (BroadcastCodec codec : {BroadcastCodec::aac, BroadcastCodec::mp3}) {
        ToneFeeder tone(service);
        BroadcastStreamConfig config = icecastProfile(icecast.port(), icecast.sourcePassword());
        config.codec = codec;
        service.startStreaming(config);
        ASSERT_TRUE(waitForStatus(liveStatus())) << service.statusText().toStdString();
        // Taken anew in each round, so the waits below count this round's push and clear only.
        const qint64 before = service.metadata().metadataSuccessCount();
        service.sendNowPlayingMetadata(song);
        ASSERT_TRUE(waitUntil([&] { return service.metadata().metadataSuccessCount() == before + 1; }))
            << service.metadata().lastMetadataStatus().value_or("none").toStdString();
        EXPECT_EQ(service.metadata().lastMetadataStatus(), "OK 200");
        // The server's 200 says that it took the request; the title is polled for because it may
        // show up a little later.
        EXPECT_TRUE(waitUntil([&] { return icecast.mountTitle("/live") == QStringLiteral("Artist & Co - Title ü"); }))
            << icecast.mountTitle("/live").value_or("<not listed>").toStdString();

        service.clearNowPlayingMetadata();
        ASSERT_TRUE(waitUntil([&] { return service.metadata().metadataSuccessCount() == before + 2; }));
        EXPECT_EQ(service.metadata().lastMetadataValue(), StreamMetadataUpdater::kClearValue);
        // An unlisted mount gives no value and does not equal an empty string, so this asks for a
        // mount that is still there with its title gone.
        EXPECT_TRUE(waitUntil([&] { return icecast.mountTitle("/live") == QString(); }))
            << icecast.mountTitle("/live").value_or("<not listed>").toStdString();
        service.stopStreaming();
        // Leaves half a second after the stop before the next codec logs in to the same mount.
        waitUntil([] { return false; }, 0.5);
    }
}

} // namespace
} // namespace kestovane::test

namespace kestovane::test {
namespace {

// The settings page's test button needs no stream of this service. Icecast answers 400 for a mount
// nobody feeds, so another source holds the mount here.
TEST_F(IcecastStreamingTest, TheTestButtonWorksWithoutAStreamOfItsOwn)
{
    BroadcastService other;
    ToneFeeder tone(other);
    const BroadcastStreamConfig config = icecastProfile(icecast.port(), icecast.sourcePassword());
    other.startStreaming(config);
    ASSERT_TRUE(waitUntil([&] { return other.isStreaming(); }));
    ASSERT_FALSE(service.isStreaming());
    service.sendTestMetadata(config, QStringLiteral("Kestovane test"));
    // Waits for either outcome, so a refused request ends the wait at once and the next check
    // shows its status text instead of a bare time-out.
    ASSERT_TRUE(waitUntil([&] { return service.metadata().metadataSuccessCount() + service.metadata().metadataFailureCount() == 1; }));
    EXPECT_EQ(service.metadata().lastMetadataStatus(), "Test OK 200");
    EXPECT_TRUE(waitUntil([&] { return icecast.mountTitle("/live") == QStringLiteral("Kestovane test"); }));
}

} // namespace
} // namespace kestovane::test
