#pragma once

#include "library/charts/MusicChartKind.h"
#include "library/charts/MusicChartTrack.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The texts and symbols of the music tab's chart and playlist sources.
namespace kestovane {

// "Spotify", "Billboard", … (the popover's subtitles).
QString chartSubtitle(MusicChartKind kind);
// "chart.bar", "flame", "music.note", "music.quarternote.3", "waveform".
QString chartSymbol(MusicChartKind kind);
inline constexpr char kPlaylistSymbol[] = "music.note.list";

// "3:35" for 215000 ms (whole minutes and seconds, rounded down); nothing below 1 ms.
std::optional<QString> chartTrackDurationText(const MusicChartTrack& track);

// How long ago `date` was, in abbreviated units: "12 sec ago", "5 min ago", "2 hr ago",
// "1 day ago", "3 days ago"; "in 5 min" for a date ahead of `now`.
QString relativeTimeText(const QDateTime& date, const QDateTime& now);

} // namespace kestovane
