#pragma once

#include "shows/AutomationAppendMode.h"
#include "shows/AutomationClockSlot.h"
#include "shows/AutomationSpotifyPreset.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// The automation settings: what a build makes and how long, the rotation rules, the public
// playlists used as a source, and the working copy of the clock being edited (`clockName`,
// `clockSlots`). A plain value; nothing is validated or clamped.
//
// Stored whole as compact JSON bytes under kStorageKey. Reading is all or nothing: one missing or
// bad member gives the defaults (a stored value that could not be read is kept aside before the
// next save writes over it, see DefaultsRecordStore).
struct PlayoutAutomationSettings {
    static constexpr char kStorageKey[] = "Kestovane.PlayoutAutomation.Settings.v1";

    bool enabled = false;
    int targetMinutes = 60;
    AutomationAppendMode appendMode = AutomationAppendMode::replaceQueued;
    bool autoStart = false;
    int artistSeparationMinutes = 22;
    int titleSeparationMinutes = 90;
    int maxArtistPerHour = 1;
    // Stored and edited with the rules; no build step reads it.
    bool preferLeastRecentlyUsed = true;
    bool spotifyEnabled = false;
    // Seeds spotifyPlaylistIDs on loading when that list is empty.
    AutomationSpotifyPreset spotifyPreset = AutomationSpotifyPreset::todaysTopHits;
    // Seeds spotifyCustomURLs on loading, and stands in for it in playlistLinks(), when that is empty.
    QString spotifyCustomURL;
    // The chosen presets by raw value.
    QStringList spotifyPlaylistIDs = {rawValue(AutomationSpotifyPreset::todaysTopHits)};
    // Custom playlist links or IDs, separated by newlines or commas.
    QString spotifyCustomURLs;
    QString clockName = QStringLiteral("Main Clock");
    // Stored as "slots" (a name Qt keeps as a keyword).
    QList<AutomationClockSlot> clockSlots = defaultMainClock();

    // The seventeen positions of a new clock, each with a fresh id.
    static QList<AutomationClockSlot> defaultMainClock();

    // The stored record with the two seedings applied; the defaults when nothing is stored or the
    // stored value does not decode. Never fails.
    static PlayoutAutomationSettings load();
    // Stores the record; nothing is stored when it cannot be encoded.
    static void save(const PlayoutAutomationSettings& settings);

    // The playlist links an import reads, in order and each once: the page links of the chosen
    // presets, then the pieces of the custom text.
    QStringList playlistLinks() const;

    friend bool operator==(const PlayoutAutomationSettings&, const PlayoutAutomationSettings&) = default;

    static void encode(JsonWriter& writer, const PlayoutAutomationSettings& settings);
    // All fifteen members are required.
    static PlayoutAutomationSettings decode(JsonReader& reader);
    // The record of stored bytes, before the seedings; nothing when they do not decode.
    static std::optional<PlayoutAutomationSettings> decodeStored(const QByteArray& bytes);
};

size_t qHash(const PlayoutAutomationSettings& settings, size_t seed = 0) noexcept;

} // namespace kestovane
