/*
 * Turns the stored JSON text into server profiles, and a profile into the request that starts a
 * stream. decodeList reads the text through one table of keys and members and accepts the list
 * whole or not at all. Values stay as stored until streamConfig, which trims, converts and limits
 * them for the stream and fetches the password, so a decoded profile still compares equal to what
 * was saved.
 */
#include "app/QuickBroadcastConfig.h"

#include "platform/foundation/RecordFields.h"
#include "streaming/BroadcastPasswordLookup.h"

#include <algorithm>

namespace kestovane {
namespace {

const RecordFields<QuickBroadcastConfig>& quickBroadcastConfigFields()
{
    using Config = QuickBroadcastConfig;
    // Built once, on the first call, and shared by later ones. The key strings are the stored
    // format: changing one makes lists saved under the old key fail to decode.
    static const RecordFields<Config> fields = RecordFields<Config>()
        .required("id", &Config::id)
        .required("name", &Config::name)
        .required("enabled", &Config::enabled)
        .required("providerRaw", &Config::providerRaw)
        .required("host", &Config::host)
        .required("port", &Config::port)
        .required("mount", &Config::mount)
        .required("username", &Config::username)
        .required("password", &Config::password)
        .required("streamName", &Config::streamName)
        .required("streamDescription", &Config::streamDescription)
        .required("streamGenre", &Config::streamGenre)
        .required("isPublic", &Config::isPublic)
        .required("autoReconnect", &Config::autoReconnect)
        .required("formatRaw", &Config::formatRaw)
        .required("bitrateKbps", &Config::bitrateKbps);
    return fields;
}

} // namespace

std::optional<QList<QuickBroadcastConfig>> QuickBroadcastConfig::decodeList(const QString& json)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(json.toUtf8());
    // An empty array passes this test and gives an empty list, which callers can tell from the
    // missing value returned for unreadable text.
    if (!tree->ok() || !tree->root().isArray()) {
        return std::nullopt;
    }
    DecodedRecords<QuickBroadcastConfig> decoded = decodeRecordList(tree->root(), quickBroadcastConfigFields());
    // With three entries of which one is incomplete, the result is nothing, not the two good ones.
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
    // Only the exact text "Shoutcast" selects that provider; other text, in different case too,
    // means Icecast. The codec below works the same way, with AAC for whatever is not "MP3".
    stream.provider = providerRaw == QStringLiteral("Shoutcast") ? BroadcastProvider::shoutcast : BroadcastProvider::icecast;
    stream.host = host.trimmed();
    stream.port = portNumber(port);
    stream.mount = mount.trimmed();
    stream.username = username.trimmed();
    // Handed over untrimmed, since spaces can be part of a password.
    stream.password = broadcastPassword(id, password);
    stream.streamName = streamName.trimmed();
    stream.streamDescription = streamDescription.trimmed();
    stream.streamGenre = streamGenre.trimmed();
    stream.isPublic = isPublic;
    stream.autoReconnect = autoReconnect;
    stream.codec = isMP3() ? BroadcastCodec::mp3 : BroadcastCodec::aac;
    // Limited before the cast, so a huge stored number cannot overflow int: 48 becomes 64 and 500
    // becomes 320.
    stream.bitrateKbps = int(std::clamp(bitrateKbps, kMinimumBitrateKbps, kMaximumBitrateKbps));
    return stream;
}

qint64 QuickBroadcastConfig::portNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype digitsFrom = trimmed.startsWith(u'+') || trimmed.startsWith(u'-') ? 1 : 0;
    // Catches empty text and a lone sign.
    if (trimmed.size() == digitsFrom) {
        return kDefaultPort;
    }
    for (qsizetype i = digitsFrom; i < trimmed.size(); ++i) {
        // Accepts ASCII digits only, so "80a" and digits of other scripts give 8000, while " +8010
        // " gives 8010.
        if (trimmed[i] < u'0' || trimmed[i] > u'9') {
            return kDefaultPort;
        }
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    // The text is all digits by now, so a failure here means a number too large for 64 bits.
    return ok ? value : kDefaultPort;
}

} // namespace kestovane
