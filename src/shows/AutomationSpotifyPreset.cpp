/*
 * Answers questions about a preset from one constant table that pairs each enum value with its
 * display name and playlist ID. Names go out through rawValue() and come back through a scan of
 * the table. Links join a page address, by default the one from the user defaults, with the ID;
 * the row without an ID is what leaves `custom` without a link.
 */
#include "shows/AutomationSpotifyPreset.h"

#include "platform/foundation/UserDefaults.h"

#include <array>

namespace kestovane {

namespace {

struct PresetRow {
    AutomationSpotifyPreset preset;
    const char16_t* name;
    const char* playlistID; // null for custom
};

// Rows must stand in the enum's declaration order, because rowOf() uses the enum value as the
// index: hotHitsCanada is 1, so it must stay the second row. A new preset needs a row at its own
// position and a larger array size.
const std::array<PresetRow, 16> kPresets{{
    {AutomationSpotifyPreset::todaysTopHits, u"Today\u2019s Top Hits", "37i9dQZF1DXcBWIGoYBM5M"},
    {AutomationSpotifyPreset::hotHitsCanada, u"Hot Hits Canada", "37i9dQZF1DWXT8uSSn6PRy"},
    {AutomationSpotifyPreset::globalTop50, u"Global Top 50", "37i9dQZEVXbMDoHDwVN2tF"},
    {AutomationSpotifyPreset::viral50Global, u"Viral 50 Global", "37i9dQZEVXbLiRSasKsNU9"},
    {AutomationSpotifyPreset::popRising, u"Pop Rising", "37i9dQZF1DWUa8ZRTfalHk"},
    {AutomationSpotifyPreset::newMusicFriday, u"New Music Friday", "37i9dQZF1DX4JAvHpjipBk"},
    {AutomationSpotifyPreset::rapCaviar, u"RapCaviar", "37i9dQZF1DX0XUsuxWHRQd"},
    {AutomationSpotifyPreset::mint, u"mint", "37i9dQZF1DX4dyzvuaRJ0n"},
    {AutomationSpotifyPreset::hotCountry, u"Hot Country", "37i9dQZF1DX1lVhptIYRda"},
    {AutomationSpotifyPreset::vivaLatino, u"Viva Latino", "37i9dQZF1DX10zKzsJ2jva"},
    {AutomationSpotifyPreset::rockClassics, u"Rock Classics", "37i9dQZF1DWXRqgorJj26U"},
    {AutomationSpotifyPreset::allOut2000s, u"All Out 2000s", "37i9dQZF1DX4o1oenSJRJd"},
    {AutomationSpotifyPreset::allOut2010s, u"All Out 2010s", "37i9dQZF1DX5Ejj0EkURtP"},
    {AutomationSpotifyPreset::freshFinds, u"Fresh Finds", "37i9dQZF1DWWjGdmeTyeJ6"},
    {AutomationSpotifyPreset::lorem, u"Lorem", "37i9dQZF1DXdwmD5Q7Gxah"},
    {AutomationSpotifyPreset::custom, u"Custom", nullptr},
}};

const PresetRow& rowOf(AutomationSpotifyPreset preset)
{
    // The value must be a declared enumerator, since operator[] does not check the range.
    return kPresets[std::size_t(preset)];
}

} // namespace

QString rawValue(AutomationSpotifyPreset preset)
{
    return QString::fromUtf16(rowOf(preset).name);
}

std::optional<AutomationSpotifyPreset> automationSpotifyPresetFromRawValue(QStringView text)
{
    for (const PresetRow& row : kPresets) {
        if (text == QStringView(row.name)) {
            return row.preset;
        }
    }
    return std::nullopt;
}

QList<AutomationSpotifyPreset> allAutomationSpotifyPresets()
{
    QList<AutomationSpotifyPreset> presets;
    for (const PresetRow& row : kPresets) {
        presets.append(row.preset);
    }
    return presets;
}

QList<AutomationSpotifyPreset> fixedPresets()
{
    QList<AutomationSpotifyPreset> presets = allAutomationSpotifyPresets();
    // Removed by value, so this holds wherever the `custom` row stands.
    presets.removeAll(AutomationSpotifyPreset::custom);
    return presets;
}

std::optional<QString> playlistID(AutomationSpotifyPreset preset)
{
    const char* id = rowOf(preset).playlistID;
    return id ? std::optional(QString::fromLatin1(id)) : std::nullopt;
}

QString playlistPageAddress()
{
    // Trimmed before the slashes are cut: " a/b// " becomes "a/b", while a missing value, blanks
    // or a lone "/" end up empty and give the default.
    QString address = UserDefaults::standard().stringForKey(QLatin1String(kPlaylistPageAddressKey)).value_or(QString()).trimmed();
    while (address.endsWith(u'/')) {
        address.chop(1);
    }
    return address.isEmpty() ? QString::fromLatin1(kDefaultPlaylistPageAddress) : address;
}

std::optional<QString> playlistURL(AutomationSpotifyPreset preset, const QString& pageAddress)
{
    const std::optional<QString> id = playlistID(preset);
    if (!id) {
        return std::nullopt;
    }
    // Joined as it stands, so an address passed in by a caller must already be without its
    // trailing slash.
    return pageAddress + QStringLiteral("/playlist/") + *id;
}

} // namespace kestovane
