// Reading a public playlist out of a link, the web service's answer and the two public pages, and
// choosing between the two pages' results.

#include "PlaylistFixtures.h"
#include "TestHome.h"
#include "library/charts/ChartSourceAddresses.h"
#include "library/charts/PublicPlaylistParsing.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

// Feeds hand-built bodies to the three playlist readers (web-service answer, playlist page, embed
// page) and compares the parsed record and tracks, then merges the results of the two pages. The
// fixture gives each reader the same ID, page address and time, so a value that fell back to one
// of them is easy to recognise in a result. Link parsing is checked separately, and
// MusicChartCache::decoded is held to the same kind of address and length limits as the
// web-service reader. No network is involved.
const QUrl kPageURL("https://open.spotify.com/playlist/" + kPlaylistID);
// Passed in as the current time, so a result carrying it took the fallback and not a date from the
// answer.
const QDateTime kNow = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

class PublicPlaylistParsingTest : public KestovaneTest {
protected:
    std::optional<SpotifyPlaylistFetchResult> fromService(const QByteArray& body)
    {
        return parseWebServicePlaylist(body, kPlaylistID, kPageURL, kNow);
    }
    std::optional<SpotifyPlaylistFetchResult> fromPage(const QByteArray& page)
    {
        return parseInitialStatePlaylist(QString::fromUtf8(page), kPlaylistID, kPageURL, kNow);
    }
    std::optional<SpotifyPlaylistFetchResult> fromEmbed(const QByteArray& page)
    {
        return parseNextDataPlaylist(QString::fromUtf8(page), kPlaylistID, kPageURL, kNow);
    }
};

TEST_F(PublicPlaylistParsingTest, LinksGiveThePlaylistID)
{
    // A bare ID needs at least 16 letters or digits: the 16-character row passes, while the
    // 15-character one and the one broken by a space do not. In the third row the spotify: URI
    // wins although a web link comes before it. A well-formed ID on a foreign host gives nothing.
    const struct {
        QString link;
        std::optional<QString> id;
    } cases[] = {
        {"  https://open.spotify.com/playlist/" + kPlaylistID + "?si=abc123\n", kPlaylistID},
        {"Listen: spotify:playlist:" + kPlaylistID + " now", kPlaylistID},
        {"https://open.spotify.com/playlist/AAAAAAAAAAAAAAAAAAAA spotify:playlist:" + kPlaylistID, kPlaylistID},
        {"0123456789abcdeF", "0123456789abcdeF"},
        {"0123456789abcde", std::nullopt},
        {"0123456789 abcdefgh", std::nullopt},
        {"https://elsewhere.example/list/" + kPlaylistID, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spotifyPlaylistID(c.link), c.id) << c.link.toStdString();
    }
    // Set only after the table has run, so the rows above are judged with the default host; the
    // next call must already honour the new value.
    UserDefaults::standard().setString(QString::fromLatin1(kMusicServicePagesAddressKey), "http://127.0.0.1:4321");
    EXPECT_EQ(spotifyPlaylistID("http://127.0.0.1:4321/playlist/" + kPlaylistID), kPlaylistID) << "the configured host";
}

TEST_F(PublicPlaylistParsingTest, TheWebServiceAnswerGivesUsableTracksAndTheLargerCount)
{
    // Row "b" has no title and is dropped, yet "c" keeps rank 3, because the rank is the position
    // in the answer and not among the kept tracks.
    const QJsonArray threeTracks{QJsonObject{{"id", "a"}, {"title", "One"}}, QJsonObject{{"id", "b"}},
        QJsonObject{{"id", "c"}, {"title", " Three\u00a0\u00a0Words "}, {"artist", "Ana"}, {"albumName", "  "}}};
    const auto result = fromService(webServiceAnswer(QJsonObject{{"title", " Best\u00a0\u00a0Of "}, {"trackCount", 1}}, threeTracks));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->tracks.size(), 2);
    EXPECT_EQ(result->tracks.at(0).rank, 1);
    EXPECT_EQ(result->tracks.at(1).rank, 3);
    EXPECT_EQ(result->tracks.at(1).title, "Three Words");
    EXPECT_EQ(result->tracks.at(1).albumName, QString("")) << "an empty album stays an empty text";
    // The answer gave no track address, so one is built from the track ID.
    EXPECT_EQ(result->tracks.at(0).spotifyURL, QUrl("https://open.spotify.com/track/a"));
    EXPECT_EQ(result->record.title, "Best Of");
    EXPECT_EQ(result->record.id, kPlaylistID);
    EXPECT_EQ(result->record.url, kPageURL);
    // The larger of the stated count and the usable tracks: max(1, 2) = 2. Below, a stated 10
    // gives way to 25 tracks, while a stated 100 stands.
    EXPECT_EQ(result->record.trackCount, 2);
    EXPECT_EQ(result->fetchedAt, kNow);

    QJsonArray twentyFive;
    for (int i = 0; i < 25; ++i) {
        twentyFive.append(QJsonObject{{"id", QString::number(i)}, {"title", "T"}});
    }
    EXPECT_EQ(fromService(webServiceAnswer(QJsonObject{{"trackCount", 10}}, twentyFive))->record.trackCount, 25);
    EXPECT_EQ(fromService(webServiceAnswer(QJsonObject{{"trackCount", 100}}, twentyFive))->record.trackCount, 100);
    // A title that is present but blank becomes an empty text; only a missing one gets the default
    // name.
    EXPECT_EQ(fromService(webServiceAnswer(QJsonObject{{"title", "   "}}, twentyFive))->record.title, "");
    EXPECT_EQ(fromService(webServiceAnswer(QJsonObject{}, twentyFive))->record.title, "Spotify Playlist");

    // An offset is converted to UTC, so 07:06:07+02:00 is 05:06:07. A date without a time is not
    // accepted and falls back to kNow, just like text that is no date.
    const struct {
        const char* fetchedAt;
        QDateTime expected;
    } dates[] = {
        {"2025-03-04T05:06:07.250Z", QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 250), Qt::UTC)},
        {"2025-03-04T07:06:07+02:00", QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC)},
        {"2025-03-04", kNow},
        {"yesterday", kNow},
    };
    for (const auto& d : dates) {
        EXPECT_EQ(fromService(webServiceAnswer(QJsonObject{}, twentyFive, QString(d.fetchedAt)))->fetchedAt, d.expected) << d.fetchedAt;
    }

    // An answer is refused as a whole when no track is usable, when the playlist object is
    // missing, when an entry of the track list is not an object (the 3 beside a good track), or
    // when the body is not JSON. An object that merely lacks a field costs only its own row, as
    // long as another row is usable.
    const QByteArray useless[] = {
        webServiceAnswer(QJsonObject{}, QJsonArray{QJsonObject{{"title", "no id"}}}),
        R"({"tracks":[{"id":"a","title":"T"}]})",
        R"({"playlist":{},"tracks":[{"id":"a","title":"T"}, 3]})",
        "<html>not json</html>",
    };
    for (const QByteArray& body : useless) {
        EXPECT_EQ(fromService(body), std::nullopt) << body.constData();
    }
}

TEST_F(PublicPlaylistParsingTest, OnlyWebAddressesAreKeptFromAnAnswerOrACache)
{
    const struct {
        const char* address;
        bool kept;
    } cases[] = {
        {"https://i.scdn.example/cover.jpg", true},
        {"http://cdn.example/p.mp3", true},
        {"file:///home/op/.config/secret", false},
        {"javascript:alert(1)", false},
        {"data:image/png;base64,AAAA", false},
        {"smb://server/share/a.mp3", false},
        {"/relative/cover.jpg", false},
        {"https:///no-host", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QString address = QString::fromLatin1(c.address);
        // The same address goes into every address field, so one row of the table covers the
        // record and the track together.
        const auto result = fromService(webServiceAnswer(QJsonObject{{"url", address}, {"artworkURL", address}},
            QJsonArray{QJsonObject{{"id", "a"}, {"title", "One"}, {"artworkURL", address}, {"previewURL", address},
                {"spotifyURL", address}}}));
        ASSERT_TRUE(result);
        const std::optional<QUrl> expected = c.kept ? std::optional<QUrl>(QUrl(address)) : std::nullopt;
        // A dropped address is replaced where a substitute can be worked out: the playlist gets
        // the page address, and the track gets a link made from its ID. Artwork and preview have
        // no substitute and become nullopt.
        EXPECT_EQ(result->record.url, c.kept ? QUrl(address) : kPageURL) << "the page address";
        EXPECT_EQ(result->record.artworkURL, expected);
        const MusicChartTrack& track = result->tracks.at(0);
        EXPECT_EQ(track.artworkURL, expected);
        EXPECT_EQ(track.previewURL, expected);
        EXPECT_EQ(track.spotifyURL, c.kept ? QUrl(address) : QUrl("https://open.spotify.com/track/a"));

        // A cache file written before keeps none of the others either.
        const QByteArray cache = QStringLiteral(R"({"fetchedAt":0,"tracks":[{"id":"a","rank":1,"title":"T","artist":"A",)"
                                                R"("artworkURL":"%1","previewURL":"%1","spotifyURL":"%1"}]})")
                                     .arg(address)
                                     .toUtf8();
        const std::optional<MusicChartCache> cached = MusicChartCache::decoded(cache);
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->tracks.at(0).previewURL, expected);
        EXPECT_EQ(cached->tracks.at(0).artworkURL, expected);
        // Unlike the web-service reader, the cache decoder builds no link from the track ID, so a
        // dropped address stays nullopt here.
        EXPECT_EQ(cached->tracks.at(0).spotifyURL, expected);
    }
}

// Titles, artists and album names are bounded as they are read, from an answer near its size cap
// or from a cache written before: a row of an 8 MB title keeps 300 characters and an ellipsis,
// an id that long names no row, and an address that long is none.
TEST_F(PublicPlaylistParsingTest, LongTextsAreCutAsTheyAreRead)
{
    const QString huge(8 * 1000 * 1000, u't');
    const QString spaced = QStringLiteral("  A   title  ") + QString(1000, u'x');
    // One row has every text too long, one needs cleaning before the cut, and one has an ID of 300
    // characters. The overlong artwork address must cost only that field, not its row.
    const auto result = fromService(webServiceAnswer(QJsonObject{{"title", huge}},
        QJsonArray{QJsonObject{{"id", "a"}, {"title", huge}, {"artist", huge}, {"albumName", huge},
                       {"artworkURL", "https://i.example/" + QString(9000, u'c')}},
            QJsonObject{{"id", "b"}, {"title", spaced}, {"artist", "Someone"}},
            QJsonObject{{"id", QString(300, u'i')}, {"title", "Long id"}}}));
    ASSERT_TRUE(result);
    // The ellipsis comes on top of the limit, so a cut text is one character longer than
    // kLongestPlaylistText.
    const QString cut = QString(kLongestPlaylistText, u't') + QChar(0x2026);
    EXPECT_EQ(result->record.title, cut);
    ASSERT_EQ(result->tracks.size(), 2) << "the row whose id is too long is left out";
    EXPECT_EQ(result->tracks.at(0).title, cut);
    EXPECT_EQ(result->tracks.at(0).artist, cut);
    EXPECT_EQ(result->tracks.at(0).albumName, cut);
    EXPECT_EQ(result->tracks.at(0).artworkURL, std::nullopt);
    // Cleaning first turns the 13 characters of "  A   title  " into the 8 of "A title ", so a
    // limit of 300 leaves room for 292 x. Cutting first would have spent five of the 300 on
    // surplus spaces.
    EXPECT_EQ(result->tracks.at(1).title, (QStringLiteral("A title ") + QString(1000, u'x')).left(kLongestPlaylistText) + QChar(0x2026))
        << "cleaned, then cut";
    EXPECT_EQ(result->tracks.at(1).artist, QStringLiteral("Someone"));

    const QByteArray cache = QStringLiteral(R"({"fetchedAt":0,"tracks":[{"id":"a","rank":1,"title":"%1","artist":"%1","albumName":"%1"}]})")
                                 .arg(QString(20000, u'o'))
                                 .toUtf8();
    const std::optional<MusicChartCache> cached = MusicChartCache::decoded(cache);
    ASSERT_TRUE(cached);
    // The cache decoder cuts at the track type's own constant, so the expected text is built from
    // that one and not from kLongestPlaylistText.
    const QString cutCache = QString(MusicChartTrack::kLongestText, u'o') + QChar(0x2026);
    EXPECT_EQ(cached->tracks.at(0).title, cutCache) << "a cache written before its texts were bounded";
    EXPECT_EQ(cached->tracks.at(0).artist, cutCache);
    EXPECT_EQ(cached->tracks.at(0).albumName, cutCache);
}

TEST_F(PublicPlaylistParsingTest, ThePlaylistPageDocument)
{
    // The ":::" entry holds no track ID and is skipped, but it still uses up position 2.
    QJsonObject full = initialStateEntity(QJsonArray{
        initialStateEntry("spotify:track:4abc", " First ", {"Ana", 7, "Bo"}),
        initialStateEntry(":::", "No id"),
        initialStateEntry("spotify:track:5def", "Second"),
    });
    // QJsonObject and QJsonArray accessors return copies, so changing the nested data leaves
    // `full` untouched. The edited copy has to be written back level by level, from the entry to
    // items, content and `full`; leaving out a step would silently test the plain entry.
    QJsonObject data = full["content"].toObject()["items"].toArray().at(0).toObject()["itemV2"].toObject()["data"].toObject();
    data["albumOfTrack"] = QJsonObject{{"name", " Album "}, {"coverArt", QJsonObject{{"sources", QJsonArray{
        QJsonObject{{"url", "https://img.example/small.jpg"}}, QJsonObject{{"url", "https://img.example/large.jpg"}}}}}}};
    data["previews"] = QJsonObject{{"audioPreviews", QJsonObject{{"items", QJsonArray{
        QJsonObject{{"url", "https://audio.example/first.mp3"}}, QJsonObject{{"url", "https://audio.example/second.mp3"}}}}}}};
    data["duration"] = QJsonObject{{"totalMilliseconds", 215000}};
    QJsonObject content = full["content"].toObject();
    QJsonArray items = content["items"].toArray();
    items[0] = QJsonObject{{"itemV2", QJsonObject{{"data", data}}}};
    content["items"] = items;
    full["content"] = content;
    full["name"] = "Mix";

    const auto result = fromPage(playlistPage(full));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->tracks.size(), 2);
    const MusicChartTrack& first = result->tracks.first();
    EXPECT_EQ(first.id, "4abc");
    EXPECT_EQ(first.title, "First");
    EXPECT_EQ(first.artist, "Ana, Bo") << "a numeric name is left out";
    EXPECT_EQ(first.albumName, QString(" Album ")) << "taken unchanged";
    // The last cover source is taken, but the first audio preview; two entries in each list make
    // the difference visible.
    EXPECT_EQ(first.artworkURL, QUrl("https://img.example/large.jpg"));
    EXPECT_EQ(first.previewURL, QUrl("https://audio.example/first.mp3"));
    EXPECT_EQ(first.durationMS, 215000);
    EXPECT_EQ(result->tracks.at(1).rank, 3) << "positions count skipped entries";
    EXPECT_EQ(result->record.title, "Mix");
    EXPECT_EQ(result->record.trackCount, 2);

    // The entity carries no name or cover, so both come from the og: tags in the head, with the
    // entities in the title decoded.
    const QByteArray ogHead = "<meta property=\"og:title\" content=\"Rock &amp; Roll\"/>"
                              "<meta property=\"og:image\" content=\"https://img.example/og.jpg\"/>";
    const auto titled = fromPage(playlistPage(initialStateEntity({}), ogHead));
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->record.title, "Rock & Roll");
    EXPECT_EQ(titled->record.artworkURL, QUrl("https://img.example/og.jpg"));
    // An empty playlist is still a result on this page, whereas the web-service reader refuses an
    // answer without usable tracks.
    EXPECT_TRUE(titled->tracks.isEmpty());
    EXPECT_EQ(titled->record.trackCount, 0);
    // A stated totalCount is used even when the page lists no entries: 42 with an empty list.
    QJsonObject counted = initialStateEntity({});
    counted["content"] = QJsonObject{{"items", QJsonArray{}}, {"totalCount", 42}};
    EXPECT_EQ(fromPage(playlistPage(counted))->record.trackCount, 42);
    // With neither an entity name nor an og:title, the default name is used.
    EXPECT_EQ(fromPage(playlistPage(initialStateEntity({})))->record.title, "Spotify Playlist");

    QByteArray stray = playlistPage(full);
    // The searched text is 14 characters long, so the asterisk becomes the first character of the
    // Base64 text. Qt's default decoding skips characters outside the alphabet and would still
    // give the document; only strict decoding refuses it.
    stray.insert(stray.indexOf("initialState\">") + 14, '*');
    EXPECT_EQ(fromPage(stray), std::nullopt) << "Base64 is read strictly";
    // The document is keyed by the playlist's URI, and the reader looks up the ID it was asked
    // for, so a page about another playlist gives nothing.
    EXPECT_EQ(fromPage(playlistPage(full, {}, "otherID1234567890")), std::nullopt) << "another playlist's entity";
}

TEST_F(PublicPlaylistParsingTest, TheEmbedPageDocument)
{
    // The second entry has no uri and so no track ID, which leaves one track. The cover is again
    // the last source in its list.
    const QJsonObject entity{{"name", "Embed Name"}, {"trackList", QJsonArray{embedTrack("e1", "One"), QJsonObject{{"title", "no uri"}}}},
        {"coverArt", QJsonObject{{"sources", QJsonArray{QJsonObject{{"url", "https://img.example/s.jpg"}}, QJsonObject{{"url", "https://img.example/l.jpg"}}}}}}};
    const auto result = fromEmbed(embedPage(entity));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->record.title, "Embed Name");
    ASSERT_EQ(result->tracks.size(), 1);
    EXPECT_EQ(result->tracks.first().artworkURL, QUrl("https://img.example/l.jpg")) << "every track carries the cover";
    // This page names no album, so the field stays nullopt, unlike the empty text that a blank
    // album gives in the web-service answer.
    EXPECT_EQ(result->tracks.first().albumName, std::nullopt);
    EXPECT_EQ(result->tracks.first().artist, "Ana");
    EXPECT_EQ(fromEmbed("<html>no data</html>"), std::nullopt);
}

TEST_F(PublicPlaylistParsingTest, TheRicherPageWinsAndTakesThePlaylistPagesTitleAndCover)
{
    QJsonObject pageEntity = initialStateEntity(pageEntries(50));
    pageEntity["name"] = "Page Title";
    pageEntity["coverArt"] = QJsonObject{{"sources", QJsonArray{QJsonObject{{"url", "https://img.example/page.jpg"}}}}};
    const auto page = fromPage(playlistPage(pageEntity));
    // Twice as many tracks as the playlist page, and a title of its own that must lose to the
    // page's.
    const auto embed = fromEmbed(embedPage(QJsonObject{{"title", "Embed Title"}, {"trackList", embedTracks(100)}}));
    const auto merged = mergedPlaylistResult(page, embed);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->tracks.size(), 100);
    EXPECT_EQ(merged->record.title, "Page Title");
    EXPECT_EQ(merged->record.artworkURL, QUrl("https://img.example/page.jpg"));
    // The count has to cover the 100 tracks taken from the embed page, not the 50 of the page that
    // gave the title. A missing count reads as 0 and fails.
    EXPECT_GE(merged->record.trackCount.value_or(0), 100);

    // With 50 tracks on each side, the title must still be the playlist page's and not "E".
    const auto equal = mergedPlaylistResult(page, fromEmbed(embedPage(QJsonObject{{"title", "E"}, {"trackList", embedTracks(50)}})));
    ASSERT_TRUE(equal);
    EXPECT_EQ(equal->tracks.first().artist, "Ana");
    EXPECT_EQ(equal->record.title, "Page Title");
    EXPECT_EQ(mergedPlaylistResult(std::nullopt, std::nullopt), std::nullopt);
    // A single result is used by itself, with its own count of 100.
    EXPECT_EQ(mergedPlaylistResult(std::nullopt, embed)->record.trackCount, 100);
}

} // namespace
} // namespace kestovane::test
