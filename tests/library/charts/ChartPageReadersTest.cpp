// The chart page readers over trimmed pages served on 127.0.0.1: which rows a page gives, their
// ids and order, and what a crafted page costs.

#include "ChartsTestSupport.h"
#include "LocalHttpServer.h"
#include "TestHome.h"
#include "library/charts/ChartSlug.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace kestovane::test {
namespace {

QStringList chartTitlesOf(const ChartRows& rows)
{
    QStringList titles;
    for (const MusicChartTrack& row : rows) {
        titles.append(row.title);
    }
    return titles;
}

// Runs the readers against a loopback server. A test hands over page bytes, the server answers
// with them, and the rows come back through the reader's completion.
class ChartPageReadersTest : public KestovaneTest {
protected:
    // The server is a member, so it is already built when this body asks for its address.
    ChartPageReadersTest() { useChartPagesAt(server.baseURL()); }

    // The body must be set before the fetch starts, since the server answers the request with
    // whatever it holds then. The call returns once the rows arrive or the wait in waitForRows
    // runs out.
    ChartRows billboard(const QByteArray& page)
    {
        server.body = page;
        return waitForRows([this](ChartRowsCompletion done) { fetchBillboardHot100(std::move(done), context); });
    }

    ChartRows aggregator(MusicChartKind kind, const QByteArray& page, qint64 limit = 100)
    {
        server.body = page;
        return waitForRows([&](ChartRowsCompletion done) {
            fetchAggregatorChart(kind, aggregatorPageURL(kind), limit, std::move(done), context);
        });
    }

    LocalHttpServer server;
    // Handed to each fetch made through the fixture. A test can replace its parser before fetching
    // to control where and when the page is parsed.
    ChartFetchContext context;
};

// Seven rows go in and two come out. Ranks 0, 101 and "none" are outside 1 to 100, one row has no
// artist span, and one has a span holding only an empty link. The row ranked 1 stands last on the
// page but comes first in the result, so the rows are sorted by rank.
TEST_F(ChartPageReadersTest, BillboardKeepsRankedRowsWithTitleAndArtist)
{
    const QByteArray page = "<html><header>menu</header>" + billboardRow("100", "Last &amp; Least", artistSpan("Zed"))
        + billboardRow("0", "Zero", artistSpan("A")) + billboardRow("101", "Over", artistSpan("A"))
        + billboardRow("none", "No Rank", artistSpan("A")) + billboardRow("2", "No Artist", "")
        + billboardRow("3", "Empty Artist", artistSpan("<a href=\"/x\"> </a>"))
        + billboardRow("1", "<a href=\"/s\">Caf&eacute; Song</a>", artistSpan("<a href=\"/a\">Ana</a>")) + "</html>";
    const ChartRows rows = billboard(page);
    // Only some entities are decoded: "&amp;" becomes "&", while "&eacute;" stays as written.
    ASSERT_EQ(chartTitlesOf(rows), (QStringList{"Caf&eacute; Song", "Last & Least"}));
    EXPECT_EQ(rows.at(0).rank, 1);
    EXPECT_EQ(rows.at(0).artist, "Ana");
    // The id joins the chart, the rank, the artist and the title. The undecoded "Caf&eacute; Song"
    // turns into "caf-eacute-song", because "&" and ";" count as breaks between words.
    EXPECT_EQ(rows.at(0).id, "billboard-hot-100-1-ana-caf-eacute-song");
    EXPECT_EQ(rows.at(0).artworkURL, QUrl("https://img.example/1.jpg"));
    EXPECT_EQ(rows.at(1).rank, 100);
    EXPECT_EQ(server.paths, QList<QByteArray>{"/charts/hot-100/"});

    // The artist span alone is not enough; a page without a row container gives an empty list.
    EXPECT_TRUE(billboard("<html><div class=\"other\">" + artistSpan("Zed") + "</div></html>").isEmpty())
        << "a page without the row marker";
}

// The text is cut at the first " - ", so "A - B - C" gives artist "A" and title "B - C". A row
// without that separator is dropped, as are ranks 0 and 101 with a limit of 100. Sorting by rank
// must be stable: the two rows ranked 2 and the two ranked 7 keep their page order.
TEST_F(ChartPageReadersTest, AggregatorRowsSplitArtistFromTitleAndKeepPageOrderOnEqualRanks)
{
    const QByteArray rows = aggregatorRow(2, "<a href=\"../artist/1.html\">A</a> - <a href=\"../track/4abcXYZ.html\">B - C</a>")
        + aggregatorRow(1, "No separator here") + aggregatorRow(7, "Caf&eacute; Sol - R&iacute;o")
        + aggregatorRow(7, "Café Sol - Río") + aggregatorRow(2, "Second - Two") + aggregatorRow(0, "Zero - Rank")
        + aggregatorRow(101, "Past - Limit");
    const ChartRows found = aggregator(MusicChartKind::itunesGlobal, aggregatorPage(rows));
    ASSERT_EQ(chartTitlesOf(found), (QStringList{"B - C", "Two", "R&iacute;o", "Río"}));
    EXPECT_EQ(found.at(0).artist, "A");
    // The id comes from the linked file name, "4abcXYZ.html" without its ending, and the track
    // address is built anew on the configured pages address rather than copied from the relative
    // link.
    EXPECT_EQ(found.at(0).id, "4abcXYZ");
    EXPECT_EQ(found.at(0).spotifyURL, QUrl(server.baseURL() + "/track/4abcXYZ"));
    // Without a track link, the id is made of the kind, the rank and the slugs of artist and
    // title, and there is no track address.
    EXPECT_EQ(found.at(1).id, "itunesGlobal-2-second-two");
    EXPECT_EQ(found.at(1).spotifyURL, std::nullopt);
    EXPECT_EQ(found.at(3).id, "itunesGlobal-7-cafe-sol-rio");
    EXPECT_EQ(server.paths, QList<QByteArray>{"/ww/index.html"});
}

// The page holds 200 ranked rows but the reader stops at rank 50. Each title is linked, so row 50
// takes the id "id50" from its link and not a made-up one.
TEST_F(ChartPageReadersTest, TheDailyChartKeepsTheTopFiftyOfTwoHundredWithTrackIDs)
{
    QByteArray rows;
    for (int rank = 1; rank <= 200; ++rank) {
        rows += aggregatorRow(rank, "Artist " + QByteArray::number(rank) + " - <a href=\"../track/id" + QByteArray::number(rank)
                + ".html\">Song " + QByteArray::number(rank) + "</a>");
    }
    server.body = aggregatorPage(rows);
    const ChartRows found = waitForRows([this](ChartRowsCompletion done) { fetchSpotifyDailyChart(std::move(done), context); });
    ASSERT_EQ(found.size(), 50);
    EXPECT_EQ(found.first().id, "id1");
    EXPECT_EQ(found.last().rank, 50);
    EXPECT_EQ(found.last().spotifyURL, QUrl(server.baseURL() + "/track/id50"));
    EXPECT_EQ(server.paths, QList<QByteArray>{"/spotify/country/global_daily.html"});

    MusicChartTrack linked;
    // This is the form of id given to a row without a track link. When the row does have a track
    // address, the address wins: "9zz.html?x" gives "9zz", without the ending or the query.
    linked.id = "spotifyGlobalTop50-1-a-b";
    linked.spotifyURL = QUrl("https://elsewhere.example/track/9zz.html?x");
    EXPECT_EQ(withServiceTrackIDs({linked}).first().id, "9zz") << "an id found in the track page";
}

TEST(ChartPageParseTest, TheMatchLimitLeavesLongHonestRowsAlone)
{
    // 20 kB of cells between each row's rank and its title cell, four times what the site's
    // rows hold.
    QByteArray rows;
    // The title cell's class is written "mp text" here and "text mp" in aggregatorRow, so the
    // parser may not depend on the order of the two names.
    for (int rank = 1; rank <= 20; ++rank) {
        rows += "<tr><td>" + QByteArray::number(rank) + "</td>" + QByteArray(20000, 'x')
            + "<td class=\"mp text\"><div>A - B</div></td></tr>";
    }
    EXPECT_EQ(parseAggregatorPage(QString::fromUtf8(rows), MusicChartKind::shazamGlobal, 100).size(), 20);
}

// A chart row's title and artist are cut as a playlist row's are.
TEST(ChartPageParseTest, LongTitlesAndArtistsAreCutAsTheyAreRead)
{
    const QByteArray longTitle(50000, 't');
    const QByteArray longArtist(50000, 'a');
    const ChartRows billboard = parseBillboardPage(QString::fromUtf8(billboardRow("1", longTitle, artistSpan(longArtist))));
    ASSERT_EQ(billboard.size(), 1);
    // A cut text is the first kLongestText characters plus one ellipsis, which is why the sizes
    // checked further down are kLongestText + 1.
    EXPECT_EQ(billboard.first().title, QString(MusicChartTrack::kLongestText, u't') + QChar(0x2026));
    EXPECT_EQ(billboard.first().artist, QString(MusicChartTrack::kLongestText, u'a') + QChar(0x2026));
    const ChartRows aggregator
        = parseAggregatorPage(QString::fromUtf8(aggregatorRow(1, longArtist + " - " + longTitle)), MusicChartKind::shazamGlobal, 100);
    ASSERT_EQ(aggregator.size(), 1);
    EXPECT_EQ(aggregator.first().title.size(), MusicChartTrack::kLongestText + 1);
    EXPECT_EQ(aggregator.first().artist.size(), MusicChartTrack::kLongestText + 1);
}

// Each case gives the number of rows expected and whether the parser must report that it dropped
// some. The limit itself is not a cut: 100 Hot 100 rows pass without a message, while 1,000 rows
// give 100 and a message.
TEST(ChartPageParseTest, AHostileOrOversizedPageGivesAtMostTheChartsRowsAndSaysItWasCut)
{
    // Rows of many "c-title" openings that never close, among honest rows; and pages with far more
    // rows than their chart has. The speed of the first lives in the chart page bench.
    QByteArray unclosedTitles;
    // Neither opening is ever closed, so a search for the end of a title finds nothing from any of
    // the 20,000 starting points.
    for (int i = 0; i < 20000; ++i) {
        unclosedTitles += "<h3 class=\"c-title\"><h3 id=\"c-title\" ";
    }
    const QByteArray hostileRow = "<div class=\"o-chart-results-list-row-container\"><span class=\"c-label a\"> 3 </span>"
        + unclosedTitles;
    QByteArray manyHot100;
    QByteArray hundredHot100;
    for (int i = 0; i < 1000; ++i) {
        // Ranks run from 1 to 100 and start over, so each rank turns up ten times among the 1,000
        // rows.
        manyHot100 += billboardRow(QByteArray::number(1 + i % 100), "Song " + QByteArray::number(i), artistSpan("Ana"));
        // At i = 99 exactly 100 rows have been added, with the ranks 1 to 100 once each. That copy
        // is the page that just fits.
        if (i == 99) {
            hundredHot100 = manyHot100;
        }
    }
    QByteArray manyAggregator;
    for (int i = 0; i < 1000; ++i) {
        manyAggregator += aggregatorRow(1, "Ana - Song " + QByteArray::number(i));
    }
    // The parsers capture the page bytes by reference and run later in the loop, so those pages
    // must live as long as this table.
    const struct {
        const char* name;
        std::function<ChartRows()> parse;
        qsizetype rows;
        bool cut;
    } cases[] = {
        {"a row of 20,000 unclosed title openings after two honest rows",
            [&] {
                return parseBillboardPage(QString::fromUtf8(billboardRow("1", "One", artistSpan("Ana"))
                    + billboardRow("2", "Two", artistSpan("Bo")) + hostileRow));
            },
            2, false},
        {"1,000 Hot 100 rows", [&] { return parseBillboardPage(QString::fromUtf8(manyHot100)); }, 100, true},
        {"exactly 100 Hot 100 rows", [&] { return parseBillboardPage(QString::fromUtf8(hundredHot100)); },
            100, false},
        {"1,000 aggregator rows for a chart of 40",
            [&] { return parseAggregatorPage(QString::fromUtf8(aggregatorPage(manyAggregator)), MusicChartKind::shazamGlobal, 40); },
            40, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is seen only through standard output, so the parse must run between the
        // start and the end of the capture.
        testing::internal::CaptureStdout();
        const ChartRows rows = c.parse();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rows.size(), c.rows);
        EXPECT_EQ(printed.find("only the first") != std::string::npos, c.cut) << printed;
    }
}

TEST_F(ChartPageReadersTest, OneUnreachableSiteLeavesTheOtherKindsRows)
{
    quint16 closedPort = 0;
    {
        // The server lives only in this block. Once it is gone nothing listens on its port, and a
        // request there is refused rather than left to time out.
        LocalHttpServer gone;
        closedPort = gone.port();
    }
    // Only the Billboard address is moved. The aggregator still points at the fixture's server, so
    // the last check sees a single path there.
    UserDefaults::standard().setString(QString::fromLatin1(kBillboardAddressKey), QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    EXPECT_TRUE(billboard(billboardRow("1", "Song", artistSpan("Ana"))).isEmpty());
    EXPECT_EQ(aggregator(MusicChartKind::shazamGlobal, aggregatorPage(aggregatorRow(1, "Ana - Song"))).size(), 1);
    EXPECT_EQ(server.paths, QList<QByteArray>{"/charts/shazam/ww.html"});
}

// Tags and "&amp;" vanish, every other run of non-letters becomes one dash, and no dash is left at
// either end. Text made only of dashes therefore gives an empty slug.
TEST(ChartSlugTest, FoldsAccentsAndJoinsWordsWithDashes)
{
    EXPECT_EQ(chartSlug("Café Sol-Río (Live)"), "cafe-sol-rio-live");
    EXPECT_EQ(chartSlug("<b>AC/DC</b> &amp; Friends!"), "ac-dc-friends");
    EXPECT_EQ(chartSlug("37i9dQZEVXbMDoHDwVN2tF"), "37i9dqzevxbmdohdwvn2tf");
    EXPECT_EQ(chartSlug("--"), "");
}

// A runner that parses on its own thread only once the test lets it, so the test can see the
// main thread run while a page is being parsed.
class GatedRunner final : public BackgroundTaskRunner {
public:
    // Takes one job per runner, because the destructor waits only for the thread held here. The
    // job's continuation is posted to the application's thread, so the rows are delivered there
    // and not on the parsing thread.
    void start(Job job) override
    {
        thread = QThread::create([this, job = std::move(job)] {
            gate.acquire();
            // The timer starts after the gate opens, so the time spent waiting for the test is not
            // counted as parsing.
            QElapsedTimer timer;
            timer.start();
            Continuation continuation = job();
            // Stored before the continuation is posted, so a test that has received its rows can
            // read it without a lock.
            parseMilliseconds = timer.elapsed();
            QMetaObject::invokeMethod(QCoreApplication::instance(), continuation, Qt::QueuedConnection);
        });
        thread->start();
    }
    ~GatedRunner() override
    {
        // The gate opens before the wait. If a test stops early without releasing it, the thread
        // would otherwise block forever and the wait with it.
        gate.release();
        if (thread) {
            thread->wait();
            delete thread;
        }
    }
    QSemaphore gate;
    // Stays null until a job has been started, which is how the test learns that the page has
    // arrived and its parse was handed over.
    QThread* thread = nullptr;
    // Stays at -1 until the job has run.
    qint64 parseMilliseconds = -1;
};

TEST_F(ChartPageReadersTest, AHostilePageCostsLittleAndOffTheMainThread)
{
    // 5,000 rows whose title cell never comes: an unbounded lazy pattern would rescan the rest of
    // the page from every row.
    QByteArray rows;
    for (int rank = 1; rank <= 5000; ++rank) {
        // The cell has the class "text" but not "mp", so it is no title cell and no row can be
        // completed.
        rows += "<tr><td>" + QByteArray::number(rank) + "</td><td class=\"text\">" + QByteArray(180, 'x') + "</td></tr>\n";
    }
    server.body = aggregatorPage(rows);
    // Shared with the context, so the test can still open the gate and read the time after handing
    // the runner over.
    auto runner = std::make_shared<GatedRunner>();
    context.parser = runner;
    std::optional<ChartRows> found;
    fetchAggregatorChart(MusicChartKind::appleMusicGlobal, aggregatorPageURL(MusicChartKind::appleMusicGlobal), 100,
        [&found](const ChartRows& rows) { found = rows; }, context);
    ASSERT_TRUE(processEventsUntil([&] { return runner->thread != nullptr; }, 15000));

    // The gate is still shut here, so the parse cannot have begun. A timer firing now shows that
    // the fetch did not hold up this thread.
    bool ticked = false;
    Clock::shared().after(0.1, [&ticked] { ticked = true; });
    clock.advance(0.1);
    EXPECT_TRUE(ticked) << "the main thread's clock runs while the page waits for its parse";

    // Without this the job never passes its gate, and the wait below would run out.
    runner->gate.release();
    ASSERT_TRUE(processEventsUntil([&] { return found.has_value(); }, 15000));
    EXPECT_TRUE(found->isEmpty());
    EXPECT_LT(runner->parseMilliseconds, 1000);
}

} // namespace
} // namespace kestovane::test
