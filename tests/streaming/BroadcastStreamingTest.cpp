// Going live: the source logins against a real Icecast and a fake Shoutcast v1 of the test's own,
// the failure path with its reconnects and time-outs, and the lifecycle's edge cases.

#include "StreamingServiceFixture.h"

#include "streaming/BroadcastEncoderState.h"
#include "streaming/BroadcastService.h"
#include "streaming/SourceConnection.h"
#include "streaming/SourceLogin.h"

namespace kestovane::test {
namespace {

// --- Icecast ------------------------------------------------------------------------------------

TEST_F(IcecastStreamingTest, RightPasswordGoesLiveAndAListenerDecodesTheStream)
{
    for (BroadcastCodec codec : {BroadcastCodec::aac, BroadcastCodec::mp3}) {
        ToneFeeder tone(service);
        BroadcastStreamConfig config = icecastProfile(icecast.port(), icecast.sourcePassword());
        config.codec = codec;
        service.startStreaming(config);
        EXPECT_TRUE(service.isConnecting());
        EXPECT_EQ(service.statusText(), QStringLiteral("Connecting to 127.0.0.1:%1...").arg(icecast.port()));
        ASSERT_TRUE(waitForStatus(liveStatus())) << service.statusText().toStdString();
        EXPECT_TRUE(service.isStreaming());
        EXPECT_FALSE(service.isConnecting());
        EXPECT_TRUE(service.lastConnectedAt().has_value());

        waitUntil([] { return false; }, 1.0);
        const QByteArray heard = icecast.get(QStringLiteral("/live"), 2.0);
        const DecodedStream decoded
            = decodeStream(heard, codec == BroadcastCodec::aac ? QStringLiteral("aac") : QStringLiteral("mp3"), home.path());
        EXPECT_TRUE(decoded.ok) << decoded.error.toStdString() << " " << heard.size() << " bytes heard";
        EXPECT_GT(decoded.seconds(), 0.5);
        service.stopStreaming();
        EXPECT_EQ(service.statusText(), BroadcastService::kNotConnectedStatus);
        waitUntil([] { return false; }, 0.5); // the server lets the mount go
    }
}

TEST_F(IcecastStreamingTest, RefusedLoginsFailWithTheServersReason)
{
    service.startStreaming(icecastProfile(icecast.port(), QStringLiteral("wrong")));
    ASSERT_TRUE(waitForStatus(BroadcastService::kDisconnectedStatus));
    EXPECT_EQ(service.lastErrorMessage(), QStringLiteral("Wrong password")) << service.lastHandshakeMessage().value_or("").toStdString();
    EXPECT_FALSE(service.isStreaming());
    EXPECT_FALSE(service.isConnecting());
    EXPECT_EQ(service.connection(), nullptr);
    EXPECT_TRUE(service.activeConfig().has_value()) << "kept for a manual reconnect";

    // A mount that another source holds.
    BroadcastService first;
    first.startStreaming(icecastProfile(icecast.port(), icecast.sourcePassword()));
    ASSERT_TRUE(waitUntil([&] { return first.isStreaming(); }));
    service.stopStreaming();
    service.startStreaming(icecastProfile(icecast.port(), icecast.sourcePassword()));
    ASSERT_TRUE(waitForStatus(BroadcastService::kDisconnectedStatus));
    EXPECT_EQ(service.lastErrorMessage(), QStringLiteral("Mountpoint in use")) << service.lastHandshakeMessage().value_or("").toStdString();
}

TEST_F(IcecastStreamingTest, AutoReconnectRejoinsARestartedServer)
{
    BroadcastStreamConfig config = icecastProfile(icecast.port(), icecast.sourcePassword());
    config.autoReconnect = true;
    service.startStreaming(config);
    ASSERT_TRUE(waitForStatus(liveStatus()));

    icecast.stop();
    ASSERT_TRUE(waitForStatus(BroadcastService::kReconnectingStatus));
    EXPECT_TRUE(service.hasPendingReconnect());
    ASSERT_TRUE(icecast.start());
    ASSERT_TRUE(waitForStatus(liveStatus(), 15.0)) << service.statusText().toStdString();
    EXPECT_TRUE(service.isStreaming());
}

// --- Fake Shoutcast v1 --------------------------------------------------------------------------

TEST_F(StreamingServiceTest, ShoutcastOK2SendsTheHeaderBlockAndGoesLive)
{
    LocalTcpPeer peer;
    BroadcastStreamConfig config = shoutcastProfile(peer);
    config.bitrateKbps = 24;
    service.startStreaming(config);
    ASSERT_TRUE(waitForLogin(peer));
    EXPECT_EQ(peer.received[0], QByteArray("pw\r\n"));
    peer.received[0].clear();
    peer.reply("OK2\r\nicy-caps:11\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return service.isStreaming(); }));
    EXPECT_TRUE(peer.received[0].startsWith(SourceLogin::shoutcastStreamHeaders(config, BroadcastCodec::aac)))
        << peer.received[0].left(200).toStdString();
    EXPECT_TRUE(peer.received[0].contains("icy-br:32\r\n"));
    EXPECT_EQ(service.statusText(), "Live to 127.0.0.1/live");
    EXPECT_EQ(service.handshakePhase(), BroadcastService::HandshakePhase::idle);
}

TEST_F(StreamingServiceTest, ShoutcastWrongPasswordFailsWithoutFallbackAndRetriesTheLegacyLogin)
{
    LocalTcpPeer peer;
    BroadcastStreamConfig config = shoutcastProfile(peer);
    config.autoReconnect = true;
    service.startStreaming(config);
    ASSERT_TRUE(waitForLogin(peer));
    peer.reply("invalid PASSWORD\r\n");
    ASSERT_TRUE(waitForStatus(BroadcastService::kReconnectingStatus));
    EXPECT_EQ(service.lastErrorMessage(), QStringLiteral("Shoutcast authentication failed"));
    EXPECT_EQ(peer.connectionCount(), 1) << "no fallback";

    clock.advance(2.9);
    processEvents();
    EXPECT_EQ(peer.connectionCount(), 1);
    clock.advance(0.1);
    ASSERT_TRUE(waitForLogin(peer, 1));
    EXPECT_EQ(peer.received[1], QByteArray("pw\r\n")) << "the legacy login again";
}

TEST_F(StreamingServiceTest, ShoutcastLegacyFailuresFallBackOnceToTheCompatibleLogin)
{
    struct Case {
        const char* name;
        std::function<void(LocalTcpPeer&)> fail;
    };
    const Case cases[] = {
        {"silent close", [](LocalTcpPeer& peer) { peer.close(); }},
        {"over 4,096 bytes without OK2", [](LocalTcpPeer& peer) { peer.reply(QByteArray(5000, 'x')); }},
        {"not UTF-8 and over 16,384 bytes", [](LocalTcpPeer& peer) { peer.reply(QByteArray(17000, char(0xFF))); }},
    };
    for (const Case& c : cases) {
        LocalTcpPeer peer;
        const BroadcastStreamConfig config = shoutcastProfile(peer);
        service.startStreaming(config);
        ASSERT_TRUE(waitForLogin(peer)) << c.name;
        c.fail(peer);
        ASSERT_TRUE(waitForLogin(peer, 1)) << c.name;
        EXPECT_EQ(service.statusText(), BroadcastService::kShoutcastFallbackStatus) << c.name;
        EXPECT_TRUE(service.isConnecting());
        const QByteArray compat = SourceLogin::shoutcastCompatSourceRequest(config, BroadcastCodec::aac);
        ASSERT_TRUE(waitUntil([&] { return peer.received[1].size() >= compat.size(); }));
        EXPECT_EQ(peer.received[1], compat) << c.name;
        EXPECT_TRUE(compat.contains("ice-name: ") && compat.contains("icy-name: "));

        // The compatible login fails too: the ordinary failure path, no second fallback.
        peer.close();
        ASSERT_TRUE(waitForStatus(BroadcastService::kDisconnectedStatus)) << c.name;
        EXPECT_TRUE(service.lastErrorMessage()->startsWith("Shoutcast v2-compatible source login was rejected"));
        EXPECT_EQ(peer.connectionCount(), 2);
        service.stopStreaming();
    }
}

TEST_F(StreamingServiceTest, SilentServersTimeOutOnTheClock)
{
    // A server that accepts and never answers the login.
    LocalTcpPeer peer;
    service.startStreaming(icecastProfile(peer.port(), QStringLiteral("pw")));
    ASSERT_TRUE(waitForLogin(peer));
    clock.advance(9.9);
    processEvents();
    EXPECT_TRUE(service.isConnecting());
    clock.advance(0.1);
    EXPECT_EQ(service.lastErrorMessage(), BroadcastService::kLoginTimedOutMessage);
    EXPECT_EQ(service.statusText(), BroadcastService::kDisconnectedStatus);

    // A legacy Shoutcast login that gets no answer falls back, then times out again.
    LocalTcpPeer shoutcast;
    service.startStreaming(shoutcastProfile(shoutcast));
    ASSERT_TRUE(waitForLogin(shoutcast));
    clock.advance(10.0);
    ASSERT_TRUE(waitForLogin(shoutcast, 1));
    clock.advance(10.0);
    EXPECT_EQ(service.lastErrorMessage(), BroadcastService::kLoginTimedOutMessage);

    // An address that swallows the connection attempt (a non-routable one) times out connecting.
    BroadcastStreamConfig blackhole = icecastProfile(9, QStringLiteral("pw"));
    blackhole.host = QStringLiteral("10.255.255.1");
    service.startStreaming(blackhole);
    clock.advance(10.0);
    processEvents();
    if (service.lastErrorMessage() != BroadcastService::kConnectTimedOutMessage) {
        // Without a route at all the attempt fails at once instead, which is also an end.
        EXPECT_FALSE(service.isConnecting());
    }
    EXPECT_FALSE(service.isConnecting());
}

// A server that stops taking the stream without closing it: it stops reading, reads a trickle, or
// reads nothing while the program is silent. Each second of the clock brings a second of the
// stream at its byte rate (128 kbit/s: music, or a silent MP3 program, which lame's constant bit
// rate keeps at that rate; a silent AAC program is about 570 B/s, and its server's receive buffer
// is capped, as the kernel would grow it for such small segments). Once the server's receive
// window is full what it took stops growing (or grows by its trickle), however much our kernel
// would still hold, and the stream ends, saying why, within 20 s: of its start at 128 kbit/s, of
// the window's filling for the silent AAC program.
TEST_F(StreamingServiceTest, LiveStreamWhoseServerStopsTakingItFails)
{
    struct Case {
        const char* name;
        qint64 bytesPerSecond;
        qint64 readPerSecond;
        bool countedFromWindowFull;
        int receiveBufferBytes; // 0: the kernel's own
    };
    const Case cases[] = {
        {"music or a silent MP3 program, a server that stops reading", 16000, 0, false, 0},
        {"music, a server reading 1 KiB/s", 16000, 1024, false, 0},
        {"a silent AAC program, a server that reads nothing", 570, 0, true, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTcpPeer peer;
        if (c.receiveBufferBytes > 0) {
            peer.capReceiveBuffer(c.receiveBufferBytes);
        }
        service.startStreaming(icecastProfile(peer.port(), QStringLiteral("pw")));
        ASSERT_TRUE(waitForLogin(peer));
        peer.pauseReading();
        peer.reply("HTTP/1.0 200 OK\r\n\r\n");
        ASSERT_TRUE(waitUntil([&] { return service.isStreaming(); }));
        SourceConnection* connection = service.connection();
        const double start = clock.monotonicSeconds();
        qint64 lastTaken = connection->bytesTaken();
        double windowFullAt = start;
        for (int second = 0; second < 600 && service.isStreaming(); ++second) {
            connection->send(QByteArray(c.bytesPerSecond, 'x'));
            if (c.readPerSecond > 0) {
                peer.allowRead(c.readPerSecond);
            }
            // Real time for both kernels: the server's side acknowledges what its window takes,
            // after tens of milliseconds at most; bounded for a server that takes nothing. The
            // network thread looks at the send queue again and again meanwhile.
            std::uint64_t asked = connection->takenSamples();
            waitUntil([&] {
                if (connection->takenSamples() < asked) {
                    return false;
                }
                if (connection->bytesTaken() >= connection->bytesHanded()) {
                    return true;
                }
                connection->sampleBytesTaken();
                ++asked;
                return false;
            }, 0.25);
            if (connection->bytesTaken() > lastTaken) {
                lastTaken = connection->bytesTaken();
                windowFullAt = clock.monotonicSeconds();
            }
            clock.advance(1.0);
        }
        EXPECT_FALSE(service.isStreaming());
        const double reportedAfter = clock.monotonicSeconds() - (c.countedFromWindowFull ? windowFullAt : start);
        EXPECT_LE(reportedAfter, 20.0) << "the window full after " << windowFullAt - start << " s";
        EXPECT_EQ(service.lastErrorMessage(), QStringLiteral("The server stopped taking the stream"));
        service.stopStreaming();
    }
}

TEST_F(StreamingServiceTest, AnIcecastReplyCountsOnceItsHeadIsComplete)
{
    struct Case {
        const char* name;
        QList<QByteArray> pieces;
    };
    const Case cases[] = {
        {"CR LF in two pieces", {"HTTP/1.0 200 OK\r\n", "\r\n"}},
        {"bare line feeds", {"HTTP/1.0 200 OK\n\n"}},
        {"ICY", {"ICY 200 OK\r\n\r\n"}},
    };
    for (const Case& c : cases) {
        LocalTcpPeer peer;
        service.startStreaming(icecastProfile(peer.port(), QStringLiteral("pw")));
        ASSERT_TRUE(waitForLogin(peer)) << c.name;
        for (const QByteArray& piece : c.pieces) {
            EXPECT_FALSE(service.isStreaming()) << c.name << ": not before the head is complete";
            peer.reply(piece);
            waitUntil([] { return false; }, 0.1);
        }
        EXPECT_TRUE(waitUntil([&] { return service.isStreaming(); })) << c.name;
        service.stopStreaming();
    }
}

// --- Lifecycle ----------------------------------------------------------------------------------

TEST_F(StreamingServiceTest, StartChecksAndRejectedStarts)
{
    LocalTcpPeer peer;
    const BroadcastStreamConfig good = icecastProfile(peer.port(), QStringLiteral("pw"));
    struct Case {
        const char* name;
        std::function<void(BroadcastStreamConfig&)> change;
        QString status;
    };
    const Case cases[] = {
        {"host of spaces", [](BroadcastStreamConfig& c) { c.host = "   "; }, BroadcastService::kHostRequiredStatus},
        {"empty password", [](BroadcastStreamConfig& c) { c.password = ""; }, BroadcastService::kPasswordRequiredStatus},
        {"line break in the genre", [](BroadcastStreamConfig& c) { c.streamGenre = "Jazz\r\nX-Evil: 1"; },
            SourceLogin::kUnsafeFieldsMessage},
        {"space in the mount", [](BroadcastStreamConfig& c) { c.mount = "/my radio"; }, SourceLogin::kMountSpacesMessage},
    };
    for (const Case& c : cases) {
        BroadcastStreamConfig config = good;
        c.change(config);
        service.startStreaming(config);
        EXPECT_EQ(service.statusText(), c.status) << c.name;
        EXPECT_FALSE(service.isConnecting()) << c.name;
        EXPECT_EQ(service.connection(), nullptr) << c.name;
    }
    EXPECT_FALSE(service.activeConfig().has_value());

    // MP3 without an encoder: the encoder's message, no connection.
    service.encoderState().setExecutableLocator([] { return std::nullopt; });
    BroadcastStreamConfig mp3 = good;
    mp3.codec = BroadcastCodec::mp3;
    service.startStreaming(mp3);
    EXPECT_EQ(service.statusText(), BroadcastService::kEngineStartFailedPrefix + BroadcastEncoderState::kMp3UnavailableMessage);
    EXPECT_EQ(service.connection(), nullptr);
    EXPECT_EQ(peer.connectionCount(), 0);

    // A password of one space passes; a start while connecting changes nothing, not even the status.
    BroadcastStreamConfig spaced = good;
    spaced.password = " ";
    service.startStreaming(spaced);
    EXPECT_TRUE(service.isConnecting());
    service.setStatusText(QStringLiteral("marker"));
    SourceConnection* connection = service.connection();
    service.startStreaming(good);
    EXPECT_EQ(service.statusText(), "marker");
    EXPECT_EQ(service.connection(), connection);
    EXPECT_EQ(service.activeConfig(), spaced);
}

TEST_F(StreamingServiceTest, PortIsClampedForTheConnectionOnly)
{
    BroadcastStreamConfig config = icecastProfile(0, QStringLiteral("pw"));
    service.startStreaming(config);
    EXPECT_EQ(service.statusText(), "Connecting to 127.0.0.1:0...");
    EXPECT_EQ(service.connection()->port(), 1);
    service.stopStreaming();
    config.port = 70000;
    service.startStreaming(config);
    EXPECT_EQ(service.connection()->port(), 65535);
}

TEST_F(StreamingServiceTest, StopAndReconnectCancelWhatIsPending)
{
    // Stop with nothing running.
    service.stopStreaming();
    EXPECT_EQ(service.statusText(), BroadcastService::kNotConnectedStatus);
    EXPECT_TRUE(service.lastDisconnectedAt().has_value());
    service.reconnectStream();
    EXPECT_EQ(service.statusText(), BroadcastService::kNoActiveStreamStatus);

    // A refused connection with autoReconnect: a stop in the 3 s wait cancels the restart.
    LocalTcpPeer peer;
    const quint16 closedPort = peer.port();
    peer.stopListening();
    BroadcastStreamConfig config = icecastProfile(closedPort, QStringLiteral("pw"));
    config.autoReconnect = true;
    service.startStreaming(config);
    ASSERT_TRUE(waitForStatus(BroadcastService::kReconnectingStatus));
    service.stopStreaming();
    EXPECT_FALSE(service.hasPendingReconnect());
    clock.advance(5.0);
    EXPECT_FALSE(service.isConnecting());

    // After a failure without reconnect the profile is kept: reconnectStream starts it 0.3 s later,
    // unless a stop comes first.
    config.autoReconnect = false;
    service.startStreaming(config);
    ASSERT_TRUE(waitForStatus(BroadcastService::kDisconnectedStatus));
    service.reconnectStream();
    EXPECT_EQ(service.statusText(), BroadcastService::kNotConnectedStatus);
    clock.advance(0.2);
    service.stopStreaming();
    clock.advance(1.0);
    EXPECT_FALSE(service.isConnecting()) << "a stop within the 0.3 s cancels the start";

    service.startStreaming(config);
    ASSERT_TRUE(waitForStatus(BroadcastService::kDisconnectedStatus));
    service.reconnectStream();
    clock.advance(0.3);
    EXPECT_TRUE(service.isConnecting());
    EXPECT_TRUE(service.statusText().startsWith("Connecting to "));
}

TEST_F(StreamingServiceTest, LateEventsOfAReplacedConnectionChangeNothing)
{
    LocalTcpPeer first;
    LocalTcpPeer second;
    service.startStreaming(icecastProfile(first.port(), QStringLiteral("pw")));
    ASSERT_TRUE(waitForLogin(first));
    service.stopStreaming();
    service.startStreaming(icecastProfile(second.port(), QStringLiteral("pw")));
    ASSERT_TRUE(waitForLogin(second));
    // The first server answers and closes late: neither reaches the new stream.
    first.reply("HTTP/1.0 200 OK\r\n\r\n");
    first.close();
    waitUntil([] { return false; }, 0.3);
    EXPECT_TRUE(service.isConnecting());
    EXPECT_FALSE(service.isStreaming());
    EXPECT_EQ(service.lastErrorMessage(), std::nullopt);
    second.reply("HTTP/1.0 200 OK\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return service.isStreaming(); }));
}

} // namespace
} // namespace kestovane::test
