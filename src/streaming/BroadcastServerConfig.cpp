#include "streaming/BroadcastServerConfig.h"

#include "platform/foundation/RecordFields.h"
#include "streaming/BroadcastPasswordLookup.h"
#include "streaming/PasswordScrub.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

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

const QStringList& profileKeys()
{
    static const QStringList keys = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("enabled"),
        QStringLiteral("providerRaw"), QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("mount"),
        QStringLiteral("username"), QStringLiteral("password"), QStringLiteral("streamName"),
        QStringLiteral("streamDescription"), QStringLiteral("streamGenre"), QStringLiteral("isPublic"),
        QStringLiteral("autoReconnect"), QStringLiteral("formatRaw"), QStringLiteral("bitrateKbps")};
    return keys;
}

// A member's value as Qt's JSON holds it; a list or an object stands as an empty one (the wrong
// type for every key of a profile).
QJsonValue plainValue(const JsonNode& node)
{
    switch (node.kind()) {
    case JsonNode::Kind::Null: return QJsonValue(QJsonValue::Null);
    case JsonNode::Kind::Bool: return node.toBool();
    case JsonNode::Kind::Number:
        if (const std::optional<qint64> whole = node.toInteger()) {
            return QJsonValue(*whole);
        }
        return node.toDouble();
    case JsonNode::Kind::String: return node.toString();
    case JsonNode::Kind::Array: return QJsonArray();
    case JsonNode::Kind::Object: return QJsonObject();
    }
    return QJsonValue();
}

// What can be trusted of one stored profile. Its members are read in their order: a key the
// profile does not have, or a key written twice, is damage, and every text in a damaged profile
// that may be its password is taken for one: never a field shown as a name, a host or anything
// else. Such a text is the value of a password-like key, of an unknown key, or of any key at the
// password's place (between "name" and "port" as profiles are stored, or between "username" and
// "streamName"). A key written twice keeps its other occurrence, or, when that cannot be told,
// none. When the profile has no "password" of its own and exactly one password-like text was
// found, that text is its password (so it goes to the keyring, never on screen).
struct TrustedProfile {
    QJsonObject members;
    bool damaged = false;
    bool repeatedKey = false;
};

TrustedProfile trustedProfile(const JsonNode& object)
{
    const qsizetype count = object.size();
    TrustedProfile trusted;
    QStringList keys;
    QHash<QString, int> occurrences;
    for (qsizetype i = 0; i < count; ++i) {
        keys.append(object.keyAt(i).toString());
        trusted.repeatedKey = trusted.repeatedKey || ++occurrences[keys.last()] > 1;
    }
    const auto atPasswordPlace = [&keys, count](qsizetype i) {
        return i > 0 && i + 1 < count
            && ((keys[i - 1] == u"name" && keys[i + 1] == u"port") || (keys[i - 1] == u"username" && keys[i + 1] == u"streamName"));
    };
    QStringList passwordTexts;
    QHash<QString, QList<qsizetype>> repeated; // a repeated key's occurrences away from the password's place
    for (qsizetype i = 0; i < count; ++i) {
        const QString& key = keys[i];
        const JsonNode value = object.valueAt(i);
        const bool known = profileKeys().contains(key);
        if (key == u"password") {
            if (!trusted.members.contains(key) || trusted.members.value(key).toString().isEmpty()) {
                trusted.members.insert(key, plainValue(value));
            }
            trusted.damaged = trusted.damaged || occurrences[key] > 1;
            continue;
        }
        if (known && occurrences[key] == 1) {
            trusted.members.insert(key, plainValue(value));
            continue;
        }
        trusted.damaged = true;
        const bool passwordLike = atPasswordPlace(i) || (!known && PasswordScrub::isPasswordLikeKey(key));
        if (passwordLike && value.isString()) {
            passwordTexts.append(value.toString());
        } else if (known) {
            repeated[key].append(i);
        }
    }
    for (auto it = repeated.cbegin(); it != repeated.cend(); ++it) {
        // The other occurrence of a key whose twin stood at the password's place.
        if (it.value().size() == 1 && occurrences[it.key()] > 1) {
            trusted.members.insert(it.key(), plainValue(object.valueAt(it.value().first())));
        }
    }
    passwordTexts.removeAll(QString());
    passwordTexts.removeDuplicates();
    if (!trusted.members.contains(QStringLiteral("password")) && passwordTexts.size() == 1) {
        trusted.members.insert(QStringLiteral("password"), passwordTexts.first());
    }
    trusted.damaged = trusted.damaged || trusted.members.size() < profileKeys().size();
    return trusted;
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
    // A profile with a key written twice may show its password in the place of another field.
    for (const JsonNode element : tree->root().elements()) {
        if (element.isObject() && trustedProfile(element).repeatedKey) {
            return std::nullopt;
        }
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
            continue;
        }
        const TrustedProfile trusted = trustedProfile(element);
        if (!trusted.damaged) {
            if (std::optional<Config> complete = decodeRecord(element, strictFields())) {
                list.profiles.append(std::move(*complete));
            } else {
                ++list.skipped;
            }
        } else if (std::optional<Config> filled = decodeRecord(trusted.members, tolerantFields())) {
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
