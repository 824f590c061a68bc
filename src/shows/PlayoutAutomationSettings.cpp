#include "shows/PlayoutAutomationSettings.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "shows/DefaultsRecordStore.h"

#include <QRegularExpression>
#include <QSet>

namespace kestovane {

namespace {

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
    static const QRegularExpression separators(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029},]"));
    return separators;
}

} // namespace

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
    std::optional<PlayoutAutomationSettings> stored = bytes ? decodeStored(*bytes) : std::nullopt;
    if (!stored) {
        return {};
    }
    PlayoutAutomationSettings settings = std::move(*stored);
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
        if (const std::optional<AutomationSpotifyPreset> preset = automationSpotifyPresetFromRawValue(entry)) {
            if (const std::optional<QString> link = playlistURL(*preset, pageAddress)) {
                links.append(*link);
            }
        }
    }
    const QString& customText = spotifyCustomURLs.isEmpty() ? spotifyCustomURL : spotifyCustomURLs;
    for (const QString& piece : customText.split(customLinkSeparators())) {
        const QString link = piece.trimmed();
        if (!link.isEmpty()) {
            links.append(link);
        }
    }
    links.removeDuplicates();
    return links;
}

void PlayoutAutomationSettings::encode(JsonWriter& writer, const PlayoutAutomationSettings& settings)
{
    writer.set("enabled", settings.enabled)
        .set("targetMinutes", settings.targetMinutes)
        .setEnum("appendMode", settings.appendMode, kAutomationAppendModeNames)
        .set("autoStart", settings.autoStart)
        .set("artistSeparationMinutes", settings.artistSeparationMinutes)
        .set("titleSeparationMinutes", settings.titleSeparationMinutes)
        .set("maxArtistPerHour", settings.maxArtistPerHour)
        .set("preferLeastRecentlyUsed", settings.preferLeastRecentlyUsed)
        .set("spotifyEnabled", settings.spotifyEnabled)
        .set("spotifyPreset", rawValue(settings.spotifyPreset))
        .set("spotifyCustomURL", settings.spotifyCustomURL)
        .set("spotifyPlaylistIDs", settings.spotifyPlaylistIDs)
        .set("spotifyCustomURLs", settings.spotifyCustomURLs)
        .set("clockName", settings.clockName)
        .setRecords("slots", settings.clockSlots, &AutomationClockSlot::encode);
}

PlayoutAutomationSettings PlayoutAutomationSettings::decode(JsonReader& reader)
{
    PlayoutAutomationSettings settings;
    settings.enabled = reader.required<bool>("enabled");
    settings.targetMinutes = reader.required<int>("targetMinutes");
    settings.appendMode = reader.requiredEnum("appendMode", kAutomationAppendModeNames);
    settings.autoStart = reader.required<bool>("autoStart");
    settings.artistSeparationMinutes = reader.required<int>("artistSeparationMinutes");
    settings.titleSeparationMinutes = reader.required<int>("titleSeparationMinutes");
    settings.maxArtistPerHour = reader.required<int>("maxArtistPerHour");
    settings.preferLeastRecentlyUsed = reader.required<bool>("preferLeastRecentlyUsed");
    settings.spotifyEnabled = reader.required<bool>("spotifyEnabled");
    const QString presetText = reader.required<QString>("spotifyPreset");
    if (const auto preset = automationSpotifyPresetFromRawValue(presetText)) {
        settings.spotifyPreset = *preset;
    } else if (reader.ok()) {
        reader.fail(QStringLiteral("key \"spotifyPreset\" has the unknown value \"%1\"").arg(presetText));
    }
    settings.spotifyCustomURL = reader.required<QString>("spotifyCustomURL");
    settings.spotifyPlaylistIDs = reader.required<QStringList>("spotifyPlaylistIDs");
    settings.spotifyCustomURLs = reader.required<QString>("spotifyCustomURLs");
    settings.clockName = reader.required<QString>("clockName");
    settings.clockSlots = reader.requiredRecords("slots", &AutomationClockSlot::decode);
    return settings;
}

std::optional<PlayoutAutomationSettings> PlayoutAutomationSettings::decodeStored(const QByteArray& bytes)
{
    return decodeRecordText(bytes, &PlayoutAutomationSettings::decode);
}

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
