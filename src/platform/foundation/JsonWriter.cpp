/*
 * Keeps the first error of a write, worded with its path; later ones are dropped.
 */
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void JsonWriter::fail(const QString& reason)
{
    if (m_error.isEmpty()) {
        m_error = m_path.isEmpty() ? reason : m_path + QStringLiteral(": ") + reason;
    }
}

void JsonWriter::failKey(const QString& key, const char* kind)
{
    if (m_error.isEmpty()) {
        m_error = QStringLiteral("key \"%1\" is not %2").arg(childPath(key), QLatin1String(kind));
    }
}

QString JsonWriter::childPath(const QString& key) const
{
    // Path "a" and key "b" give "a.b"; with an empty path the key stands alone.
    return m_path.isEmpty() ? key : m_path + u'.' + key;
}

bool JsonWriter::childSucceeded(const JsonWriter& child)
{
    if (child.ok()) {
        return true;
    }
    if (m_error.isEmpty()) {
        // Copied without adding m_path, since fail() and failKey() already put the child's own
        // path in.
        m_error = child.m_error;
    }
    return false;
}

} // namespace kestovane
