/*
 * Maps chart kinds to subtitles and symbol names, and formats track lengths and the distance
 * between two moments as short display texts. The functions are independent and keep no state;
 * both formatters round down to whole units. The texts are fixed English strings.
 */
#include "library/views/charts/MusicSourceTexts.h"

#include <cstdlib>

namespace kestovane {

QString chartSubtitle(MusicChartKind kind)
{
    switch (kind) {
    case MusicChartKind::spotifyGlobalTop50:
        return QStringLiteral("Spotify");
    case MusicChartKind::billboardHot100:
        return QStringLiteral("Billboard");
    case MusicChartKind::appleMusicGlobal:
        return QStringLiteral("Apple Music");
    case MusicChartKind::itunesGlobal:
        return QStringLiteral("iTunes");
    case MusicChartKind::shazamGlobal:
        return QStringLiteral("Shazam");
    }
    // Reached only for a value outside the listed kinds. With no default case, the compiler can
    // warn when a new kind lacks its own.
    return {};
}

QString chartSymbol(MusicChartKind kind)
{
    switch (kind) {
    case MusicChartKind::spotifyGlobalTop50:
        return QStringLiteral("chart.bar");
    case MusicChartKind::billboardHot100:
        return QStringLiteral("flame");
    case MusicChartKind::appleMusicGlobal:
        return QStringLiteral("music.note");
    case MusicChartKind::itunesGlobal:
        return QStringLiteral("music.quarternote.3");
    case MusicChartKind::shazamGlobal:
        return QStringLiteral("waveform");
    }
    return {};
}

std::optional<QString> chartTrackDurationText(const MusicChartTrack& track)
{
    // 1 to 999 ms still counts as a length and gives "0:00".
    if (!track.durationMS || *track.durationMS < 1) {
        return std::nullopt;
    }
    const qint64 minutes = *track.durationMS / 60000;
    // 65000 ms is 65 s, so 65 % 60 leaves 5, padded to "1:05". Minutes never roll over into hours:
    // 3900000 ms reads "65:00".
    const qint64 seconds = (*track.durationMS / 1000) % 60;
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

QString relativeTimeText(const QDateTime& date, const QDateTime& now)
{
    // Positive when `date` lies before `now`. The size picks the unit and the sign only the
    // wording, so equal times read "0 sec ago".
    const qint64 difference = date.secsTo(now);
    const qint64 seconds = std::abs(difference);
    QString amount;
    if (seconds < 60) {
        amount = QStringLiteral("%1 sec").arg(seconds);
    } else if (seconds < 3600) {
        amount = QStringLiteral("%1 min").arg(seconds / 60);
    } else if (seconds < 86400) {
        amount = QStringLiteral("%1 hr").arg(seconds / 3600);
    } else {
        // 172799 s is one second short of two days and still reads "1 day".
        const qint64 days = seconds / 86400;
        amount = QStringLiteral("%1 %2").arg(days).arg(days == 1 ? QStringLiteral("day") : QStringLiteral("days"));
    }
    return difference < 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

} // namespace kestovane
