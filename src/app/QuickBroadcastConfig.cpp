#include "app/QuickBroadcastConfig.h"

#include "platform/foundation/JsonReader.h"
#include "streaming/BroadcastPasswordLookup.h"

#include <algorithm>

namespace kestovane {
namespace {

QuickBroadcastConfig decodeConfig(JsonReader& reader)
{
    QuickBroadcastConfig config;
    config.id = reader.required<QUuid>(QStringLiteral("id"));
    config.name = reader.required<QString>(QStringLiteral("name"));
    config.enabled = reader.required<bool>(QStringLiteral("enabled"));
    config.providerRaw = reader.required<QString>(QStringLiteral("providerRaw"));
    config.host = reader.required<QString>(QStringLiteral("host"));
    config.port = reader.required<QString>(QStringLiteral("port"));
    config.mount = reader.required<QString>(QStringLiteral("mount"));
    config.username = reader.required<QString>(QStringLiteral("username"));
    config.password = reader.required<QString>(QStringLiteral("password"));
    config.streamName = reader.required<QString>(QStringLiteral("streamName"));
    config.streamDescription = reader.required<QString>(QStringLiteral("streamDescription"));
    config.streamGenre = reader.required<QString>(QStringLiteral("streamGenre"));
    config.isPublic = reader.required<bool>(QStringLiteral("isPublic"));
    config.autoReconnect = reader.required<bool>(QStringLiteral("autoReconnect"));
    config.formatRaw = reader.required<QString>(QStringLiteral("formatRaw"));
    config.bitrateKbps = reader.required<qint64>(QStringLiteral("bitrateKbps"));
    return config;
}

} // namespace

std::optional<QList<QuickBroadcastConfig>> QuickBroadcastConfig::decodeList(const QString& json)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(json.toUtf8());
    if (!tree->ok() || !tree->root().isArray()) {
        return std::nullopt;
    }
    DecodedRecords<QuickBroadcastConfig> decoded = decodeRecordList(tree->root(), decodeConfig);
    if (decoded.skipped > 0) {
        return std::nullopt;
    }
    return std::move(decoded.records);
}

QString QuickBroadcastConfig::idText() const
{
    return uuidText(id);
}

QString QuickBroadcastConfig::displayName() const
{
    return name.isEmpty() ? QStringLiteral("Untitled Server") : name;
}

BroadcastStreamConfig QuickBroadcastConfig::streamConfig() const
{
    BroadcastStreamConfig stream;
    stream.id = id;
    stream.name = name.isEmpty() ? QStringLiteral("Toolbar Broadcast") : name;
    stream.provider = providerRaw == QStringLiteral("Shoutcast") ? BroadcastProvider::shoutcast : BroadcastProvider::icecast;
    stream.host = host.trimmed();
    stream.port = portNumber(port);
    stream.mount = mount.trimmed();
    stream.username = username.trimmed();
    stream.password = broadcastPassword(id, password);
    stream.streamName = streamName.trimmed();
    stream.streamDescription = streamDescription.trimmed();
    stream.streamGenre = streamGenre.trimmed();
    stream.isPublic = isPublic;
    stream.autoReconnect = autoReconnect;
    stream.codec = isMP3() ? BroadcastCodec::mp3 : BroadcastCodec::aac;
    stream.bitrateKbps = int(std::clamp(bitrateKbps, kMinimumBitrateKbps, kMaximumBitrateKbps));
    return stream;
}

qint64 QuickBroadcastConfig::portNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype digitsFrom = trimmed.startsWith(u'+') || trimmed.startsWith(u'-') ? 1 : 0;
    if (trimmed.size() == digitsFrom) {
        return kDefaultPort;
    }
    for (qsizetype i = digitsFrom; i < trimmed.size(); ++i) {
        if (trimmed[i] < u'0' || trimmed[i] > u'9') {
            return kDefaultPort;
        }
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    return ok ? value : kDefaultPort;
}

} // namespace kestovane
