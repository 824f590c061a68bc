// A day of unattended automation over a small library: the log is topped up with the default
// clock, target and rules whenever it runs low, and played item after item. The rules block many
// songs of a small library part-way through a build, yet no more carts ever play in a row than
// the clock itself places between two music positions.

#include "AutomationFixtures.h"

#include "shows/PlayoutAutomationScheduler.h"
#include "shows/TimecodeText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// The most imaging positions the clock has one after another, counted round the hour.
int longestImagingRun(QList<AutomationClockSlot> clock)
{
    std::stable_sort(clock.begin(), clock.end(), AutomationClockSlot::clockOrder);
    int longest = 0;
    int run = 0;
    for (int i = 0; i < 2 * clock.size(); ++i) {
        run = clock[i % clock.size()].kind == AutomationSlotKind::imaging ? run + 1 : 0;
        longest = std::max(longest, std::min(run, int(clock.size())));
    }
    return longest;
}

// `count` songs of 2:40 to 5:55 by a quarter as many artists, as a small station's library.
QList<Song> smallLibrary(int count)
{
    QList<Song> songs;
    const int artists = std::max(count / 4, 1);
    for (int i = 0; i < count; ++i) {
        const int seconds = 160 + (i * 53) % 195;
        songs.append(songOf(QString("Song %1").arg(i), QString("Artist %1").arg(i % artists),
            QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'))));
    }
    return songs;
}

QList<ImagingItem> stationCarts()
{
    QList<ImagingItem> carts;
    for (int i = 0; i < 8; ++i) {
        carts.append(cartOf(QString("Cart %1").arg(i), QString("0:%1").arg(3 + i, 2, 10, QLatin1Char('0'))));
    }
    return carts;
}

double secondsOf(const PlayoutItem& item)
{
    return parseTimecodeSeconds(item.duration).value_or(kestovane::PlayoutAutomationScheduler::kFallbackItemSeconds);
}

struct DayOnAir {
    int songs = 0;
    int carts = 0;
    int longestCartRun = 0;
};

// Plays 24 hours: whenever less than ten minutes are queued, automation builds over the queued
// items and the songs played within the rules' window, and appends what it built; a build that
// brings nothing leaves a minute of dead air before the next try.
DayOnAir playADay(const QList<Song>& songs, unsigned seed)
{
    const PlayoutAutomationSettings settings; // the default clock, target and rules
    AutomationBuildInputs inputs = inputsOf(songs, stationCarts());
    AutomationRandom random(seed);
    const QDateTime end = inputs.now.addSecs(24 * 3600);
    const qint64 window = 60LL * std::max({60, settings.artistSeparationMinutes, settings.titleSeparationMinutes});
    QList<PlayoutItem> queue;
    QList<AutomationRuleHistoryEntry> played;
    DayOnAir day;
    int cartRun = 0;
    while (inputs.now < end) {
        double queued = 0;
        for (const PlayoutItem& item : queue) {
            queued += secondsOf(item);
        }
        if (queued < 600) {
            inputs.logItems = queue;
            inputs.ruleHistory.clear();
            for (const AutomationRuleHistoryEntry& entry : played) {
                if (entry.date.secsTo(inputs.now) <= window) {
                    inputs.ruleHistory.append(entry);
                }
            }
            queue.append(PlayoutAutomationScheduler::build(settings, inputs, {}, random).items);
        }
        if (queue.isEmpty()) {
            inputs.now = inputs.now.addSecs(60);
            continue;
        }
        const PlayoutItem item = queue.takeFirst();
        if (item.isSong()) {
            ++day.songs;
            cartRun = 0;
            played.append({inputs.now, item.title, item.artist});
        } else {
            ++day.carts;
            day.longestCartRun = std::max(day.longestCartRun, ++cartRun);
        }
        inputs.now = inputs.now.addMSecs(qint64(secondsOf(item) * 1000));
    }
    return day;
}

} // namespace

TEST(AutomationDayTest, NoMoreCartsPlayInARowThanTheClockPlacesBetweenTwoMusicPositions)
{
    const int clockRun = longestImagingRun(PlayoutAutomationSettings().clockSlots);
    ASSERT_EQ(clockRun, 1);
    for (const int librarySize : {41, 170}) {
        SCOPED_TRACE(testing::Message() << librarySize << " songs");
        const DayOnAir day = playADay(smallLibrary(librarySize), 2026);
        EXPECT_LE(day.longestCartRun, clockRun);
        EXPECT_GT(day.songs, 200) << "the day is mostly music";
        EXPECT_LE(day.carts, day.songs) << day.carts << " carts for " << day.songs << " songs";
    }
}
