// The source login texts and helpers: exact request bytes, mounts, the verdict on a status line,
// and profiles whose fields could forge a header.

#include "streaming/SourceLogin.h"

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

// The tests below each start from a fresh copy of this profile and change only the field they are
// about. Its values are also the source of the exact bytes in LoginMessagesAreExact, so a change
// here must be carried into those texts, the Base64 line included. It must stay a profile that
// hasSafeFields accepts.
BroadcastStreamConfig profile()
{
    BroadcastStreamConfig config;
    config.provider = BroadcastProvider::icecast;
    config.host = QStringLiteral("radio.example");
    // Above 65535, the highest TCP port, on purpose: the login text must print the number as
    // stored. Cut down to 16 bits it would read 4464.
    config.port = 70000;
    // Stored without its slash, so the expected "SOURCE /live" also shows that the request
    // normalizes the mount.
    config.mount = QStringLiteral("live");
    config.username = QStringLiteral("source");
    config.password = QStringLiteral("pw");
    config.streamName = QStringLiteral("Name");
    config.streamDescription = QStringLiteral("Desc");
    config.streamGenre = QStringLiteral("Jazz");
    config.isPublic = true;
    config.bitrateKbps = 24;
    return config;
}

TEST(SourceLoginTest, LoginMessagesAreExact)
{
    // The Authorization value is the Base64 form of "source:pw", the username and password joined
    // by a colon. The doubled line end at the close is the blank line that ends an HTTP header.
    const QByteArray icecast = "SOURCE /live HTTP/1.0\r\n"
                               "Host: radio.example:70000\r\n"
                               "Authorization: Basic c291cmNlOnB3\r\n"
                               "Content-Type: audio/aac\r\n"
                               "User-Agent: Kestovane/desktop\r\n"
                               "ice-name: Name\r\n"
                               "ice-description: Desc\r\n"
                               "ice-genre: Jazz\r\n"
                               "ice-public: 1\r\n\r\n";
    EXPECT_EQ(SourceLogin::icecastSourceRequest(profile(), BroadcastCodec::aac), icecast)
        << "the Host line shows the stored port";
    QByteArray compat = icecast;
    compat.replace("audio/aac", "audio/mpeg");
    // Takes off the blank line that closed the Icecast header. Without this the icy lines would
    // land after the end of the header, where a server reads the body.
    compat.chop(2);
    compat += "icy-name: Name\r\nicy-description: Desc\r\nicy-genre: Jazz\r\nicy-pub: 1\r\n\r\n";
    EXPECT_EQ(SourceLogin::shoutcastCompatSourceRequest(profile(), BroadcastCodec::mp3), compat);
    EXPECT_EQ(SourceLogin::shoutcastPassword(profile()), QByteArray("pw\r\n"));
    EXPECT_EQ(SourceLogin::shoutcastStreamHeaders(profile(), BroadcastCodec::mp3),
        QByteArray("icy-name:Name\r\nicy-description:Desc\r\nicy-genre:Jazz\r\nicy-pub:1\r\nicy-br:32\r\n"
                   "content-type:audio/mpeg\r\n\r\n"))
        << "24 kbit/s is announced as 32";
    BroadcastStreamConfig fast = profile();
    fast.bitrateKbps = 128;
    EXPECT_TRUE(SourceLogin::shoutcastStreamHeaders(fast, BroadcastCodec::aac).contains("icy-br:128\r\n"));
}

TEST(SourceLoginTest, MountHelpers)
{
    // Trimming comes before the slash is added: "  /radio  " becomes "/radio", and a mount of
    // spaces alone counts as empty and falls back to "/live". A lone "/" is kept.
    const std::pair<QString, QString> normalized[] = {
        {"", "/live"}, {"   ", "/live"}, {"/", "/"}, {"live", "/live"}, {"  /radio  ", "/radio"}};
    for (const auto& [mount, expected] : normalized) {
        EXPECT_EQ(SourceLogin::normalizedMount(mount), expected) << mount.toStdString();
    }
    // Only a mount made of digits, once its outer slashes are gone, names a stream: "//2//" gives
    // "2", while "/1a" gives nothing rather than "1".
    const std::pair<QString, std::optional<QString>> ids[] = {{"/1", "1"}, {"//2//", "2"}, {"/2/", "2"},
        {"/live", std::nullopt}, {"/1a", std::nullopt}, {"", std::nullopt}, {"/", std::nullopt}};
    for (const auto& [mount, expected] : ids) {
        EXPECT_EQ(SourceLogin::shoutcastStreamID(mount), expected) << mount.toStdString();
    }
}

TEST(SourceLoginTest, OnlyA2xxOrIcy200StatusLineIsALogin)
{
    const std::pair<QString, bool> lines[] = {
        {"HTTP/1.0 200 OK", true},
        {"HTTP/1.1 204 No Content", true},
        {"ICY 200 OK", true},
        {"HTTP/1.1 401 Unauthorized", false},
        {"HTTP/1.0 500 Error 200", false}, // once accepted for holding "200" anywhere
        {"HTTP/1.0 2", false},
        {"OK2", false},
        {"", false},
    };
    for (const auto& [line, accepted] : lines) {
        EXPECT_EQ(SourceLogin::isAcceptedStatusLine(line), accepted) << line.toStdString();
    }
    // Empty lines ahead of the status line are skipped, and the Unicode line and paragraph
    // separators in the next check end a line just as CR and LF do.
    EXPECT_EQ(SourceLogin::statusLine("\r\n\nHTTP/1.0 200 OK\r\nServer: x\r\n\r\n"), "HTTP/1.0 200 OK");
    EXPECT_EQ(SourceLogin::statusLine(QStringLiteral("\u2028ICY 200 OK\u2029x")), "ICY 200 OK");
}

TEST(SourceLoginTest, ARefusalSaysWhyInTheServersWords)
{
    struct Case {
        const char* name;
        QString reply;
        bool ended;
        QString text;
        bool complete;
    };
    // The reason is expected without the tags, the leading "403 - " or the title's "Error 403".
    // The page is plain ASCII, so its size() in characters is also the byte count that
    // Content-Length needs.
    const QString mountInUse = QStringLiteral(
        "<html><head><title>Error 403</title></head><body><b>403 - Mountpoint in use</b></body></html>");
    // A 401 is complete at once, though its 90 announced bytes have not come. A 403 with 200 bytes
    // announced stays incomplete at "Mount" while the connection is open; once it has ended with
    // no body, the status line itself becomes the text.
    const Case cases[] = {
        {"a wrong password", "HTTP/1.0 401 Authentication Required\r\nContent-Length: 90\r\n\r\n", false, "Wrong password", true},
        {"a mount in use", "HTTP/1.0 403 Forbidden\r\nContent-Length: " + QString::number(mountInUse.size()) + "\r\n\r\n" + mountInUse,
            false, "Mountpoint in use", true},
        {"a full server", "HTTP/1.0 403 Forbidden\r\n\r\n<b>403 - too many sources connected</b>", false,
            "too many sources connected", true},
        {"a reason still on its way", "HTTP/1.0 403 Forbidden\r\nContent-Length: 200\r\n\r\n<b>403 - Mount", false,
            "Mount", false},
        {"the connection ended before the reason", "HTTP/1.0 403 Forbidden\r\nContent-Length: 200\r\n\r\n", true,
            "HTTP/1.0 403 Forbidden", true},
        {"a plain-text reason", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 9\r\n\r\nDisk full", false,
            "Disk full", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceLogin::Refusal refusal = SourceLogin::refusal(c.reply, c.ended);
        EXPECT_EQ(refusal.text, c.text);
        EXPECT_EQ(refusal.complete, c.complete);
    }
}

TEST(SourceLoginTest, FieldsThatCouldForgeAHeaderAreRefused)
{
    using Field = QString BroadcastStreamConfig::*;
    const Field fields[] = {&BroadcastStreamConfig::host, &BroadcastStreamConfig::mount, &BroadcastStreamConfig::username,
        &BroadcastStreamConfig::password, &BroadcastStreamConfig::streamName, &BroadcastStreamConfig::streamDescription,
        &BroadcastStreamConfig::streamGenre};
    // The last value is built from a QChar because a string literal would stop at the NUL and give
    // an empty string.
    const QString bad[] = {"a\r\nX-Evil: 1", "a\nb", "a\tb", QStringLiteral("a\u2028b"), QString(QChar(0))};
    // The unchanged profile has to pass first, or the refusals below would prove nothing about the
    // field being changed.
    EXPECT_TRUE(SourceLogin::hasSafeFields(profile()));
    for (Field field : fields) {
        for (const QString& value : bad) {
            BroadcastStreamConfig config = profile();
            config.*field = value;
            EXPECT_FALSE(SourceLogin::hasSafeFields(config)) << value.toStdString();
        }
    }
    BroadcastStreamConfig spaced = profile();
    // A space inside the mount would split the request line, whose parts are separated by spaces.
    spaced.mount = QStringLiteral("/my radio");
    EXPECT_FALSE(SourceLogin::hasSafeFields(spaced));
    spaced.mount = QStringLiteral("  /radio ");
    EXPECT_TRUE(SourceLogin::hasSafeFields(spaced)) << "spaces around the mount are trimmed away";
}

} // namespace
} // namespace kestovane::test
