#pragma once

// The services of the track information lookups pointed at a test's own server, and the wait for
// a lookup's answer.

#include "EventLoopWait.h"
#include "LocalHttpServer.h"
#include "TestHome.h"
#include "library/Song.h"
#include "library/trackinfo/TrackInfoAddresses.h"
#include "platform/foundation/UserDefaults.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace kestovane::test {

// Points the catalog, LRCLIB and fallback lyrics addresses at `base`.
inline void useTrackInfoServicesAt(const QString& base)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(QString::fromLatin1(kCatalogSearchAddressKey), base);
    defaults.setString(QString::fromLatin1(kLRCLIBAddressKey), base);
    defaults.setString(QString::fromLatin1(kFallbackLyricsAddressKey), base);
}

inline Song makeSong(const QString& title, const QString& artist, std::optional<double> seconds = std::nullopt)
{
    Song song;
    song.url = QUrl::fromLocalFile(QStringLiteral("/music/song.mp3"));
    song.title = title;
    song.artist = artist;
    song.durationSeconds = seconds;
    return song;
}

// Starts a lookup with a completion and runs the event loop until it answers.
template <typename Answer, typename Start>
std::optional<Answer> waitForAnswer(Start start, int limitMs = 15000)
{
    std::optional<Answer> answer;
    start([&answer](const Answer& a) { answer = a; });
    EXPECT_TRUE(processEventsUntil([&answer] { return answer.has_value(); }, limitMs)) << "the lookup never answered";
    return answer;
}

// The decoded query items of a request line's path.
inline QUrlQuery queryOf(const QByteArray& path)
{
    return QUrlQuery(QUrl::fromEncoded("http://h" + path));
}

class TrackInfoServiceTest : public KestovaneTest {
protected:
    TrackInfoServiceTest() { useTrackInfoServicesAt(server.baseURL()); }
    LocalHttpServer server;
};

} // namespace kestovane::test
