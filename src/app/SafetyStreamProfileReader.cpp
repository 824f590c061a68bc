/*
 * Reads the stored profile list and the selected id, picks one profile and turns it into a stream
 * config, passing an empty optional on when no profile can be read.
 */
#include "app/SafetyStreamProfileReader.h"

#include "app/QuickBroadcastControls.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace kestovane {

std::optional<SafetyBroadcastConfig> SafetyStreamProfileReader::selectedSafetyBroadcastConfig(const UserDefaults& defaults)
{
    const auto profiles = BroadcastServerConfig::decodeList(defaults.exactString(QuickBroadcastControls::kConfigsKey).value_or(QString()));
    // A list that fails to decode and one with no entries end alike, which also keeps first()
    // below off an empty list.
    if (!profiles || profiles->isEmpty()) {
        return std::nullopt;
    }
    const QString selectedId = defaults.exactString(QuickBroadcastControls::kSelectedIdKey).value_or(QString());
    const auto selected = std::find_if(profiles->begin(), profiles->end(),
        [&](const SafetyBroadcastConfig& profile) { return profile.idText() == selectedId; });
    // An id that matches no profile, as after its profile was deleted, falls back to the first
    // entry.
    return selected == profiles->end() ? profiles->first() : *selected;
}

std::optional<BroadcastStreamConfig> SafetyStreamProfileReader::selectedStreamConfig(const UserDefaults& defaults)
{
    const auto profile = selectedSafetyBroadcastConfig(defaults);
    if (!profile) {
        return std::nullopt;
    }
    return streamConfig(*profile);
}

BroadcastStreamConfig SafetyStreamProfileReader::streamConfig(const SafetyBroadcastConfig& profile)
{
    return profile.streamConfig();
}

} // namespace kestovane
