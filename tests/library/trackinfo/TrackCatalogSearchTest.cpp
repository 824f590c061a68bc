// The catalog search: what is asked, how answers are scored and chosen (a poor answer is no
// match), what the chosen one shows, and the service's failures.

#include "TrackInfoTestSupport.h"
#include "library/trackinfo/TrackCatalogSearch.h"
#include "library/trackinfo/TrackInfoService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestovane::test {
namespace {

using namespace TrackInfoService;

// Tests the catalog search from the pure functions up to whole requests. The first tests score,
// choose and convert results built in memory, with no server involved. The fixture tests then send
// lookupCatalog to the local server that the base fixture has put in the settings, and look at
// both the recorded request and the answer. Time is driven by the test clock, so the time limit is
// checked without waiting for it.
ITunesTrack result(const QString& title, const QString& artist, std::optional<qint64> millis = std::nullopt)
{
    ITunesTrack track;
    track.trackName = title;
    track.artistName = artist;
    track.trackTimeMillis = millis;
    return track;
}

QByteArray searchAnswer(const QJsonArray& results)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("resultCount"), results.size()}, {QStringLiteral("results"), results}}).toJson();
}

QJsonObject resultJSON(const QString& title, const QString& artist, qint64 millis)
{
    return QJsonObject{{QStringLiteral("trackName"), title}, {QStringLiteral("artistName"), artist},
        {QStringLiteral("trackTimeMillis"), millis}};
}

TEST(CatalogMatchTest, TermAndScoresFollowTheSong)
{
    const Song song = makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol"), 203);
    // The rows show how a score adds up: an equal title gives 5.5, an equal artist 4 more and an
    // equal length 2 more. A gap of 3 s takes 0.3 off the length part, so the first row is 5.5 + 4
    // + 1.7 = 11.2. The match flag is no plain limit on the sum: 5.5 passes in two rows, while 7.5
    // fails where title and length agree but the artist does not.
    const struct {
        const char* name;
        Song song;
        ITunesTrack result;
        double score;
        bool match;
    } cases[] = {
        {"exact, 3 s apart", song, result(QStringLiteral("Blue River"), QStringLiteral("Café Sol"), 200000), 11.2, true},
        {"a live take, 57 s apart", song, result(QStringLiteral("Blue River (Live)"), QStringLiteral("Café Sol"), 260000), 5.5, true},
        {"punctuation and case do not count, an accent does", song, result(QStringLiteral("BLUE-RIVER!"), QStringLiteral("cafe sol"), 203000), 7.5, false},
        {"an unrelated song", song, result(QStringLiteral("Red Desert"), QStringLiteral("Nobody"), 203000), 2.0, false},
        {"the right title by another artist", song, result(QStringLiteral("Blue River"), QStringLiteral("The Others"), 203000), 7.5, false},
        {"no length: title and artist only", makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol")),
            result(QStringLiteral("Blue River"), QStringLiteral("Café Sol"), 1000), 9.5, true},
        {"a blank artist: no artist part", makeSong(QStringLiteral("Blue River"), QStringLiteral("  ")),
            result(QStringLiteral("Blue River"), QStringLiteral("Anyone")), 5.5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The scores are sums of fractions that binary doubles cannot hold exactly, hence the
        // tolerance.
        EXPECT_NEAR(catalogMatchScore(c.result, c.song), c.score, 1e-9);
        EXPECT_EQ(isCatalogMatch(c.result, c.song), c.match);
    }
    // Title and artist are trimmed one by one and joined by one space; a blank artist must not
    // leave a space at the end.
    EXPECT_EQ(catalogSearchTerm(makeSong(QStringLiteral(" Blue River "), QStringLiteral(" Café Sol "))), QStringLiteral("Blue River Café Sol"));
    EXPECT_EQ(catalogSearchTerm(makeSong(QStringLiteral("Blue River"), QStringLiteral(" "))), QStringLiteral("Blue River"));
    // A run of punctuation and spaces becomes one space, so the apostrophe splits "Don't" in two,
    // and nothing is left at the ends.
    EXPECT_EQ(lookupMatchText(QStringLiteral("Don't Stop (Live)!")), QStringLiteral("don t stop live"));
    // The script letter takes two UTF-16 units, neither of which is a letter alone, so this fails
    // if the text is examined unit by unit.
    EXPECT_EQ(lookupMatchText(QStringLiteral("Ça\u0301va 𝒜1")), QStringLiteral("ça\u0301va 𝒜1")) << "marks and astral letters stay";
}

TEST(CatalogMatchTest, TheBestMatchWinsAndAPoorAnswerIsNone)
{
    const Song song = makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol"), 203);
    const ITunesTrack live = result(QStringLiteral("Blue River (Live)"), QStringLiteral("Café Sol"), 260000);
    const ITunesTrack exact = result(QStringLiteral("Blue River"), QStringLiteral("Café Sol"), 200000);
    // The live take scores 5.5 and the exact one 11.2. The better one stands second, so merely
    // taking the first result would fail here.
    EXPECT_EQ(bestCatalogMatch({live, exact}, song)->trackTimeMillis, 200000);

    ITunesTrack first = result(QStringLiteral("Blue River"), QStringLiteral("Café Sol"));
    // The country serves only as a marker to tell two otherwise equal results apart.
    first.country = QStringLiteral("first");
    ITunesTrack second = first;
    second.country = QStringLiteral("second");
    EXPECT_EQ(bestCatalogMatch({first, second}, makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol")))->country,
        QStringLiteral("first"))
        << "equal scores keep the service's order";

    EXPECT_FALSE(bestCatalogMatch({result(QStringLiteral("Red Desert"), QStringLiteral("Nobody"))}, song)) << "a poor answer is no match";
    EXPECT_FALSE(bestCatalogMatch({}, song));
}

TEST(CatalogInfoTest, TheChosenResultFillsTheRecord)
{
    ITunesTrack track = result(QStringLiteral("Blue River"), QStringLiteral("Café Sol"), 200000);
    track.releaseDate = QStringLiteral("2019-04-05T07:00:00Z");
    // The size appears twice in the address, and both places must change to the larger one.
    track.artworkUrl100 = QStringLiteral("https://art.example/a/100x100bb/100x100bb.jpg");
    track.trackViewUrl = QStringLiteral("https://music.example/track/1");
    track.previewUrl = QStringLiteral("not an address");
    track.country = QString();
    const TrackCatalogInfo info = makeCatalogInfo(track);
    EXPECT_EQ(info.releaseDate, QStringLiteral("2019-04-05"));
    EXPECT_EQ(info.artworkURL, QUrl(QStringLiteral("https://art.example/a/600x600bb/600x600bb.jpg")));
    EXPECT_EQ(info.trackURL, QUrl(QStringLiteral("https://music.example/track/1")));
    EXPECT_EQ(info.previewURL, std::nullopt) << "text that is no address leaves the field empty";
    EXPECT_EQ(info.album, QStringLiteral("Unknown Album"));
    EXPECT_EQ(info.genre, QStringLiteral("Unknown"));
    EXPECT_EQ(info.country, QString()) << "an empty country stays empty";
    EXPECT_EQ(info.durationMS, 200000);

    // Unlike the country, an empty release date is replaced by "Unknown".
    track.releaseDate = QString();
    EXPECT_EQ(makeCatalogInfo(track).releaseDate, QStringLiteral("Unknown"));
}

class CatalogLookupTest : public TrackInfoServiceTest {
protected:
    // Runs one whole lookup without a cancellation handle. The result is empty only if no answer
    // came within the wait, which waitForAnswer also reports as a failure.
    std::optional<TrackInfoAnswer<TrackCatalogInfo>> lookup(const Song& song)
    {
        return waitForAnswer<TrackInfoAnswer<TrackCatalogInfo>>([&](CatalogCompletion done) { lookupCatalog(song, done, {}); });
    }
};

TEST_F(CatalogLookupTest, AsksForTheSongAndAnswersWithTheBestMatch)
{
    // The better result is again put second, so the 200000 ms expected below shows that the
    // answers were ranked.
    server.body = searchAnswer({resultJSON(QStringLiteral("Blue River (Live)"), QStringLiteral("A+B & Co"), 260000),
        resultJSON(QStringLiteral("Blue River"), QStringLiteral("A+B & Co"), 200000)});
    const auto answer = lookup(makeSong(QStringLiteral("Blue River #1?"), QStringLiteral("A+B & Co"), 203));
    ASSERT_TRUE(answer && answer->ok()) << answer->error.description().toStdString();
    EXPECT_EQ(answer->value->durationMS, 200000);

    ASSERT_EQ(server.paths.size(), 1);
    const QByteArray path = server.paths.first();
    // The term's special characters must be escaped: a bare # would end the query, & would start a
    // new item, and + is often read as a space. The next check decodes the term again to show that
    // nothing was lost.
    EXPECT_TRUE(path.startsWith("/search?term=Blue%20River%20%231%3F%20A%2BB%20%26%20Co&entity=song&media=music&limit=5"))
        << path.constData();
    EXPECT_EQ(queryOf(path).queryItemValue(QStringLiteral("term"), QUrl::FullyDecoded), QStringLiteral("Blue River #1? A+B & Co"));
    EXPECT_FALSE(server.heads.first().contains("Kestovane")) << "a plain GET, no extra header";
}

TEST_F(CatalogLookupTest, FailuresSayWhatWentWrong)
{
    using Case = TrackInfoError::Case;
    // An empty description means that only the kind of error is compared. The status is judged
    // before the body: "Service down" is no JSON either, yet it gives an api error. A body that
    // cannot be read as UTF-8 is described as missing, while an empty one leaves nothing after the
    // colon.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        Case kind;
        QString description;
    } cases[] = {
        {"status 503", 503, "Service down", Case::api, QStringLiteral("Catalog returned HTTP 503: Service down")},
        {"a body that is not UTF-8", 500, "\xff\xfe", Case::api, QStringLiteral("Catalog returned HTTP 500: No response body")},
        {"an empty body", 404, "", Case::api, QStringLiteral("Catalog returned HTTP 404: ")},
        {"a result without trackName", 200, R"({"results":[{"artistName":"Café Sol"}]})", Case::decoding, {}},
        {"not JSON", 200, "<html>", Case::decoding, {}},
        {"no results", 200, R"({"results":[]})", Case::noCatalogMatch, QStringLiteral("No public catalog match was found.")},
        {"only a poor result", 200, R"({"results":[{"trackName":"Red Desert","artistName":"Nobody"}]})", Case::noCatalogMatch, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.status = c.status;
        server.body = c.body;
        const auto answer = lookup(makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol")));
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok());
        EXPECT_EQ(answer->error.kind, c.kind);
        if (!c.description.isEmpty()) {
            EXPECT_EQ(answer->error.description(), c.description);
        }
    }
}

TEST_F(CatalogLookupTest, ASilentServiceTimesOutAfterFifteenSecondsAndACancelledJobNeverAnswers)
{
    server.answer = false;
    std::optional<TrackInfoAnswer<TrackCatalogInfo>> answer;
    lookupCatalog(makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol")), [&](const auto& a) { answer = a; }, {});
    // The request must have reached the server before the clock moves, so that the time limit is
    // already running.
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 1; }));
    clock.advance(14.9);
    processEvents();
    EXPECT_FALSE(answer);
    // This brings the total to 15 s. The answer is expected straight from advance(), with no event
    // loop run in between.
    clock.advance(0.1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error.kind, TrackInfoError::Case::transport);

    bool called = false;
    const CancellationPtr job = Cancellation::make();
    lookupCatalog(makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol")), [&](const auto&) { called = true; }, job);
    // The server still counts the request that timed out, so the second lookup shows as two paths.
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 2; }));
    job->cancel();
    // 20 s is past the limit, so a timer left over from the cancelled job would fire here and call
    // the completion.
    clock.advance(20);
    processEvents();
    EXPECT_FALSE(called);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST_F(CatalogLookupTest, OnlyAnHttpsBaseOrTheLoopbackIsUsed)
{
    // Replaces the loopback address set by the fixture. A scheme other than http(s), and plain
    // http to another host, both fall back to the default service.
    UserDefaults::standard().setString(QString::fromLatin1(kCatalogSearchAddressKey), QStringLiteral("file:///etc"));
    EXPECT_EQ(catalogSearchBaseURL(), QUrl(QStringLiteral("https://itunes.apple.com")));
    UserDefaults::standard().setString(QString::fromLatin1(kCatalogSearchAddressKey), QStringLiteral("http://example.com"));
    EXPECT_EQ(catalogSearchBaseURL(), QUrl(QStringLiteral("https://itunes.apple.com")));
}

TEST_F(CatalogLookupTest, AnAnswerBeyondTwoMegabytesIsDropped)
{
    // 3 MiB is 3,145,728 bytes, above the limit whether a megabyte is counted as 1000 or 1024
    // squared. The error is of the transport kind, not a decoding one.
    server.bodyBytes = 3 * 1024 * 1024;
    const auto answer = lookup(makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error.kind, TrackInfoError::Case::transport);
}

} // namespace
} // namespace kestovane::test
