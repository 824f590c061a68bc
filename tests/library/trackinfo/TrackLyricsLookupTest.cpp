// The lyrics lookup: the cleaned query pairs, the order and pace of the requests to LRCLIB and the
// fallback service, what each answer gives, and silent or failing services.

#include "TrackInfoTestSupport.h"
#include "library/trackinfo/TrackLyricsLookup.h"

namespace kestovane::test {
namespace {

using namespace TrackInfoService;
using Answer = TrackInfoAnswer<TrackLyrics>;

// Tests the lyrics lookup in layers: the text helpers alone, then each service's fetch, then the
// whole chain. A song is turned into artist and title pairs, and for each pair LRCLIB is asked
// first and the fallback service second, until one gives lyrics. Both addresses lead to the same
// local server, so the order of its recorded paths shows the order of the requests. The test clock
// drives the time limits.
TEST(LyricsQueriesTest, VariantsAndPairsComeInNestingOrder)
{
    // Each variant is cut from the one before: first the trimmed text, then without its bracketed
    // parts, then without a "feat." or "- Live" ending. A step that changes nothing adds no entry,
    // and one that would leave nothing, as for "(Intro)", is left out. Blank text has no variants
    // at all.
    const struct {
        QString text;
        QStringList variants;
    } cases[] = {
        {QStringLiteral("Café Sol feat. Nova"), {QStringLiteral("Café Sol feat. Nova"), QStringLiteral("Café Sol")}},
        {QStringLiteral("Blue River (Radio Edit) - Live"),
            {QStringLiteral("Blue River (Radio Edit) - Live"), QStringLiteral("Blue River - Live"), QStringLiteral("Blue River")}},
        {QStringLiteral("Blue River"), {QStringLiteral("Blue River")}},
        {QStringLiteral("  Duo FT. Trio [2020]  "), {QStringLiteral("Duo FT. Trio [2020]"), QStringLiteral("Duo FT. Trio"), QStringLiteral("Duo")}},
        {QStringLiteral("Blue River!"), {QStringLiteral("Blue River!")}},
        {QStringLiteral("(Intro)"), {QStringLiteral("(Intro)")}},
        {QStringLiteral("   "), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(queryVariants(c.text), c.variants);
    }

    const QList<LyricsQuery> pairs = lyricsQueries(makeSong(QStringLiteral("Blue River (Radio Edit) - Live"), QStringLiteral("Café Sol feat. Nova")));
    // Two artist variants times three title variants make six pairs. The artist is the outer loop,
    // so every title is tried with the full artist before the shortened artist is used.
    const QList<LyricsQuery> expected{
        {QStringLiteral("Café Sol feat. Nova"), QStringLiteral("Blue River (Radio Edit) - Live")},
        {QStringLiteral("Café Sol feat. Nova"), QStringLiteral("Blue River - Live")},
        {QStringLiteral("Café Sol feat. Nova"), QStringLiteral("Blue River")},
        {QStringLiteral("Café Sol"), QStringLiteral("Blue River (Radio Edit) - Live")},
        {QStringLiteral("Café Sol"), QStringLiteral("Blue River - Live")},
        {QStringLiteral("Café Sol"), QStringLiteral("Blue River")},
    };
    EXPECT_EQ(pairs, expected);
    // A missing artist leaves no pair, since each pair needs both parts.
    EXPECT_TRUE(lyricsQueries(makeSong(QStringLiteral("Blue River"), QString())).isEmpty());
}

TEST(LyricsQueriesTest, TimeTagsAreStrippedFromLineStarts)
{
    // Only time tags at the start of a line go, however many there are, together with the space
    // after them. In the last row CR and LF each count as a line break, which is where the empty
    // line comes from.
    const struct {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"two tags before the words", QStringLiteral("[00:12.34][01:02.50] Hello there\n[00:15.00]Again"), QStringLiteral("Hello there\nAgain")},
        {"a tag of letters stays", QStringLiteral("[ar:Café Sol]\n[00:01.00]Hi"), QStringLiteral("[ar:Café Sol]\nHi")},
        {"a tag inside a line stays", QStringLiteral("Hi [00:01] there"), QStringLiteral("Hi [00:01] there")},
        {"CR LF leaves an empty line between", QStringLiteral("[00:01]A\r\n[00:02]B"), QStringLiteral("A\n\nB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stripLRCTimestamps(c.in), c.out);
    }
}

class LyricsLookupTest : public TrackInfoServiceTest {
protected:
    // Runs the whole chain of pairs and services, while the two helpers below ask a single service
    // once.
    std::optional<Answer> lookup(const Song& song)
    {
        return waitForAnswer<Answer>([&](LyricsCompletion done) { lookupLyrics(song, done, {}); });
    }
    // Artist and title are passed apart from the song because the chain sends shortened variants;
    // the song still supplies length and album.
    std::optional<Answer> lrclib(const Song& song, const QString& artist, const QString& title)
    {
        return waitForAnswer<Answer>([&](LyricsCompletion done) { fetchLRCLIBLyrics(song, artist, title, done, {}); });
    }
    std::optional<Answer> fallback(const QString& artist, const QString& title)
    {
        return waitForAnswer<Answer>([&](LyricsCompletion done) { fetchFallbackLyrics(artist, title, done, {}); });
    }
};

TEST_F(LyricsLookupTest, PairsAreTriedOneRequestAtATimeLRCLIBFirst)
{
    // With every request failing, the lookup has to go through the complete list: six pairs at two
    // services make 12 requests.
    server.status = 404;
    server.body = "{}";
    Song song = makeSong(QStringLiteral("Blue River (Radio Edit) - Live"), QStringLiteral("Café Sol feat. Nova"));
    const auto answer = lookup(song);
    ASSERT_TRUE(answer);
    // The failed requests are not reported one by one; the chain ends with the plain "no lyrics"
    // error instead of the last HTTP 404.
    EXPECT_EQ(answer->error, TrackInfoError::of(TrackInfoError::Case::noLyricsMatch));
    ASSERT_EQ(server.paths.size(), 12);
    // No request may start before the one ahead of it has ended.
    EXPECT_EQ(server.mostOpenRequests, 1);
    const QList<LyricsQuery> pairs = lyricsQueries(song);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Pair i takes the paths 2i and 2i + 1. For i = 3, the first pair with the shortened
        // artist, these are 6 for LRCLIB and 7 for the fallback.
        const QUrlQuery query = queryOf(server.paths.at(2 * i));
        EXPECT_TRUE(server.paths.at(2 * i).startsWith("/api/get?"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("artist_name"), QUrl::FullyDecoded), pairs.at(i).artist);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("track_name"), QUrl::FullyDecoded), pairs.at(i).title);
        EXPECT_EQ(server.paths.at(2 * i + 1),
            "/v1/" + QUrl::toPercentEncoding(pairs.at(i).artist, ":") + "/" + QUrl::toPercentEncoding(pairs.at(i).title, ":"));
    }
    // The line end is part of the compared text, so each service must get exactly its own header;
    // the shorter one would otherwise also be found inside the longer.
    EXPECT_TRUE(server.heads.at(0).contains("User-Agent: Kestovane Linux (https://kestovane.app)\r\n")) << server.heads.at(0).constData();
    EXPECT_TRUE(server.heads.at(1).contains("User-Agent: Kestovane Linux\r\n")) << server.heads.at(1).constData();
}

TEST_F(LyricsLookupTest, AnswersOfEachServiceGiveLyricsOrMoveOn)
{
    const QByteArray fallbackPath = "/v1/Caf%C3%A9%20Sol/Blue%20River";
    // An empty fallback body marks a row where LRCLIB alone must do, and empty lyrics mark a row
    // where the lookup must fail. The synced text is used only when plain lyrics are absent: an
    // empty plain text beside it fails the attempt and the fallback is asked.
    const struct {
        const char* name;
        QByteArray lrclib;
        QByteArray fallback;
        QString lyrics;
        QString source;
    } cases[] = {
        {"plain lyrics", R"({"instrumental":false,"plainLyrics":"  La la\n"})", "", QStringLiteral("La la"), QStringLiteral("LRCLIB")},
        {"synced only", R"({"instrumental":false,"syncedLyrics":"[00:01.00] La\n[00:02.00] Li"})", "", QStringLiteral("La\nLi"),
            QStringLiteral("LRCLIB synced")},
        {"instrumental: the fallback for the same pair", R"({"instrumental":true,"plainLyrics":"La"})", R"({"lyrics":" Lo "})",
            QStringLiteral("Lo"), QString::fromLatin1(kFallbackLyricsLabel)},
        {"empty plain beside synced fails the attempt", R"({"instrumental":false,"plainLyrics":"","syncedLyrics":"[00:01]La"})",
            R"({"lyrics":"Lu"})", QStringLiteral("Lu"), QString::fromLatin1(kFallbackLyricsLabel)},
        {"no instrumental flag: undecodable", R"({"plainLyrics":"La"})", R"({"lyrics":"Le"})", QStringLiteral("Le"),
            QString::fromLatin1(kFallbackLyricsLabel)},
        {"nothing anywhere", R"({"instrumental":false})", R"({"lyrics":"  "})", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server outlives each case, so its record is cleared to make the request count below
        // belong to this row.
        server.paths.clear();
        server.bodyByPath = {{"/api/get", c.lrclib}, {fallbackPath, c.fallback}};
        const auto answer = lookup(makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol")));
        ASSERT_TRUE(answer);
        if (c.lyrics.isEmpty()) {
            EXPECT_FALSE(answer->ok());
            // A failed answer holds no lyrics, so the checks of its value are skipped.
            continue;
        }
        ASSERT_TRUE(answer->ok()) << answer->error.description().toStdString();
        EXPECT_EQ(answer->value->plainLyrics, c.lyrics);
        EXPECT_EQ(answer->value->source, c.source);
        // Two requests mean that the fallback was asked once, after LRCLIB; one means that it was
        // not bothered.
        EXPECT_EQ(server.paths.size(), c.fallback.isEmpty() ? 1 : 2);
    }
}

TEST_F(LyricsLookupTest, RequestItemsAndPathSegments)
{
    server.body = R"({"instrumental":false,"plainLyrics":"La"})";
    // Empty expectations stand for an item that must not be sent. A length of 0 is treated like an
    // unknown one, and a blank album like none.
    const struct {
        const char* name;
        std::optional<double> seconds;
        std::optional<QString> album;
        QString duration;
        QString albumItem;
    } cases[] = {
        {"215.5 s rounds up", 215.5, QStringLiteral("  Sun Days "), QStringLiteral("216"), QStringLiteral("Sun Days")},
        {"no length, blank album", std::nullopt, QStringLiteral("  "), {}, {}},
        {"a length of 0", 0.0, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.paths.clear();
        Song song = makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol"), c.seconds);
        song.albumName = c.album;
        ASSERT_TRUE(lrclib(song, song.artist, song.title)->ok());
        const QUrlQuery query = queryOf(server.paths.first());
        // Presence is checked on its own, because queryItemValue gives an empty text both for a
        // missing item and for an empty one.
        EXPECT_EQ(query.hasQueryItem(QStringLiteral("duration")), !c.duration.isEmpty());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("duration")), c.duration);
        EXPECT_EQ(query.hasQueryItem(QStringLiteral("album_name")), !c.albumItem.isEmpty());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("album_name"), QUrl::FullyDecoded), c.albumItem);
    }

    server.paths.clear();
    server.body = R"({"lyrics":"La"})";
    ASSERT_TRUE(fallback(QStringLiteral("A/B Duo"), QStringLiteral("?#x: y&z")).value().ok());
    // The slash inside the artist must be escaped, or it would add a path segment and shift the
    // title. The colon is the one special character here that stays as it is.
    EXPECT_EQ(server.paths.first(), "/v1/A%2FB%20Duo/%3F%23x:%20y%26z");
}

TEST_F(LyricsLookupTest, FetchesOnTheirOwnReportTheirFailures)
{
    server.status = 404;
    server.body = "Not found";
    // Asked directly, a service's own HTTP error comes back, unlike in the full lookup, where it
    // only leads on to the next request.
    EXPECT_EQ(lrclib(makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol")), QStringLiteral("Café Sol"), QStringLiteral("Blue River"))
                  ->error.description(),
        QStringLiteral("LRCLIB returned HTTP 404: Not found"));
    EXPECT_EQ(fallback(QStringLiteral("Café Sol"), QStringLiteral("Blue River"))->error.description(),
        QStringLiteral("Lyrics returned HTTP 404: Not found"));
    // An empty artist is answered without a request, so the count below stays at the two made
    // above.
    EXPECT_EQ(fallback(QString(), QStringLiteral("Blue River"))->error.kind, TrackInfoError::Case::noLyricsMatch);
    EXPECT_EQ(server.paths.size(), 2) << "an empty artist asks nothing";
}

TEST_F(LyricsLookupTest, ASilentServiceCostsTwelveSecondsARequestAndCancellingStopsAtOnce)
{
    server.answer = false;
    std::optional<Answer> answer;
    const CancellationPtr job = Cancellation::make();
    // This song has one title and two artist variants, so there are two pairs and at most four
    // requests.
    lookupLyrics(makeSong(QStringLiteral("Blue River"), QStringLiteral("Café Sol feat. Nova")), [&](const Answer& a) { answer = a; }, job);
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 1; }));
    // Just short of the limit nothing may move on; the 0.1 s added below completes the 12 s.
    clock.advance(11.9);
    processEvents();
    EXPECT_EQ(server.paths.size(), 1);
    clock.advance(0.1);
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 2; })) << "the fallback is asked after 12 s";
    EXPECT_TRUE(server.paths.at(1).startsWith("/v1/"));
    // The fallback gets a full 12 s of its own, so a pair with two silent services costs 24 s.
    clock.advance(12);
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 3; })) << "then the next pair";
    EXPECT_TRUE(queryOf(server.paths.at(2)).queryItemValue(QStringLiteral("artist_name")) == QStringLiteral("Café Sol"));

    // The third request is still open at this point, so cancelling has to end a running request as
    // well as the rest of the chain.
    job->cancel();
    clock.advance(60);
    // The condition never holds, so the loop simply runs for 100 ms of real time, giving a stray
    // request the chance to reach the server and be counted.
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(server.paths.size(), 3) << "nothing more is asked";
    EXPECT_FALSE(answer) << "a cancelled lookup never answers";
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

} // namespace
} // namespace kestovane::test
