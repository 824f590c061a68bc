#include "platform/foundation/JsonReader.h"

namespace kestovane {

JsonReader::JsonReader(const QJsonObject& object, QString path)
    : m_status(std::move(path)), m_ownTree(JsonTree::parse(toCompactJson(object)))
{
    m_object = m_ownTree->root();
}

bool JsonReader::has(const QString& key) const
{
    const std::optional<JsonNode> json = m_object.member(key);
    return json && !json->isNull();
}

std::optional<JsonNode> JsonReader::present(const QString& key, bool required)
{
    std::optional<JsonNode> json = m_object.member(key);
    if (!json || json->isNull()) {
        if (required) {
            m_status.failKey(key, QStringLiteral("is missing"));
        }
        return std::nullopt;
    }
    return json;
}

} // namespace kestovane
