/*
 * Turns the automation settings into their stored JSON record and back, and derives the starting
 * clock and the playlist links from them. One field table serves both encoding and decoding, so
 * the two directions share their keys. Loading decodes the stored bytes first and only then fills
 * empty playlist fields from their single-value counterparts; saving writes the record as it
 * stands.
 */
#include "shows/PlayoutAutomationSettings.h"

#include "platform/foundation/RecordFields.h"
#include "shows/DefaultsRecordStore.h"

#include <QRegularExpression>
#include <QSet>

namespace kestovane {

namespace {

// The check handed to the store is the decoding load() uses, so both agree on which bytes are
// readable.
DefaultsRecordStore settingsStore()
{
    return DefaultsRecordStore(QLatin1String(PlayoutAutomationSettings::kStorageKey),
        [](const QByteArray& bytes) { return PlayoutAutomationSettings::decodeStored(bytes).has_value(); });
}

AutomationClockSlot defaultSlot(int minute, AutomationSlotKind kind, bool stopAfter = false)
{
    AutomationClockSlot slot;
    slot.minute = minute;
    slot.kind = kind;
    slot.category = QLatin1String(kind == AutomationSlotKind::music ? kAnyMusicCategory : kAnyImagingCategory);
    slot.stopAfter = stopAfter;
    return slot;
}

// Line feed, carriage return and the other line separators, and the comma.
const QRegularExpression& customLinkSeparators()
{
    // A "\r\n" pair matches twice and leaves an empty piece between, which playlistLinks() drops.
    static const QRegularExpression separators(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029},]"));
    return separators;
}

} // namespace

// Each imaging position leads into two songs, except the one at minute 55, which leads into the
// single song at 56. That last position alone carries the stop mark, which a build copies to the
// item it places there.
QList<AutomationClockSlot> PlayoutAutomationSettings::defaultMainClock()
{
    constexpr auto music = AutomationSlotKind::music;
    constexpr auto imaging = AutomationSlotKind::imaging;
    return {
        defaultSlot(0, imaging), defaultSlot(1, music), defaultSlot(5, music), defaultSlot(9, imaging),
        defaultSlot(10, music), defaultSlot(15, music), defaultSlot(20, imaging), defaultSlot(21, music),
        defaultSlot(26, music), defaultSlot(31, imaging), defaultSlot(32, music), defaultSlot(37, music),
        defaultSlot(42, imaging), defaultSlot(43, music), defaultSlot(49, music), defaultSlot(55, imaging),
        defaultSlot(56, music, true),
    };
}

PlayoutAutomationSettings PlayoutAutomationSettings::load()
{
    const std::optional<QByteArray> bytes = settingsStore().storedBytes();
    // Missing bytes and bytes that do not decode both end as nothing here, and so give the
    // defaults.
    std::optional<PlayoutAutomationSettings> stored = bytes ? decodeStored(*bytes) : std::nullopt;
    if (!stored) {
        return {};
    }
    PlayoutAutomationSettings settings = std::move(*stored);
    // A list saved empty comes back holding the preset's raw value. With the custom preset it
    // stays empty, so that only the custom text supplies links.
    if (settings.spotifyPlaylistIDs.isEmpty() && settings.spotifyPreset != AutomationSpotifyPreset::custom) {
        settings.spotifyPlaylistIDs = {rawValue(settings.spotifyPreset)};
    }
    if (settings.spotifyCustomURLs.isEmpty() && !settings.spotifyCustomURL.isEmpty()) {
        settings.spotifyCustomURLs = settings.spotifyCustomURL;
    }
    return settings;
}

void PlayoutAutomationSettings::save(const PlayoutAutomationSettings& settings)
{
    if (const std::optional<QJsonObject> object = encodeRecord(settings, &PlayoutAutomationSettings::encode)) {
        settingsStore().write(toCompactJson(*object));
    }
}

QStringList PlayoutAutomationSettings::playlistLinks() const
{
    QStringList links;
    const QString pageAddress = playlistPageAddress();
    for (const QString& entry : spotifyPlaylistIDs) {
        // An entry that is no known preset, or whose preset has no page link, is skipped without
        // failing the rest.
        if (const std::optional<AutomationSpotifyPreset> preset = automationSpotifyPresetFromRawValue(entry)) {
            if (const std::optional<QString> link = playlistURL(*preset, pageAddress)) {
                links.append(*link);
            }
        }
    }
    // Repeats the fallback of load(), because settings that were not loaded have not been seeded.
    const QString& customText = spotifyCustomURLs.isEmpty() ? spotifyCustomURL : spotifyCustomURLs;
    for (const QString& piece : customText.split(customLinkSeparators())) {
        const QString link = piece.trimmed();
        if (!link.isEmpty()) {
            links.append(link);
        }
    }
    // Runs after both sources are joined, so a custom link equal to a preset's link is dropped too
    // and the first one keeps its place. Only identical texts count as duplicates: a full link and
    // the bare ID of the same playlist both stay.
    links.removeDuplicates();
    return links;
}

namespace {

const RecordFields<PlayoutAutomationSettings>& playoutAutomationSettingsFields()
{
    using Settings = PlayoutAutomationSettings;
    // The keys are the stored form. Renaming one, or adding another required one, makes records
    // already stored fail to decode, and load() then returns the defaults.
    static const RecordFields<Settings> fields = RecordFields<Settings>()
        .required("enabled", &Settings::enabled)
        .required("targetMinutes", &Settings::targetMinutes)
        .requiredEnum("appendMode", &Settings::appendMode, kAutomationAppendModeNames)
        .required("autoStart", &Settings::autoStart)
        .required("artistSeparationMinutes", &Settings::artistSeparationMinutes)
        .required("titleSeparationMinutes", &Settings::titleSeparationMinutes)
        .required("maxArtistPerHour", &Settings::maxArtistPerHour)
        .required("preferLeastRecentlyUsed", &Settings::preferLeastRecentlyUsed)
        .required("spotifyEnabled", &Settings::spotifyEnabled)
        .named("spotifyPreset", &Settings::spotifyPreset, qOverload<AutomationSpotifyPreset>(&rawValue),
            &automationSpotifyPresetFromRawValue)
        .required("spotifyCustomURL", &Settings::spotifyCustomURL)
        .required("spotifyPlaylistIDs", &Settings::spotifyPlaylistIDs)
        .required("spotifyCustomURLs", &Settings::spotifyCustomURLs)
        .required("clockName", &Settings::clockName)
        .records("slots", &Settings::clockSlots, &AutomationClockSlot::encode, &AutomationClockSlot::decode);
    return fields;
}

} // namespace

void PlayoutAutomationSettings::encode(JsonWriter& writer, const PlayoutAutomationSettings& settings)
{
    playoutAutomationSettingsFields().encode(writer, settings);
}

PlayoutAutomationSettings PlayoutAutomationSettings::decode(JsonReader& reader)
{
    return playoutAutomationSettingsFields().decode(reader);
}

std::optional<PlayoutAutomationSettings> PlayoutAutomationSettings::decodeStored(const QByteArray& bytes)
{
    return decodeRecordText(bytes, &PlayoutAutomationSettings::decode);
}

// Covers the same members as the defaulted equality; a member added to the struct belongs here as
// well, or settings that differ only in it will collide. Each step feeds its result to the next as
// the seed, and the order of the clock positions counts, as it does for equality.
size_t qHash(const PlayoutAutomationSettings& settings, size_t seed) noexcept
{
    seed = qHashMulti(seed, settings.enabled, settings.targetMinutes, int(settings.appendMode), settings.autoStart,
        settings.artistSeparationMinutes, settings.titleSeparationMinutes, settings.maxArtistPerHour,
        settings.preferLeastRecentlyUsed, settings.spotifyEnabled, int(settings.spotifyPreset));
    seed = qHashMulti(seed, settings.spotifyCustomURL, settings.spotifyPlaylistIDs, settings.spotifyCustomURLs,
        settings.clockName);
    return qHashRange(settings.clockSlots.begin(), settings.clockSlots.end(), seed);
}

} // namespace kestovane
