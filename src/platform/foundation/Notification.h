#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace kestovane {

// One delivered notification: its name, the object it was posted with and its user info.
//
// The object is held weakly: object() turns null if an observer destroys it during delivery.
// isFrom() compares by identity with the object as it was when posted, so it stays usable for
// routing even then.
class Notification {
public:
    Notification(QString name, QObject* object, QVariantMap userInfo);

    const QString& name() const { return m_name; }
    // The posting object, or null when there was none or it has been destroyed since.
    QObject* object() const { return m_object.data(); }
    // True when the notification was posted with exactly this object (identity, never contents).
    bool isFrom(const QObject* candidate) const { return candidate && candidate == m_identity; }
    bool hasObject() const { return m_identity != nullptr; }
    const QVariantMap& userInfo() const { return m_userInfo; }

private:
    QString m_name;
    QPointer<QObject> m_object;
    const QObject* m_identity = nullptr;
    QVariantMap m_userInfo;
};

} // namespace kestovane
