#pragma once

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace kestovane {

// The five public charts the library pane offers as sources, in the order of their list.
enum class MusicChartKind { spotifyGlobalTop50, billboardHot100, appleMusicGlobal, itunesGlobal, shazamGlobal };

// Stored by their raw values (the case names).
inline constexpr std::array<std::pair<MusicChartKind, const char*>, 5> kMusicChartKindNames{{
    {MusicChartKind::spotifyGlobalTop50, "spotifyGlobalTop50"},
    {MusicChartKind::billboardHot100, "billboardHot100"},
    {MusicChartKind::appleMusicGlobal, "appleMusicGlobal"},
    {MusicChartKind::itunesGlobal, "itunesGlobal"},
    {MusicChartKind::shazamGlobal, "shazamGlobal"},
}};

std::array<MusicChartKind, 5> allMusicChartKinds();
QString rawValue(MusicChartKind kind);
// The kind whose raw value is exactly `text` (letter case counts).
std::optional<MusicChartKind> musicChartKindFromRawValue(const QString& text);
// "Spotify Top 50 Global", "Billboard Hot 100", …
QString title(MusicChartKind kind);
// What the pane shows while the chart has no rows.
QString emptyStateText(MusicChartKind kind);
// "music-chart-" + raw value + ".json"
QString cacheFileName(MusicChartKind kind);

} // namespace kestovane
