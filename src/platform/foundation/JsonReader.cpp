#include "platform/foundation/JsonReader.h"

namespace kestovane {

bool JsonReader::has(const QString& key) const
{
    const QJsonValue json = m_object.value(key);
    return !json.isUndefined() && !json.isNull();
}

void JsonReader::fail(const QString& reason)
{
    if (m_error.isEmpty()) {
        m_error = m_path.isEmpty() ? reason : m_path + QStringLiteral(": ") + reason;
    }
}

std::optional<QJsonValue> JsonReader::present(const QString& key, bool required)
{
    QJsonValue json = m_object.value(key);
    if (json.isUndefined() || json.isNull()) {
        if (required) {
            failKey(key, QStringLiteral("is missing"));
        }
        return std::nullopt;
    }
    return json;
}

void JsonReader::failKey(const QString& key, const QString& problem)
{
    if (m_error.isEmpty()) {
        m_error = QStringLiteral("key \"%1\" %2").arg(childPath(key), problem);
    }
}

QString JsonReader::childPath(const QString& key) const
{
    return m_path.isEmpty() ? key : m_path + u'.' + key;
}

bool JsonReader::childSucceeded(const JsonReader& child)
{
    if (child.ok()) {
        return true;
    }
    if (m_error.isEmpty()) {
        m_error = child.m_error;
    }
    return false;
}

} // namespace kestovane
