#pragma once

#include "platform/views/NamedColor.h"
#include "playout/PlaybackStatistics.h"

#include <QList>
#include <QString>

namespace kestovane {

// Every figure, text and colour name that the statistics sheet derives from one snapshot of the
// play history. A plain value: reading it computes a few cheap facts of the snapshot, never the
// statistics themselves, so the sheet can redraw from it as often as it likes.
class StatisticsModel {
public:
    // The sheet always asks the engine for this many recent plays.
    static constexpr int kRecentLimit = 80;
    // Song runs of this length or more are shown as a streak.
    static constexpr int kStreakMinimum = 5;
    // Strict thresholds of the rotation balance: above them the day is music-led or imaging-led
    // (imaging-led only when imaging also has the larger share).
    static constexpr double kMusicLedShare = 0.82;
    static constexpr double kImagingLedShare = 0.28;
    static constexpr double kSplitBarWidth = 220;
    static constexpr double kSplitBarMinimumFill = 12;

    struct StatCard {
        QString title;
        QString value;
        NamedColor color;

        friend bool operator==(const StatCard&, const StatCard&) = default;
    };

    struct Note {
        QString symbol;
        QString sentence;

        friend bool operator==(const Note&, const Note&) = default;
    };

    StatisticsModel();
    explicit StatisticsModel(PlaybackStatisticsSnapshot snapshot);

    const PlaybackStatisticsSnapshot& snapshot() const { return m_snapshot; }

    // "No Data", "Music Led", "Imaging Led" or "Balanced", with the colour that goes with it.
    QString rotationLabel() const;
    NamedColor rotationColor() const;
    bool imagingLeads() const;
    // The header badge: the newest run of songs, else the recent artist champion.
    QString streakText() const;
    // The line under the rotation label.
    QString recentArtistCaption() const;

    // Each share in whole percent, halves rounded away from zero; the two need not add to 100.
    int songPercent() const;
    int imagingPercent() const;
    // "62% / 38%".
    QString splitText() const;
    // The width of the song part of a split bar `barWidth` wide, never below 12.
    double splitFillWidth(double barWidth = kSplitBarWidth) const;

    // The busiest hour ("14:00-15:00") or "--".
    QString busyHourText() const;
    // "<n> logged plays".
    QString loggedPlaysText() const;

    // The eight figures of the card grid, in display order.
    QList<StatCard> statCards() const;
    // The scale of the hourly bars: the busiest hour's count, at least 1.
    int peakHourlyCount() const;
    // The three notes, in display order; each always has a sentence.
    QList<Note> notes() const;

    // A whole number as the sheet writes it: plain decimal digits, no grouping.
    static QString number(qint64 value);
    // A share of 0...1 in whole percent, halves away from zero; anything not finite counts as 0.
    static int percent(double share);

private:
    int newestSongRun() const;

    PlaybackStatisticsSnapshot m_snapshot;
};

} // namespace kestovane
