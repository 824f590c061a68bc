/*
 * Builds stored server profiles as JSON for tests: profileObject() makes one complete profile, and
 * compact() turns an array of them into text.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kestovane::test {

// One stored server profile with all sixteen keys, `changes` put over it.
inline QJsonObject profileObject(const QString& id, const QString& name, const QJsonObject& changes = {})
{
    QJsonObject object{{"id", id}, {"name", name}, {"enabled", true}, {"providerRaw", "Shoutcast"},
        {"host", "stream.example.org"}, {"port", "8010"}, {"mount", "/main"}, {"username", "dj"}, {"password", ""},
        {"streamName", "Station"}, {"streamDescription", "Radio"}, {"streamGenre", "Pop"}, {"isPublic", true},
        {"autoReconnect", false}, {"formatRaw", "MP3"}, {"bitrateKbps", 192}};
    // insert() replaces the value of a key that is already there and adds one that is not, so
    // changes can override a field or add an extra one, but cannot remove any.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    return object;
}

inline QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace kestovane::test
