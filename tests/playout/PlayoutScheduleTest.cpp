/*
 * Drives the schedule of a playout engine with hand-built logs and a test clock, and compares
 * start times, projected end, backtiming text and intro countdown with figures worked out by hand.
 * A typical test puts rows into the engine, sets the playback state a player would otherwise
 * supply, asks for a recalculation and reads the times back as offsets from the clock. Signal
 * spies are attached after the rows go in, so that they count just what the step under test
 * announces. Advancing the clock also runs the engine's periodic refreshes.
 */
#include "PlayoutTestItems.h"
#include "TestHome.h"

#include "playout/PlayoutEngine.h"
#include "playout/engine/PlayoutSchedule.h"

#include <QSignalSpy>

#include <time.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Mode = SegueSettings::Mode;
using Status = PlayoutItem::PlayoutStatus;

// Takes the row by value, as the helpers below do, so calls can be nested without changing the
// caller's row.
PlayoutItem lasting(PlayoutItem item, const QString& duration)
{
    item.duration = duration;
    return item;
}

// The overlap belongs to the outgoing row and brings the next start forward: 4 seconds on a row of
// 180 let the next one start at 176.
PlayoutItem withOverlap(PlayoutItem item, double overlap)
{
    item.segueToNext.overlapSeconds = overlap;
    return item;
}

// The overlay start counts from the beginning of the song that carries the overlay, not from the
// end of the row before.
PlayoutItem laidOver(PlayoutItem item, double overlayStart)
{
    item.segueToNext.mode = Mode::overlay;
    item.segueToNext.overlayStartSeconds = overlayStart;
    return item;
}

PlayoutItem withStatus(PlayoutItem item, Status status)
{
    item.status = status;
    return item;
}

// Points the local time zone at `zone` for as long as it lives.
class ScopedTimeZone {
public:
    // Both members read the old state before the body overwrites it. Without tzset the C library
    // could go on using the zone it had already read.
    explicit ScopedTimeZone(const char* zone)
        : m_wasSet(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // qgetenv returns an empty array both for an unset and for an empty variable, so the flag
        // decides which of the two states is restored.
        if (m_wasSet) {
            qputenv("TZ", m_previous);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_wasSet;
    QByteArray m_previous;
};

// GoogleTest builds a new fixture object for each test, so anchors and deck state do not pass from
// one test to the next. Loops within a test do share one engine.
class PlayoutScheduleTest : public KestovaneTest {
protected:
    // Seconds from now of each row's scheduled time, in milliseconds' precision.
    QList<std::optional<double>> scheduleOffsets() const
    {
        QList<std::optional<double>> offsets;
        for (const PlayoutItem& item : engine.items()) {
            // A start in the past comes out negative, such as -100 for a row that began 100
            // seconds ago, and a row without a time keeps its place in the list as an empty value.
            offsets.append(item.scheduledTime ? std::optional<double>(clock.now().msecsTo(*item.scheduledTime) / 1000.0)
                                              : std::nullopt);
        }
        return offsets;
    }

    PlayoutEngine engine;
};

} // namespace

TEST_F(PlayoutScheduleTest, QueuedRowsFollowEachOtherAndOverlaysHangOnTheirCarriers)
{
    using Offsets = QList<std::optional<double>>;
    // A leftover time ten minutes old, which the pass has to clear from the played row.
    const QDateTime earlier = clock.now().addSecs(-600);
    const struct {
        const char* name;
        QList<PlayoutItem> rows;
        Offsets expected;
    } cases[] = {
        {"back to back",
            {lasting(songRow("a"), "3:00"), lasting(songRow("b"), "3:20"), lasting(songRow("c"), "2:30")},
            {0, 180, 380}},
        {"start trim and overlap", [] {
             // 3:20 is 200 seconds; less 2 of start trim and 6 of overlap, the next row starts at
             // 192.
             PlayoutItem first = withOverlap(lasting(songRow("a"), "3:20"), 6);
             first.defaultTrimStartSeconds = 2;
             return QList<PlayoutItem>{first, lasting(songRow("b"), "3:00")};
         }(),
            {0, 192}},
        {"incoming start trim", [] {
             PlayoutItem first = lasting(songRow("a"), "3:00");
             // This trim shortens the incoming row, not its own: b still starts at 180 but plays
             // 170 seconds, which puts c at 350.
             first.segueToNext.trimTrackBStartSeconds = 10;
             return QList<PlayoutItem>{first, lasting(songRow("b"), "3:00"), songRow("c")};
         }(),
            {0, 180, 350}},
        {"never less than 0.05 s", [] {
             PlayoutItem first = songRow("a");
             // The audio of 0.15 s less a trim of 0.2 s would be negative and send the next row
             // back in time; the floor of 0.05 s keeps starts moving forward.
             first.silenceScan = SilenceScanResult{0, 0.15, 0.15, 1.0, {}, {}};
             first.defaultTrimStartSeconds = 0.2;
             return QList<PlayoutItem>{first, songRow("b")};
         }(),
            {0, 0.05}},
        {"length unknown", {lasting(songRow("a"), "soon"), songRow("b")}, {0, 180}},
        {"overlay between two songs",
            {lasting(songRow("a"), "3:00"), laidOver(lasting(imagingRow("i"), "0:05"), 7), lasting(songRow("b"), "3:00"),
                songRow("c")},
            {0, 187, 180, 360}},
        {"overlay at the very end",
            {lasting(songRow("a"), "3:00"), lasting(songRow("b"), "3:00"), laidOver(lasting(imagingRow("i"), "0:05"), 3)},
            {0, 180, 183}},
        {"played rows lose their time and take none", [&earlier] {
             PlayoutItem played = withStatus(lasting(songRow("a"), "3:00"), Status::played);
             played.scheduledTime = earlier;
             return QList<PlayoutItem>{played, lasting(songRow("b"), "3:00"), songRow("c")};
         }(),
            {std::nullopt, 0, 180}},
    };
    for (const auto& c : cases) {
        // An overlay takes no time of its own. Between two songs it hangs on the following one,
        // 180 + 7 = 187, and at the very end on the one before, 180 + 3 = 183. A length that
        // cannot be read, such as "soon", counts as 180 seconds.
        engine.setItems(c.rows);
        engine.schedule().recalculateScheduledTimes();
        EXPECT_EQ(scheduleOffsets(), c.expected) << c.name;
    }
}

TEST_F(PlayoutScheduleTest, AStoppedLogCountsFromNowWhateverTheLastRunLeft)
{
    // An anchor left 26:51 in the past. If a stopped engine used it, the first row would come out
    // at -1611 instead of 0.
    engine.setPlaybackScheduleAnchorDate(clock.now().addSecs(-26 * 60 - 51));
    ASSERT_FALSE(engine.isPlaying());
    engine.setItems({lasting(songRow("a"), "3:00"), lasting(songRow("b"), "3:20")});
    engine.schedule().recalculateScheduledTimes();
    EXPECT_EQ(scheduleOffsets(), (QList<std::optional<double>>{0, 180}));
    clock.advance(60);
    engine.schedule().updatePlaybackClock();
    const std::optional<double> first = scheduleOffsets().first();
    ASSERT_TRUE(first);
    // The last refresh may lie up to one idle interval back, so the offset need not be exactly 0;
    // without any refresh it would be -60.
    EXPECT_LE(std::abs(*first), PlayoutEngine::idleScheduleRefreshInterval) << "the times keep counting from now";
}

TEST_F(PlayoutScheduleTest, OnlyRowsThatMoveByAtLeastFiftyMillisecondsAreRewritten)
{
    // Offsets are in seconds from now, and the row is due at 0. A stored time 49 ms off is left
    // alone, while one 50 ms off is rewritten and announced.
    const struct {
        double storedOffset;
        double expectedOffset;
        int announcements;
    } cases[] = {
        {0.04, 0.04, 0},
        {-0.049, -0.049, 0},
        {0.05, 0, 1},
        {-600, 0, 1},
    };
    for (const auto& c : cases) {
        PlayoutItem row = lasting(songRow("a"), "3:00");
        row.scheduledTime = clock.now().addMSecs(qint64(c.storedOffset * 1000));
        engine.setItems({row});
        // Attached after setItems, so changes announced while the rows go in are not counted.
        QSignalSpy changed(&engine, &PlayoutEngine::rowsChanged);
        engine.schedule().recalculateScheduledTimes();
        EXPECT_EQ(scheduleOffsets(), (QList<std::optional<double>>{c.expectedOffset})) << c.storedOffset;
        EXPECT_EQ(changed.size(), c.announcements) << c.storedOffset;
    }
}

TEST_F(PlayoutScheduleTest, OnePassIsAnnouncedAsOneChangeOverTheRowsThatMoved)
{
    QList<PlayoutItem> rows;
    for (int i = 0; i < 2000; ++i) {
        rows.append(lasting(songRow(QString::number(i)), "3:00"));
    }
    // Puts a row that cannot move at the front, so the announced range has to begin at 1 and not
    // at 0.
    rows[0].status = Status::played;
    engine.setItems(rows);
    engine.schedule().recalculateScheduledTimes();
    clock.advance(5.0); // an idle refresh: every queued row moves by five seconds

    QSignalSpy changed(&engine, &PlayoutEngine::rowsChanged);
    engine.schedule().recalculateScheduledTimes();
    ASSERT_EQ(changed.size(), 1) << "a view takes one change, not one per row";
    EXPECT_EQ(changed.first().at(0).toInt(), 1) << "the played row did not move";
    EXPECT_EQ(changed.first().at(1).toInt(), 1999);
    EXPECT_EQ(scheduleOffsets().at(1), 0.0) << "the rows were written before the announcement";

    engine.schedule().recalculateScheduledTimes();
    EXPECT_EQ(changed.size(), 1) << "nothing moved, nothing announced";

    // The pass hands its projected end over with the change; worked out afresh it is the same.
    const std::optional<QDateTime> fromPass = engine.schedule().projectedEndDate();
    // Setting the same rows again makes the schedule work out the end without the value handed
    // over by the pass.
    engine.setItems(engine.items());
    EXPECT_EQ(engine.schedule().projectedEndDate(), fromPass);
    ASSERT_TRUE(fromPass);
    // The 1999 queued rows last 180 seconds each; the played one adds nothing.
    EXPECT_EQ(clock.now().secsTo(*fromPass), 1999 * 180);

    // No recalculation follows, so the projected end has to notice the removal by itself and drop
    // by one row's 180 seconds.
    engine.removeItems({1999});
    EXPECT_EQ(clock.now().secsTo(*engine.schedule().projectedEndDate()), 1998 * 180) << "a change of the rows is followed";
}

TEST_F(PlayoutScheduleTest, TheRowOnAirAnchorsTheScheduleAtItsPosition)
{
    engine.setItems({withStatus(withOverlap(lasting(songRow("a"), "3:00"), 5), Status::playing),
        lasting(songRow("b"), "3:00"), songRow("c")});
    // No real player runs here, so playing state, current row and position are set by hand; the
    // pass reads them to place the row on air.
    engine.setIsPlaying(true);
    engine.setCurrentIndex(0);
    engine.setCurrentPlaybackTime(100);

    engine.schedule().recalculateScheduledTimes();

    // At position 100 the row began 100 seconds ago. It has 80 left, less 5 of overlap, so b
    // starts at 75 and c 180 later at 255.
    EXPECT_EQ(scheduleOffsets(), (QList<std::optional<double>>{-100, 75, 255}));
    EXPECT_EQ(engine.playbackScheduleAnchorDate(), clock.now().addSecs(-100));
    EXPECT_EQ(engine.playbackScheduleAnchorItemID(), engine.items()[0].id);

    // Later recalculations keep the anchor as the row's start.
    engine.setCurrentPlaybackTime(110);
    // The position moves by ten seconds but the clock does not. The row on air keeps its anchored
    // start of -100, while b follows the position: 180 - 110 - 5 = 65.
    engine.schedule().recalculateScheduledTimes();
    EXPECT_EQ(scheduleOffsets(), (QList<std::optional<double>>{-100, 65, 245}));
}

TEST_F(PlayoutScheduleTest, TheClockRefreshesTheScheduleEverySecondWhilePlayingAndEveryFiveWhenIdle)
{
    for (bool playing : {false, true}) {
        engine.setIsPlaying(playing);
        // Gives both passes the same long-past refresh time, so the second does not depend on when
        // the first last refreshed.
        engine.setLastScheduledTimeClockRefresh(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
        QSignalSpy refreshed(&engine, &PlayoutEngine::lastScheduledTimeClockRefreshChanged);
        clock.advance(20.05);
        // In 20.05 seconds, 20 one-second or 4 five-second refreshes fall due; the extra 0.05
        // keeps the last one clear of the boundary.
        EXPECT_EQ(refreshed.size(), playing ? 20 : 4) << playing;
        EXPECT_EQ(engine.currentPlaybackTime(), 0);
    }
}

TEST_F(PlayoutScheduleTest, ProvisionalStartOfANewRowAddsTheRowsStillToPlay)
{
    engine.setItems({withOverlap(lasting(songRow("a"), "3:00"), 4), laidOver(lasting(imagingRow("i"), "0:05"), 2),
        withStatus(lasting(songRow("p"), "3:20"), Status::played), lasting(songRow("u"), "soon"),
        lasting(songRow("b"), "2:00")});
    // Row a adds 180 - 4 = 176; the overlay and the played row add nothing; "soon" adds 180 and b
    // 120, giving 356 and 476. Index 5 is the place after the last row, and 6, beyond it, gives
    // the same time.
    const QList<double> expected{0, 176, 176, 176, 356, 476, 476};
    for (int index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(engine.schedule().projectedStartDate(index), clock.now().addMSecs(qint64(expected[index] * 1000))) << index;
    }

    engine.setPlaybackScheduleAnchorDate(clock.now().addSecs(-30));
    // Counts from the anchor even though the engine is stopped, unlike the recalculated row times:
    // -30 + 176 = 146.
    EXPECT_EQ(engine.schedule().projectedStartDate(1), clock.now().addSecs(146));
}

TEST_F(PlayoutScheduleTest, BacktimingComparesTheEndWithTheNearestLocalTopOfTheHour)
{
    // The clock stands at 12:00:00 UTC: 17:30 in Kolkata, 22:30 in Adelaide (summer time).
    const struct {
        // Zones half an hour off UTC show that the local hour counts: 50 minutes from 17:30 in
        // Kolkata end at 18:20, nearest to 18:00, hence 20:00 over. In UTC the same log would be
        // 10:00 under.
        const char* zone;
        QList<PlayoutItem> rows;
        QString expected;
    } cases[] = {
        {"UTC", {lasting(songRow("a"), "58:30")}, "Underrun 1:30"},
        {"UTC", {lasting(songRow("a"), "62:05")}, "Overrun 2:05"},
        {"UTC", {[] {
             PlayoutItem row = songRow("a");
             // Ends 0.3 s after the hour, which is close enough to be reported as on time. The
             // scan is used because the duration text of these rows has whole seconds.
             row.silenceScan = SilenceScanResult{0, 3600.3, 3600.3, 1.0, {}, {}};
             return row;
         }()},
            "On time"},
        {"UTC", {lasting(songRow("a"), "29:59")}, "Overrun 29:59"},
        {"UTC", {lasting(songRow("a"), "30:00")}, "Underrun 30:00"}, // half past: the next hour
        {"UTC", {lasting(songRow("a"), "30:00"), lasting(songRow("b"), "28:00"), laidOver(lasting(imagingRow("i"), "0:05"), 0)},
            "Underrun 2:00"},
        {"Asia/Kolkata", {lasting(songRow("a"), "50:00")}, "Overrun 20:00"},
        {"Asia/Kolkata", {lasting(songRow("a"), "20:00")}, "Underrun 10:00"},
        {"Australia/Adelaide", {lasting(songRow("a"), "45:00")}, "Overrun 15:00"},
        {"America/New_York", {lasting(songRow("a"), "58:30")}, "Underrun 1:30"},
    };
    for (const auto& c : cases) {
        // Must be in place before the calculation and is undone at the end of each round, so no
        // zone reaches the next case.
        const ScopedTimeZone zone(c.zone);
        engine.setItems(c.rows);
        engine.schedule().recalculateScheduledTimes();
        EXPECT_EQ(engine.schedule().backtimingStatusText().value_or("(none)").toStdString(), c.expected.toStdString()) << c.zone;
    }

    engine.setItems({});
    EXPECT_EQ(engine.schedule().backtimingStatusText(), std::nullopt);
    // A log of played rows alone has nothing left to project, so it behaves like an empty one.
    engine.setItems({withStatus(lasting(songRow("a"), "3:00"), Status::played)});
    engine.schedule().recalculateScheduledTimes();
    EXPECT_EQ(engine.schedule().projectedEndDate(), std::nullopt);
    EXPECT_EQ(engine.schedule().backtimingStatusText(), std::nullopt);
}

TEST_F(PlayoutScheduleTest, RowsMarkedPlayingThatNoPlayerHoldsBecomePlayed)
{
    const QList<PlayoutItem> rows{withStatus(songRow("stale"), Status::playing),
        withStatus(songRow("on air"), Status::playing), songRow("next")};

    engine.setItems(rows);
    // With no row held by a player the check must do nothing, or it would mark every playing row
    // as played.
    engine.schedule().markStalePlayingItemsPlayed(); // no player holds anything: nothing to compare with
    EXPECT_EQ(engine.items()[0].status, Status::playing);

    // One deck holding a row is enough to compare with: the other playing row is then stale, and
    // the queued row is not touched.
    engine.setDeckBActiveItemID(rows[1].id);
    engine.schedule().markStalePlayingItemsPlayed();
    EXPECT_EQ(engine.items()[0].status, Status::played);
    EXPECT_EQ(engine.items()[1].status, Status::playing);
    EXPECT_EQ(engine.items()[2].status, Status::queued);
}

TEST_F(PlayoutScheduleTest, CurrentItemLengthEndAndIntroCountdown)
{
    PlayoutItem song = lasting(songRow("a"), "3:00");
    song.defaultTrimEndSeconds = 5;
    song.introPointSeconds = 12;
    PlayoutItem imaging = lasting(imagingRow("i"), "0:10");
    imaging.introPointSeconds = 12;
    engine.setItems({song, imaging, songRow("unknown")});

    // Before a current row is set, the queries answer with no value or 0 instead of reading a row.
    EXPECT_EQ(engine.currentItem(), std::nullopt);
    EXPECT_EQ(engine.currentItemDuration(), 0);
    EXPECT_EQ(engine.introRemainingSeconds(), std::nullopt);

    engine.setCurrentIndex(0);
    engine.setCurrentPlaybackDuration(0.05); // too short to be the player's: the file's length
    EXPECT_EQ(engine.currentItemDuration(), 180);
    engine.setCurrentPlaybackDuration(182.5);
    // A plausible length from the player takes precedence over the 180 seconds of the row's text.
    EXPECT_EQ(engine.currentItemDuration(), 182.5);
    // Still worked out from the row, 180 - 5 of end trim = 175; the player's 182.5 would give
    // 177.5.
    EXPECT_EQ(engine.currentItemEndTime(), 175);

    const struct {
        double position;
        // Intro point less position: 12 - 5 = 7. At 11.96 just 0.04 is left and the countdown is
        // already gone, while 0.1 is still shown.
        std::optional<double> remaining;
    } countdown[] = {{5.0, 7.0}, {11.9, 0.1}, {11.96, std::nullopt}, {30, std::nullopt}};
    for (const auto& c : countdown) {
        engine.setCurrentPlaybackTime(c.position);
        const auto remaining = engine.introRemainingSeconds();
        ASSERT_EQ(remaining.has_value(), c.remaining.has_value()) << c.position;
        if (remaining) {
            // 12 - 11.9 is not exactly 0.1 in binary floating point, so the comparison needs a
            // tolerance.
            EXPECT_NEAR(*remaining, *c.remaining, 1e-9) << c.position;
        }
    }

    engine.setCurrentIndex(1);
    engine.setCurrentPlaybackTime(0);
    EXPECT_EQ(engine.introRemainingSeconds(), std::nullopt); // imaging has no intro countdown
    engine.setCurrentIndex(2);
    engine.setCurrentPlaybackDuration(0);
    // With neither a duration text nor a player length the end is 0; the 180 seconds assumed for
    // scheduling are not used here.
    EXPECT_EQ(engine.currentItemEndTime(), 0);
}
