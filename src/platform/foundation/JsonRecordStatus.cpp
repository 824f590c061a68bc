/*
 * Turns failures into one message that carries the record's path; failKind goes through failKey,
 * which gets the full key from childPath.
 */
#include "platform/foundation/JsonRecordStatus.h"

namespace kestovane {

void JsonRecordStatus::fail(const QString& reason)
{
    if (m_error.isEmpty()) {
        m_error = m_path.isEmpty() ? reason : m_path + QStringLiteral(": ") + reason;
    }
}

void JsonRecordStatus::failKey(const QString& key, const QString& problem)
{
    if (m_error.isEmpty()) {
        // Both arguments are filled in one pass, so a key containing "%2" stays as written.
        m_error = QStringLiteral("key \"%1\" %2").arg(childPath(key), problem);
    }
}

void JsonRecordStatus::failKind(const QString& key, const char* kind)
{
    failKey(key, QStringLiteral("is not ") + QLatin1String(kind));
}

QString JsonRecordStatus::childPath(const QString& key) const
{
    return m_path.isEmpty() ? key : m_path + u'.' + key;
}

bool JsonRecordStatus::adoptChild(const JsonRecordStatus& child)
{
    if (child.ok()) {
        return true;
    }
    if (m_error.isEmpty()) {
        // Copied without a prefix: a child constructed with childPath() already names its full
        // path.
        m_error = child.m_error;
    }
    return false;
}

} // namespace kestovane
