// The lower sections of the statistics sheet drawn from snapshots built in code: the hourly chart,
// the rankings, the longest title and the latest plays with their artwork.

#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "HeldTaskRunner.h"
#include "StatisticsHistories.h"
#include "TestHome.h"

#include "statistics/views/HourlyActivityChart.h"
#include "statistics/views/RankingBar.h"
#include "statistics/views/RecentPlayRow.h"
#include "statistics/views/StatisticsView.h"
#include "platform/views/WrappingTextLabel.h"
#include "platform/views/ElidedLabel.h"

#include <QBuffer>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QToolTip>

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

// Gives all 24 hours in order, so that a column's index in the chart equals its hour. Hours not
// named get 0: {{7, 1}} yields one play at index 7 and none elsewhere.
QList<HourlyPlayCount> hours(const QMap<int, int>& counts)
{
    QList<HourlyPlayCount> out;
    for (int hour = 0; hour < 24; ++hour) {
        out.append({hour, counts.value(hour, 0)});
    }
    return out;
}

// A square picture in one colour with a diagonal, as PNG bytes.
QByteArray picture(const QColor& color, int size = 64)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    // The line grows with the picture: 4 pixels wide at the default size of 64.
    painter.setPen(QPen(Qt::white, size / 16));
    painter.drawLine(0, size, size, 0);
    // Painting must have ended before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A play with an id of its own on a fixed day, by default at 09:05. An artist or album that is
// absent and one that is empty stay different values, because the rows are tested with both.
RecentPlayedItem recent(const QString& title, std::optional<QString> artist, const QString& type = QStringLiteral("song"),
    std::optional<QString> album = std::nullopt, QTime time = QTime(9, 5))
{
    RecentPlayedItem item;
    item.id = QUuid::createUuid();
    item.date = QDateTime(QDate(2026, 1, 14), time);
    item.title = title;
    item.artist = std::move(artist);
    item.albumName = std::move(album);
    item.itemType = type;
    return item;
}

// A sheet over a fixed snapshot, shown, with a loader that decodes artwork bytes on the spot and
// counts what it decodes. Its snapshots are computed when the test says so.
class StatisticsActivityTest : public ::testing::Test {
protected:
    // The returned sheet calls back into this fixture for snapshots and artwork, so it must be
    // destroyed before the fixture. Tests keep it in a local variable.
    std::unique_ptr<StatisticsView> showSheet(PlaybackStatisticsSnapshot snapshot)
    {
        current = std::move(snapshot);
        // Each request copies the current snapshot into the job it returns. A test that changes
        // current afterwards sees the change only after another refresh.
        auto sheet = std::make_unique<StatisticsView>(
            [this](int) { return [snapshot = current] { return snapshot; }; }, nullptr, runner);
        // Set before the sheet is shown and its first snapshot drawn, so that no picture goes past
        // the counter. The callback is called before the loader returns, which leaves no decoding
        // to wait for.
        sheet->setArtworkLoader([this](std::optional<QByteArray> data, std::optional<QString>, std::optional<QUrl>,
                                    std::function<void(std::optional<QImage>)> done) {
            ++decodes;
            // Bytes that cannot be decoded give a null image inside a filled optional, while
            // missing bytes give an empty optional.
            done(data ? std::optional<QImage>(QImage::fromData(*data)) : std::nullopt);
        });
        sheet->show();
        refreshed();
        return sheet;
    }

    // The snapshots asked for are computed and drawn.
    void refreshed()
    {
        // Runs the jobs the sheet has handed over, which fills in its contents; the event loop
        // then settles layout and painting.
        runner->runAll();
        processEvents();
    }

    // Shared with the sheet, so the fixture can decide when the jobs run. Until then a requested
    // snapshot is not drawn.
    std::shared_ptr<HeldTaskRunner> runner = std::make_shared<HeldTaskRunner>();
    PlaybackStatisticsSnapshot current;
    int decodes = 0;
};

TEST_F(StatisticsActivityTest, TheEmptySnapshotShowsStubsLabelsAndEveryEmptyText)
{
    auto sheet = showSheet(PlaybackStatisticsSnapshot::empty());
    const HourlyActivityChart& chart = *sheet->hourlyChart();
    ASSERT_EQ(chart.columnCount(), 24);
    QList<int> labelled;
    for (int index = 0; index < 24; ++index) {
        // An hour without plays keeps a faint stub 5 pixels high, so the chart shows all its
        // columns even when there is no history.
        EXPECT_DOUBLE_EQ(chart.barRect(index).height(), 5) << index;
        EXPECT_DOUBLE_EQ(chart.barOpacity(index), 0.22) << index;
        if (HourlyActivityChart::hasLabel(chart.column(index).hour)) {
            labelled.append(index);
        }
    }
    // Every third hour has a label, beginning at midnight.
    EXPECT_EQ(labelled, (QList<int>{0, 3, 6, 9, 12, 15, 18, 21}));
    // The texts for an empty state are tested by visibility as well as wording, since a card with
    // entries hides its text.
    EXPECT_TRUE(sheet->topArtistsCard().emptyText->isVisible());
    EXPECT_EQ(sheet->topArtistsCard().emptyText->text(), QStringLiteral("Artists will rank here once songs play."));
    EXPECT_EQ(sheet->topSongsCard().emptyText->text(), QStringLiteral("Repeated song plays will rank here."));
    EXPECT_TRUE(sheet->topSongsCard().bars.isEmpty());
    EXPECT_EQ(sheet->longestTitleValue()->text(), QStringLiteral("Nothing loaded yet"));
    EXPECT_EQ(sheet->longestTitleCaption()->text(), QStringLiteral("The longest played title will appear here."));
    EXPECT_EQ(sheet->recentCountLabel()->text(), QStringLiteral("0 items"));
    EXPECT_TRUE(sheet->recentEmptyCard()->isVisible());
    EXPECT_TRUE(sheet->recentRows().isEmpty());
    saveScreenshot(*sheet, QStringLiteral("statistics-activity-empty"));
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
}

// Pins the height of a bar: 96 pixels times the hour's count over the highest count, cut to a
// whole number and then raised to at least 5.
TEST_F(StatisticsActivityTest, BarsAreScaledToTheBusiestHourInWholePixelsAndNeverBelowTheStub)
{
    struct Case {
        const char* name;
        QMap<int, int> counts;
        int hour;
        int height;
        // Depends on whether the hour had plays and not on the height: an hour raised to the stub
        // is drawn at full strength, an empty one at 0.22.
        double opacity;
    };
    // Worked through: 3 * 96 / 10 = 28.8 becomes 28, and 1 * 96 / 100 = 0.96 becomes 0 and then 5.
    // In the last case the product 1000000000 * 96 does not fit 32 bits, though the result is only
    // 48.
    const QList<Case> cases{
        {"the busiest hour", {{7, 1}}, 7, 96, 1.0},
        {"an hour without plays beside it", {{7, 1}}, 8, 5, 0.22},
        {"3 of 10 is 28.8, truncated", {{2, 10}, {3, 3}}, 3, 28, 1.0},
        {"1 of 100 is 0, raised to the stub", {{2, 100}, {3, 1}}, 3, 5, 1.0},
        {"counts beyond 32-bit products", {{2, 2000000000}, {3, 1000000000}}, 3, 48, 1.0},
    };
    for (const Case& test : cases) {
        PlaybackStatisticsSnapshot snapshot = PlaybackStatisticsSnapshot::empty();
        snapshot.hourlyActivity = hours(test.counts);
        // A new sheet for each case, so no height is left over from the one before.
        auto sheet = showSheet(snapshot);
        const HourlyActivityChart& chart = *sheet->hourlyChart();
        EXPECT_DOUBLE_EQ(chart.barRect(test.hour).height(), test.height) << test.name;
        EXPECT_DOUBLE_EQ(chart.barOpacity(test.hour), test.opacity) << test.name;
    }
}

TEST_F(StatisticsActivityTest, APlayAt0740FillsHour7AndItsTooltipCountsIt)
{
    QList<PlayHistoryEntry> history{song(QStringLiteral("Morning"), QStringLiteral("Amy"))};
    // The play's own date is replaced, as the test needs a known time. 07:40 belongs to hour 7
    // because the minutes are dropped and not rounded up to 8.
    history[0].date = QDateTime(QDate(2026, 1, 14), QTime(7, 40));
    auto sheet = showSheet(PlaybackStatisticsSnapshot::compute(history, 80));
    HourlyActivityChart& chart = *sheet->hourlyChart();
    // The only play makes its hour the busiest, so the bar has the full height.
    EXPECT_DOUBLE_EQ(chart.barRect(7).height(), 96);
    EXPECT_FALSE(HourlyActivityChart::hasLabel(7));

    // The columns share the width, 5 px apart, so each has its own tooltip.
    EXPECT_NEAR(chart.barRect(1).left() - chart.barRect(0).right(), 5, 0.01);
    // The last column ends at the chart's right edge, so the gaps lie between the columns and none
    // follows the last.
    EXPECT_NEAR(chart.barRect(23).right(), chart.width(), 0.01);
    const QPoint inside = chart.barRect(7).center().toPoint();
    // Sent straight to the chart, which avoids moving the pointer and waiting for the tooltip
    // delay. The event needs the point twice, within the chart and on the screen.
    QHelpEvent help(QEvent::ToolTip, inside, chart.mapToGlobal(inside));
    QCoreApplication::sendEvent(&chart, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("1 plays from 07:00"));
    // The hour is padded to two digits, and an hour without plays has a tooltip too.
    EXPECT_EQ(HourlyActivityChart::columnToolTip({0, 0}), QStringLiteral("0 plays from 00:00"));
    saveScreenshot(*sheet, QStringLiteral("statistics-activity-one-play"));
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
}

TEST_F(StatisticsActivityTest, RankingBarsSpanTheirShareOfTheCardsHighestCount)
{
    PlaybackStatisticsSnapshot snapshot = PlaybackStatisticsSnapshot::empty();
    // Two artists tie at 5 with the capitalised name first, an order that sorting without regard
    // to case would turn round.
    snapshot.topArtists = {{QStringLiteral("Zed"), 5}, {QStringLiteral("abba"), 5}, {QStringLiteral("Cleo"), 2}};
    snapshot.topSongs = {{QStringLiteral("Only One"), 1}};
    auto sheet = showSheet(snapshot);
    // Refers to data inside the sheet, so it is valid only while the sheet lives.
    const StatisticsView::RankingCardView& artists = sheet->topArtistsCard();
    EXPECT_FALSE(artists.emptyText->isVisible());
    ASSERT_EQ(artists.bars.size(), 3);
    QStringList labels;
    QStringList counts;
    for (int row = 0; row < 3; ++row) {
        labels.append(artists.labels[row]->text());
        counts.append(artists.counts[row]->text());
    }
    EXPECT_EQ(labels, (QStringList{"Zed", "abba", "Cleo"})) << "the snapshot's order, not sorted again";
    EXPECT_EQ(counts, (QStringList{"5", "5", "2"}));
    const double width = artists.bars[0]->width();
    // With a width of 0 the comparisons below would hold for bars that were never laid out.
    ASSERT_GT(width, 0);
    EXPECT_DOUBLE_EQ(artists.bars[0]->fillWidth(), width);
    EXPECT_DOUBLE_EQ(artists.bars[1]->fillWidth(), artists.bars[1]->width());
    // 2 plays of the highest 5 give 0.4 of the bar's own width.
    EXPECT_DOUBLE_EQ(artists.bars[2]->fillWidth(), artists.bars[2]->width() * 0.4);
    EXPECT_DOUBLE_EQ(artists.bars[0]->tintOpacity(), 0.9);
    // The stronger tint goes by position: the second row has as many plays as the first and a bar
    // just as full, yet is drawn lighter.
    EXPECT_DOUBLE_EQ(artists.bars[1]->tintOpacity(), 0.58);
    EXPECT_DOUBLE_EQ(artists.bars[2]->tintOpacity(), 0.58);
    // The scale is the card's own highest count, so a single play fills the bar here although the
    // artists card goes up to 5.
    EXPECT_DOUBLE_EQ(sheet->topSongsCard().bars[0]->fillWidth(), sheet->topSongsCard().bars[0]->width());
}

TEST_F(StatisticsActivityTest, TheLongestTitleIsShownWithItsCaption)
{
    PlaybackStatisticsSnapshot snapshot = PlaybackStatisticsSnapshot::empty();
    snapshot.longestSongTitle = QStringLiteral("A Very Long Title That Goes On And On Over The Card And Further Still");
    auto sheet = showSheet(snapshot);
    // The label's text is the whole title, even if not all of it fits.
    EXPECT_EQ(sheet->longestTitleValue()->text(), *snapshot.longestSongTitle);
    EXPECT_EQ(sheet->longestTitleCaption()->text(), QStringLiteral("Longest title in your recent play history."));
    // The title may take two lines at most. The limit comes from the label's own font, so it holds
    // whichever font the machine supplies.
    EXPECT_LE(sheet->longestTitleValue()->height(), 2 * QFontMetrics(sheet->longestTitleValue()->font()).lineSpacing());
}

TEST_F(StatisticsActivityTest, EightyRecentItemsCountWholeAndShowTheNewestFourteen)
{
    PlaybackStatisticsSnapshot snapshot = PlaybackStatisticsSnapshot::empty();
    // The snapshot lists the newest play first, so Play 0 is the newest and the list is not
    // reversed for display.
    for (int index = 0; index < 80; ++index) {
        snapshot.recentItems.append(recent(QStringLiteral("Play %1").arg(index), QStringLiteral("Amy")));
    }
    auto sheet = showSheet(snapshot);
    // The label counts the whole list, while only 14 rows are built, Play 0 to Play 13.
    EXPECT_EQ(sheet->recentCountLabel()->text(), QStringLiteral("80 items"));
    EXPECT_FALSE(sheet->recentEmptyCard()->isVisible());
    ASSERT_EQ(sheet->recentRows().size(), 14);
    EXPECT_EQ(sheet->recentRows().first()->titleLabel()->text(), QStringLiteral("Play 0"));
    EXPECT_EQ(sheet->recentRows().last()->titleLabel()->text(), QStringLiteral("Play 13"));
}

TEST_F(StatisticsActivityTest, RecentRowsNameTheTypeArtistAndAlbumAsTheOperatorExpects)
{
    struct Case {
        const char* name;
        RecentPlayedItem item;
        QString artist;
        bool imaging;
        std::optional<QString> album;
        // Left empty, it stands for the ordinary mark, IMG for imaging and SONG for the rest;
        // voice takes name their own.
        QString pill = QString();
    };
    // The category is passed where a song has its artist, and the row shows it in the artist's
    // place.
    const auto voiceTake = [](std::optional<QString> category) {
        RecentPlayedItem item = recent("Take", category, "imaging");
        item.isVoiceTrack = true;
        return item;
    };
    // The rules behind the rows: an empty or missing artist is replaced according to the type, but
    // spaces count as a name. The type is compared with regard to case, so "Imaging" is a song. An
    // empty album is treated like a missing one.
    const QList<Case> cases{
        {"a song with everything", recent("Song", QStringLiteral("Amy"), "song", QStringLiteral("First Album")), "Amy", false, "First Album"},
        {"a song with an empty artist", recent("Song", QString(), "song"), "Unknown Artist", false, std::nullopt},
        {"a song without an artist", recent("Song", std::nullopt, "song"), "Unknown Artist", false, std::nullopt},
        {"imaging with an empty artist", recent("ID", QString(), "imaging"), "Imaging", true, std::nullopt},
        {"an artist of spaces is kept", recent("Song", QStringLiteral("   "), "song"), "   ", false, std::nullopt},
        {"\"Imaging\" capitalised is a song", recent("ID", std::nullopt, "Imaging"), "Unknown Artist", false, std::nullopt},
        {"an empty album shows no line", recent("Song", QStringLiteral("Amy"), "song", QString()), "Amy", false, std::nullopt},
        {"a voice take is a voice track of its category", voiceTake(QStringLiteral("Morning Show")), "Morning Show", true, std::nullopt, "VT"},
        {"a voice take without a category", voiceTake(std::nullopt), "Voice Track", true, std::nullopt, "VT"},
    };
    PlaybackStatisticsSnapshot snapshot = PlaybackStatisticsSnapshot::empty();
    for (const Case& test : cases) {
        snapshot.recentItems.append(test.item);
    }
    auto sheet = showSheet(snapshot);
    // Nine cases stay below the limit of 14 rows, so each has a row, and the rows can be matched
    // to the cases by index.
    ASSERT_EQ(sheet->recentRows().size(), cases.size());
    for (int index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        const RecentPlayRow& row = *sheet->recentRows()[index];
        EXPECT_EQ(row.artistLabel()->text(), test.artist) << test.name;
        EXPECT_EQ(row.showsImaging(), test.imaging) << test.name;
        EXPECT_EQ(row.pill()->text(), !test.pill.isEmpty() ? test.pill : test.imaging ? QStringLiteral("IMG") : QStringLiteral("SONG"))
            << test.name;
        // The album line is hidden when there is nothing to show, so its text is compared only for
        // cases that expect one.
        EXPECT_EQ(row.albumLabel()->isVisible(), test.album.has_value()) << test.name;
        if (test.album) {
            EXPECT_EQ(row.albumLabel()->text(), *test.album) << test.name;
        }
        // The expected text is made with the default locale, so the test passes on machines with a
        // 12 or a 24 hour clock.
        EXPECT_EQ(row.timeLabel()->text(), QLocale().toString(QTime(9, 5), QLocale::ShortFormat)) << test.name;
        EXPECT_FALSE(row.timeLabel()->text().contains(QStringLiteral("2026"))) << "no date part";
    }
}

TEST_F(StatisticsActivityTest, RefreshesRebuildTheRowsButDecodeEachPictureOnce)
{
    PlaybackStatisticsSnapshot snapshot = PlaybackStatisticsSnapshot::empty();
    const QStringList artists{"Amy", "Ben", "Cleo", "Dan"};
    // Two plays more than the 14 rows shown, so that loading a picture for a play without a row
    // would show in the count.
    for (int index = 0; index < 16; ++index) {
        // The remainders mix the rows: plays 4, 9 and 14 are imaging, every third has an album,
        // and the times run from 08:00 to 11:45, four plays in each hour.
        RecentPlayedItem item = recent(QStringLiteral("Song %1").arg(index), artists[index % 4],
            index % 5 == 4 ? QStringLiteral("imaging") : QStringLiteral("song"),
            index % 3 == 0 ? std::optional<QString>(QStringLiteral("Album %1").arg(index)) : std::nullopt,
            QTime(8 + index / 4, (index * 7) % 60));
        // The hue moves on by 23 and reaches 345 at index 15, so no two plays share a picture and
        // a shared one cannot lower the count.
        item.albumArt = picture(QColor::fromHsv((index * 23) % 360, 180, 200));
        // One title too long for its row, so the layout check and the screenshot cover a shortened
        // title.
        if (index == 1) {
            item.title = QStringLiteral("A Title Far Too Long For One Line Of The Recently Played List");
        }
        snapshot.recentItems.append(item);
    }
    snapshot.hourlyActivity = hours({{8, 4}, {9, 4}, {10, 4}, {11, 4}, {7, 1}});
    snapshot.topArtists = {{"Amy", 4}, {"Ben", 4}, {"Cleo", 4}, {"Dan", 4}};
    snapshot.topSongs = {{"Song 0", 2}, {"Song 1", 1}};
    snapshot.longestSongTitle = QStringLiteral("Song 10");
    auto sheet = showSheet(snapshot);
    EXPECT_EQ(decodes, 14) << "only the 14 shown rows load their pictures";
    // Two requests are made before either job runs, then both are drawn together.
    sheet->refreshStatistics();
    sheet->refreshStatistics();
    refreshed();
    EXPECT_EQ(decodes, 14) << "refreshes draw the pictures from memory";
    ASSERT_EQ(sheet->recentRows().size(), 14);

    // A new play moves every picture one row down: the rows that now show another play's picture
    // take it from memory, and only the newcomer is read.
    RecentPlayedItem newest = recent(QStringLiteral("Just Now"), QStringLiteral("Eve"));
    newest.albumArt = picture(Qt::darkCyan);
    // Changes the fixture's snapshot only; the sheet gets it with the refresh that follows. The
    // new play takes the first row and pushes Song 13 out of the 14 shown.
    current.recentItems.prepend(newest);
    sheet->refreshStatistics();
    runner->runAll();
    // 14 pictures from the first drawing and 1 for the new play.
    EXPECT_EQ(decodes, 15);
    EXPECT_EQ(sheet->recentRows()[1]->titleLabel()->text(), QStringLiteral("Song 0"));
    // The shown text depends on the width the row has been given, so layout has to run before it
    // is read.
    processEvents();
    EXPECT_EQ(sheet->recentRows()[0]->titleLabel()->shownText(), QStringLiteral("Just Now")) << "a short title is shown whole";
    EXPECT_TRUE(sheet->topArtistsCard().bars[0]->isVisible());
    for (const RecentPlayRow* row : sheet->recentRows()) {
        // Both checks are needed: the loader reports missing bytes as no image and undecodable
        // bytes as a null one.
        ASSERT_TRUE(row->artwork()->image().has_value());
        EXPECT_FALSE(row->artwork()->image()->isNull());
    }
    saveScreenshot(*sheet, QStringLiteral("statistics-activity-full"));
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
}

} // namespace
} // namespace kestovane::test
