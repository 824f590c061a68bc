#include "platform/foundation/JsonReader.h"

namespace kestovane {

bool JsonReader::has(const QString& key) const
{
    const QJsonValue json = m_object.value(key);
    return !json.isUndefined() && !json.isNull();
}

std::optional<QJsonValue> JsonReader::present(const QString& key, bool required)
{
    QJsonValue json = m_object.value(key);
    if (json.isUndefined() || json.isNull()) {
        if (required) {
            m_status.failKey(key, QStringLiteral("is missing"));
        }
        return std::nullopt;
    }
    return json;
}

} // namespace kestovane
