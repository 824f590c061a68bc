#include "streaming/BroadcastServerConfig.h"

#include "platform/foundation/RecordFields.h"
#include "streaming/BroadcastPasswordLookup.h"

#include <algorithm>

namespace kestovane {
namespace {

using Config = BroadcastServerConfig;

// The sixteen keys, once: every key required (the strict readers), or every key but the id taking
// the fresh value when absent (the settings' tolerant reading). A value of the wrong JSON type
// fails the profile either way.
RecordFields<Config> profileFields(bool strict)
{
    RecordFields<Config> fields;
    std::move(fields).required("id", &Config::id);
    const auto add = [&](const char* key, auto member) {
        if (strict) {
            std::move(fields).required(key, member);
        } else {
            std::move(fields).defaulted(key, member);
        }
    };
    add("name", &Config::name);
    add("enabled", &Config::enabled);
    add("providerRaw", &Config::providerRaw);
    add("host", &Config::host);
    add("port", &Config::port);
    add("mount", &Config::mount);
    add("username", &Config::username);
    add("password", &Config::password);
    add("streamName", &Config::streamName);
    add("streamDescription", &Config::streamDescription);
    add("streamGenre", &Config::streamGenre);
    add("isPublic", &Config::isPublic);
    add("autoReconnect", &Config::autoReconnect);
    add("formatRaw", &Config::formatRaw);
    add("bitrateKbps", &Config::bitrateKbps);
    return fields;
}

const RecordFields<Config>& strictFields()
{
    static const RecordFields<Config> fields = profileFields(true);
    return fields;
}

const RecordFields<Config>& tolerantFields()
{
    static const RecordFields<Config> fields = profileFields(false);
    return fields;
}

} // namespace

BroadcastServerConfig BroadcastServerConfig::fresh()
{
    BroadcastServerConfig config;
    config.id = QUuid::createUuid();
    return config;
}

std::optional<QList<BroadcastServerConfig>> BroadcastServerConfig::decodeList(const QString& json)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(json.toUtf8());
    if (!tree->ok() || !tree->root().isArray()) {
        return std::nullopt;
    }
    DecodedRecords<Config> decoded = decodeRecordList(tree->root(), strictFields());
    if (decoded.skipped > 0) {
        return std::nullopt;
    }
    return std::move(decoded.records);
}

BroadcastServerConfig::TolerantList BroadcastServerConfig::decodeListTolerantly(const QString& json)
{
    TolerantList list;
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(json.toUtf8());
    if (!tree->ok() || !tree->root().isArray()) {
        list.readable = false;
        return list;
    }
    const JsonNode array = tree->root();
    for (qsizetype index = 0; index < array.size(); ++index) {
        const JsonNode element = array.at(index);
        if (!element.isObject()) {
            ++list.skipped;
        } else if (std::optional<Config> complete = decodeRecord(element, strictFields())) {
            list.profiles.append(std::move(*complete));
        } else if (std::optional<Config> filled = decodeRecord(element, tolerantFields())) {
            list.profiles.append(std::move(*filled));
            ++list.filled;
        } else {
            ++list.skipped;
        }
    }
    return list;
}

std::optional<QString> BroadcastServerConfig::encodeList(const QList<BroadcastServerConfig>& profiles)
{
    const EncodedRecords encoded = encodeRecordList(profiles, strictFields());
    if (encoded.failed > 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(toCompactJson(encoded.array));
}

QString BroadcastServerConfig::idText() const
{
    return uuidText(id);
}

QString BroadcastServerConfig::displayName() const
{
    return name.isEmpty() ? QStringLiteral("Untitled Server") : name;
}

BroadcastStreamConfig BroadcastServerConfig::streamConfig() const
{
    const auto trimmedOr = [](const QString& text, const QString& fallback) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? fallback : trimmed;
    };
    BroadcastStreamConfig stream;
    stream.id = id;
    stream.name = name;
    stream.provider = providerRaw == kShoutcast ? BroadcastProvider::shoutcast : BroadcastProvider::icecast;
    stream.host = host.trimmed();
    stream.port = std::clamp<qint64>(portNumber(port), kMinimumPort, kMaximumPort);
    stream.mount = mount.trimmed();
    stream.username = trimmedOr(username, QStringLiteral("source"));
    stream.password = broadcastPassword(id, password);
    stream.streamName = trimmedOr(streamName, QStringLiteral("Kestovane Live"));
    stream.streamDescription = streamDescription.trimmed();
    stream.streamGenre = streamGenre.trimmed();
    stream.isPublic = isPublic;
    stream.autoReconnect = autoReconnect;
    stream.codec = isMP3() ? BroadcastCodec::mp3 : BroadcastCodec::aac;
    stream.bitrateKbps = int(std::clamp(bitrateKbps, kMinimumBitrateKbps, kMaximumBitrateKbps));
    return stream;
}

qint64 BroadcastServerConfig::portNumber(const QString& text)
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
