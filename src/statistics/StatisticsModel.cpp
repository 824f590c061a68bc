/*
 * Turns a playback statistics snapshot into the texts, colours and numbers for a statistics
 * display. The snapshot is set at construction and the methods here derive their results from it
 * on each call, with no cache to keep up to date. Shares are fractions of 1, turned into whole
 * percentages for texts and into pixels for the split bar. Missing values become placeholder
 * texts, so callers need no special case for an empty history.
 */
#include "statistics/StatisticsModel.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

// Keeps a missing count apart from a real zero, which would show as "0".
QString countOrDash(const std::optional<int>& count)
{
    return count ? StatisticsModel::number(*count) : QStringLiteral("--");
}

} // namespace

StatisticsModel::StatisticsModel()
    : m_snapshot(PlaybackStatisticsSnapshot::empty())
{
}

StatisticsModel::StatisticsModel(PlaybackStatisticsSnapshot snapshot)
    : m_snapshot(std::move(snapshot))
{
}

QString StatisticsModel::number(qint64 value)
{
    return QString::number(value);
}

// Rounds halves away from zero, so 0.625 gives 63. NaN and infinity give 0, since converting them
// to int is undefined.
int StatisticsModel::percent(double share)
{
    if (!std::isfinite(share)) {
        return 0;
    }
    return int(std::round(share * 100.0));
}

// Imaging leads only with the larger share: a rotation of more songs than imaging is never called
// imaging led.
bool StatisticsModel::imagingLeads() const
{
    return m_snapshot.imagingShare > kImagingLedShare && m_snapshot.imagingShare > m_snapshot.songShare;
}

// The tests run in order: no plays first, because shares mean nothing then, and music before
// imaging. rotationColor() repeats the same tests in the same order, so a change here must be made
// there too or label and colour will disagree.
QString StatisticsModel::rotationLabel() const
{
    if (m_snapshot.totalItemsPlayed == 0) {
        return QStringLiteral("No Data");
    }
    if (m_snapshot.songShare > kMusicLedShare) {
        return QStringLiteral("Music Led");
    }
    if (imagingLeads()) {
        return QStringLiteral("Imaging Led");
    }
    return QStringLiteral("Balanced");
}

NamedColor StatisticsModel::rotationColor() const
{
    if (m_snapshot.totalItemsPlayed == 0) {
        return NamedColor::secondaryLabel;
    }
    if (m_snapshot.songShare > kMusicLedShare) {
        return NamedColor::green;
    }
    if (imagingLeads()) {
        return NamedColor::orange;
    }
    return NamedColor::blue;
}

// Counts songs from the front of the recent items up to the first other type: song, song, another
// type, song gives 2. An empty list gives 0.
int StatisticsModel::newestSongRun() const
{
    int run = 0;
    for (const RecentPlayedItem& item : m_snapshot.recentItems) {
        if (item.itemType != QLatin1String("song")) {
            break;
        }
        ++run;
    }
    return run;
}

// A long enough run of songs takes precedence over the top recent artist, and a neutral text
// stands in when there is neither.
QString StatisticsModel::streakText() const
{
    const int run = newestSongRun();
    if (run >= kStreakMinimum) {
        return number(run) + QStringLiteral(" songs in a row");
    }
    if (const auto& champion = m_snapshot.recentArtistChampion) {
        return champion->name + QStringLiteral(": ") + number(champion->count) + QStringLiteral(" recent");
    }
    return QStringLiteral("Recent history");
}

QString StatisticsModel::recentArtistCaption() const
{
    const auto& champion = m_snapshot.recentArtistChampion;
    if (!champion) {
        return QStringLiteral("Play more items to build a usable history sample.");
    }
    // One or two plays get a wording without the number; from three on the count is given.
    if (champion->count < 3) {
        return champion->name + QStringLiteral(" is the top recent artist.");
    }
    return champion->name + QStringLiteral(" has ") + number(champion->count) + QStringLiteral(" plays in the latest sample.");
}

int StatisticsModel::songPercent() const
{
    return percent(m_snapshot.songShare);
}

int StatisticsModel::imagingPercent() const
{
    return percent(m_snapshot.imagingShare);
}

QString StatisticsModel::splitText() const
{
    return number(songPercent()) + QStringLiteral("% / ") + number(imagingPercent()) + QStringLiteral("%");
}

// A share of 0.25 on a 200-pixel bar gives 50 pixels, unless the minimum fill is larger. Shares of
// 1 or more fill the bar, and negative or non-finite ones fall back to the minimum.
double StatisticsModel::splitFillWidth(double barWidth) const
{
    const double share = std::isfinite(m_snapshot.songShare) ? m_snapshot.songShare : 0.0;
    double width = barWidth;
    if (share < 1) {
        width *= std::max(share, 0.0);
    }
    return std::max(width, kSplitBarMinimumFill);
}

QString StatisticsModel::busyHourText() const
{
    return m_snapshot.busiestHourLabel.value_or(QStringLiteral("--"));
}

QString StatisticsModel::loggedPlaysText() const
{
    return number(m_snapshot.totalItemsPlayed) + QStringLiteral(" logged plays");
}

QList<StatisticsModel::StatCard> StatisticsModel::statCards() const
{
    // Reduces each optional record to its optional count, so that countOrDash() can tell "no top
    // entry" from a number.
    const auto artistPlays = m_snapshot.mostPlayedArtist ? std::optional<int>(m_snapshot.mostPlayedArtist->count) : std::nullopt;
    const auto songPlays = m_snapshot.mostPlayedSong ? std::optional<int>(m_snapshot.mostPlayedSong->count) : std::nullopt;
    return {
        {QStringLiteral("Total Played"), number(m_snapshot.totalItemsPlayed), NamedColor::blue},
        {QStringLiteral("Songs"), number(m_snapshot.totalSongsPlayed), NamedColor::green},
        {QStringLiteral("Imaging"), number(m_snapshot.totalImagingPlayed), NamedColor::orange},
        {QStringLiteral("Artists"), number(m_snapshot.uniqueArtistsPlayed), NamedColor::pink},
        {QStringLiteral("Unique Songs"), number(m_snapshot.uniqueSongsPlayed), NamedColor::purple},
        {QStringLiteral("Busy Hour"), busyHourText(), NamedColor::teal},
        {QStringLiteral("Top Artist Plays"), countOrDash(artistPlays), NamedColor::indigo},
        {QStringLiteral("Top Song Plays"), countOrDash(songPlays), NamedColor::red},
    };
}

// The peak starts at 1, so a bar height computed as count / peak never divides by zero, even with
// no hours or all counts at zero.
int StatisticsModel::peakHourlyCount() const
{
    int peak = 1;
    for (const HourlyPlayCount& hour : m_snapshot.hourlyActivity) {
        peak = std::max(peak, hour.count);
    }
    return peak;
}

QList<StatisticsModel::Note> StatisticsModel::notes() const
{
    QList<Note> notes;
    notes.append({QStringLiteral("person.2.wave.2.fill"),
        m_snapshot.uniqueArtistsPlayed == 0
            ? QStringLiteral("Artist counts appear after songs play.")
            : number(m_snapshot.uniqueArtistsPlayed) + QStringLiteral(" artists across ")
                + number(m_snapshot.totalSongsPlayed) + QStringLiteral(" song plays.")});
    // Tests the threshold alone, unlike imagingLeads(), which also compares with the song share.
    // The 28 is written into both texts, so a change to kImagingLedShare must be carried over
    // here.
    notes.append({QStringLiteral("sparkles"),
        m_snapshot.imagingShare > kImagingLedShare ? QStringLiteral("Imaging is above 28% of logged items.")
                                                   : QStringLiteral("Imaging is below 28% of logged items.")});
    const auto& top = m_snapshot.mostPlayedSong;
    notes.append({QStringLiteral("flame.fill"),
        top ? top->title + QStringLiteral(": ") + number(top->count) + QStringLiteral(" plays.")
            : QStringLiteral("Repeat counts appear after a song plays more than once.")});
    return notes;
}

} // namespace kestovane
