#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kestovane {

// The public playlists of the music service that the automation offers, and `custom`, whose
// links the operator types. A preset is stored and shown by its display name (its raw value).
enum class AutomationSpotifyPreset {
    todaysTopHits,
    hotHitsCanada,
    globalTop50,
    viral50Global,
    popRising,
    newMusicFriday,
    rapCaviar,
    mint,
    hotCountry,
    vivaLatino,
    rockClassics,
    allOut2000s,
    allOut2010s,
    freshFinds,
    lorem,
    custom,
};

// The setting that holds the address of the music service's public web pages; a preset's link is
// that address followed by "/playlist/" and the playlist's ID.
inline constexpr char kPlaylistPageAddressKey[] = "Kestovane.PlayoutAutomation.PlaylistPageAddress";
inline constexpr char kDefaultPlaylistPageAddress[] = "https://open.spotify.com";

// The display name: "Today’s Top Hits" (with U+2019), …, "mint", …, "Custom".
QString rawValue(AutomationSpotifyPreset preset);
// Exact, case-sensitive, the apostrophe included; any other text gives nothing.
std::optional<AutomationSpotifyPreset> automationSpotifyPresetFromRawValue(QStringView text);
// All sixteen presets in declaration order.
QList<AutomationSpotifyPreset> allAutomationSpotifyPresets();
// Every preset but `custom`, in declaration order.
QList<AutomationSpotifyPreset> fixedPresets();

// The playlist's ID; none for `custom`.
std::optional<QString> playlistID(AutomationSpotifyPreset preset);
// The stored page address without trailing slashes, or the built-in one when none (or a blank
// one) is stored. Main thread only (reads the user defaults).
QString playlistPageAddress();
// The preset's page link on `pageAddress`; none for `custom`.
std::optional<QString> playlistURL(AutomationSpotifyPreset preset, const QString& pageAddress = playlistPageAddress());

} // namespace kestovane
