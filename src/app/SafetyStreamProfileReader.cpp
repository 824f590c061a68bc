#include "app/SafetyStreamProfileReader.h"

#include "app/QuickBroadcastControls.h"
#include "platform/foundation/UserDefaults.h"
#include "streaming/BroadcastPasswordLookup.h"

#include <algorithm>

namespace kestovane {

namespace {
QString trimmedOr(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}
} // namespace

std::optional<SafetyBroadcastConfig> SafetyStreamProfileReader::selectedSafetyBroadcastConfig(const UserDefaults& defaults)
{
    const auto profiles = BroadcastServerConfig::decodeList(defaults.exactString(QuickBroadcastControls::kConfigsKey).value_or(QString()));
    if (!profiles || profiles->isEmpty()) {
        return std::nullopt;
    }
    const QString selectedId = defaults.exactString(QuickBroadcastControls::kSelectedIdKey).value_or(QString());
    const auto selected = std::find_if(profiles->begin(), profiles->end(),
        [&](const SafetyBroadcastConfig& profile) { return profile.idText() == selectedId; });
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
    BroadcastStreamConfig config;
    config.id = profile.id;
    config.name = profile.name;
    config.provider = profile.providerRaw == QStringLiteral("Shoutcast") ? BroadcastProvider::shoutcast : BroadcastProvider::icecast;
    config.host = profile.host.trimmed();
    config.port = std::clamp<qint64>(BroadcastServerConfig::portNumber(profile.port), 1, 65535);
    config.mount = profile.mount.trimmed();
    config.username = trimmedOr(profile.username, QStringLiteral("source"));
    config.password = broadcastPassword(profile.id, profile.password);
    config.streamName = trimmedOr(profile.streamName, QStringLiteral("Kestovane Live"));
    config.streamDescription = profile.streamDescription.trimmed();
    config.streamGenre = profile.streamGenre.trimmed();
    config.isPublic = profile.isPublic;
    config.autoReconnect = profile.autoReconnect;
    config.codec = profile.formatRaw == QStringLiteral("MP3") ? BroadcastCodec::mp3 : BroadcastCodec::aac;
    config.bitrateKbps = int(std::clamp<qint64>(profile.bitrateKbps, 64, 320));
    return config;
}

} // namespace kestovane
