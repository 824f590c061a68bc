// Which page a playlist link stands for, and reading the track list out of a page.

#include "ShowsTestSupport.h"
#include "TestHome.h"
#include "platform/foundation/UserDefaults.h"
#include "shows/AutomationSpotifyPreset.h"
#include "shows/PlaylistPageReading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

using namespace PlaylistPageReading;

const QString kID = kPlaylistID;
const QUrl kBase(QStringLiteral("https://open.spotify.com"));
const QString kEmbed = QStringLiteral("https://open.spotify.com/embed/playlist/") + kID;

TEST(PlaylistPageReadingTest, OnlyAnIdOrAPlaylistLinkNamesAPageAndThePageIsBuiltFromTheIdAlone)
{
    // A link counts by the ID segment after a lower-case playlist segment; scheme, host, port,
    // query and later segments are dropped. So the row on port 8443 with /tracks behind the ID
    // still gives kEmbed, while /Playlist/ and the spotify: form give no page. An ID that is cut
    // short or holds a hyphen is refused.
    const struct {
        QString link;
        QString fetched; // empty: no request
    } cases[] = {
        {"https://open.spotify.com/playlist/" + kID + "?si=abc&x=1", kEmbed},
        {"https://open.spotify.com/embed/playlist/" + kID + "?utm_source=generator", kEmbed},
        {kID, kEmbed},
        {"  \n" + kID + "\r\n\t ", kEmbed},
        {"open.spotify.com/playlist/" + kID, kEmbed},
        {"https://evil.example.org:8443/playlist/" + kID + "/tracks", kEmbed},
        {"file:///etc/playlist/" + kID, kEmbed},
        {"https://open.spotify.com/playlist//" + kID, kEmbed},
        {"37i9dQZF1DXcBWI", ""},
        {"37i9dQZF1-DXcBWIGoYBM5M", ""},
        {"https://open.spotify.com/playlist/37i9dQZF1-DXcBWIGoYBM5M", ""},
        {"https://open.spotify.com/playlist/", ""},
        {"https://open.spotify.com/playlist/?/?", ""},
        {"https://open.spotify.com/Playlist/" + kID, ""},
        {"spotify:playlist:" + kID, ""},
        {"file:///etc/passwd", ""},
        {"", ""},
        {" \n\t ", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.link.toStdString());
        const std::optional<QUrl> page = embedPlaylistURL(row.link, kBase);
        // A missing page becomes a null QString, which Qt compares equal to the empty text of the
        // refused rows.
        EXPECT_EQ(page ? page->toString() : QString(), row.fetched);
    }
}

// The base address is read from the shared UserDefaults, so this check runs on the fixture; the
// plain tests here pass every input as an argument.
class PlaylistPageBaseTest : public KestovaneTest {};

TEST_F(PlaylistPageBaseTest, TheBaseIsTheConfiguredHttpsAddressOrALoopbackOne)
{
    const struct {
        const char* stored;
        const char* used;
    } cases[] = {
        {"https://pages.example.com/", "https://pages.example.com"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://pages.example.com", kDefaultPlaylistPageAddress},
        {"file:///tmp", kDefaultPlaylistPageAddress},
        {"ftp://127.0.0.1", kDefaultPlaylistPageAddress},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stored);
        UserDefaults::standard().setString(QLatin1String(kPlaylistPageAddressKey), QString::fromLatin1(row.stored));
        EXPECT_EQ(playlistPageBase(), QUrl(QString::fromLatin1(row.used)));
    }
    EXPECT_EQ(embedPlaylistURL(kID, QUrl("http://127.0.0.1:8080/base"))->toString(),
        "http://127.0.0.1:8080/base/embed/playlist/" + kID);
}

TEST(PlaylistPageReadingTest, TheDataBlockIsCutOutAndItsThreeEntitiesDecodedInOrder)
{
    const QString start = QStringLiteral("<script id=\"__NEXT_DATA__\" type=\"application/json\">");
    // The fourth row fixes the decoding order: &quot; first, then &amp;, then &#x27;. The text
    // &amp;quot; therefore stops at &quot;, while &amp;#x27; becomes &#x27; and then an
    // apostrophe. Other entities such as &lt; stay as they are.
    const struct {
        QString page;
        std::optional<QString> data;
    } cases[] = {
        {"<html><script>{}</script></html>", std::nullopt},
        {"<html>" + start + "{\"a\":1}", std::nullopt},
        {"<p>" + start + "{&quot;a&quot;:&quot;R&amp;B&quot;}</script><script>x</script>", "{\"a\":\"R&B\"}"},
        {start + "&amp;quot; &amp;#x27; &#x27; &lt;</script>", "&quot; ' ' &lt;"},
        {start + "</script>", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.page.toStdString());
        // The optionals are compared whole, so a page with no block or an unclosed one (no value)
        // stays distinct from an empty block (empty text).
        EXPECT_EQ(extractNextData(row.page), row.data);
    }
}

// An undefined argument leaves its key out, which lets a missing subtitle be tested apart from an
// empty one.
QJsonObject entry(const QJsonValue& title, const QJsonValue& subtitle)
{
    QJsonObject object;
    if (!title.isUndefined()) {
        object["title"] = title;
    }
    if (!subtitle.isUndefined()) {
        object["subtitle"] = subtitle;
    }
    return object;
}

QStringList titlesOf(const QList<AutomationSpotifyTrack>& tracks)
{
    QStringList out;
    for (const AutomationSpotifyTrack& track : tracks) {
        out.append(track.title + "/" + track.artist);
    }
    return out;
}

TEST(PlaylistPageReadingTest, TheFirstUsableTrackListGivesItsValidEntriesInOrder)
{
    // Of these seven entries three survive: One, Five and Six. The spaces around Five and the
    // &amp; in its subtitle come through untouched, because entities are decoded in
    // extractNextData and not in the search.
    const QJsonArray entries{entry("One", "Ana"), entry("Two", QJsonValue::Undefined), entry(3, "Bo"),
        entry("", "Cy"), entry("Four", ""), entry("  Five ", "Di &amp; Ed"), entry("Six", "Fay")};
    const QJsonObject tracks{{"trackList", entries}};
    const struct {
        const char* name;
        QJsonValue value;
        QStringList titles;
    } cases[] = {
        {"entries without a subtitle, a non-text title or empty texts are skipped", tracks,
            {"One/Ana", "  Five /Di &amp; Ed", "Six/Fay"}},
        {"an empty list lets a sibling supply the tracks",
            QJsonObject{{"a", QJsonObject{{"trackList", QJsonArray{}}}}, {"b", tracks}}, {"One/Ana", "  Five /Di &amp; Ed", "Six/Fay"}},
        {"a list of other values is searched past", QJsonObject{{"trackList", QJsonArray{1, tracks}}},
            {"One/Ana", "  Five /Di &amp; Ed", "Six/Fay"}},
        {"an array is searched in order", QJsonArray{QJsonObject{}, QJsonObject{{"x", tracks}}},
            {"One/Ana", "  Five /Di &amp; Ed", "Six/Fay"}},
        {"no list", QJsonObject{{"a", 1}}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // An empty or unusable trackList does not end the search. QJsonObject keeps its keys
        // sorted, so the empty list under "a" is met before the good one under "b".
        EXPECT_EQ(titlesOf(findTrackList(row.value)), row.titles);
    }
}

QByteArray pageOf(const QByteArray& json)
{
    return "<html><head><script id=\"__NEXT_DATA__\" type=\"application/json\">" + json
        + "</script></head><body>&lt;b&gt;</body></html>";
}

// Each pass wraps the object once more, so nested(63) puts the object with the list on level 64,
// counting the outermost as level 1.
QByteArray nested(int levels)
{
    QByteArray json = R"({"trackList":[{"title":"Deep","subtitle":"Down"}]})";
    for (int level = 0; level < levels; ++level) {
        json = "{\"d\":" + json + "}";
    }
    return json;
}

TEST(PlaylistPageReadingTest, APageGivesTracksOnlyFromAnObjectWithinTheSearchDepth)
{
    // The top-level array is refused here although findTrackList itself searches arrays. A single
    // byte that is not UTF-8 costs the whole page, and each refusal shows as an empty list, not as
    // an error.
    const struct {
        const char* name;
        QByteArray body;
        QStringList titles;
    } cases[] = {
        {"a good page", pageOf(R"({"props":{"trackList":[{"title":"Ça va","subtitle":"Zoë"}]}})"), {"Ça va/Zoë"}},
        {"a top-level array", pageOf(R"([{"trackList":[{"title":"A","subtitle":"B"}]}])"), {}},
        {"not JSON", pageOf("{trackList:"), {}},
        {"no data block", "<html><body>Not found</body></html>", {}},
        {"not UTF-8", pageOf("{\"trackList\":[{\"title\":\"A\xff\",\"subtitle\":\"B\"}]}"), {}},
        {"64 levels down", pageOf(nested(63)), {"Deep/Down"}},
        {"100 levels down", pageOf(nested(100)), {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(titlesOf(tracksFromPage(row.body)), row.titles);
    }
}

} // namespace
} // namespace kestovane::test
