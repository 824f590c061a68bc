#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/SerialQueue.h"

#include <QCoreApplication>

#include <vector>

namespace kestovane {

struct NotificationCenter::Observer {
    QString name;
    const QObject* owner = nullptr;
    const QObject* senderFilter = nullptr;
    // Tells a destroyed filter object apart from a new object that reuses its address.
    QPointer<const QObject> senderFilterAlive;
    Handler handler;
    QMetaObject::Connection ownerConnection;
    bool removed = false;

    bool accepts(const QString& postedName, const QObject* object) const
    {
        if (removed || postedName != name) {
            return false;
        }
        if (!senderFilter) {
            return true;
        }
        return senderFilterAlive && object == senderFilter;
    }
};

NotificationCenter::NotificationCenter()
{
    // The default center may first be touched by a worker that posts; it still belongs to the
    // main thread, where forwarded posts are delivered.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread()) {
        moveToThread(app->thread());
    }
}

NotificationCenter::~NotificationCenter()
{
    for (auto& [id, observer] : m_observers) {
        observer->removed = true;
        QObject::disconnect(observer->ownerConnection);
    }
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString& name, QObject* object, QVariantMap userInfo)
{
    if (QCoreApplication::instance() && !isMainThread()) {
        QPointer<QObject> guardedObject(object);
        const bool hadObject = object != nullptr;
        QMetaObject::invokeMethod(this, [this, name, guardedObject, hadObject, userInfo = std::move(userInfo)] {
            // A post whose object died on the way is dropped rather than delivered as objectless,
            // which would widen its audience.
            if (hadObject && !guardedObject) {
                return;
            }
            deliver(name, guardedObject.data(), userInfo);
        }, Qt::QueuedConnection);
        return;
    }
    deliver(name, object, userInfo);
}

void NotificationCenter::deliver(const QString& name, QObject* object, const QVariantMap& userInfo)
{
    std::vector<std::shared_ptr<Observer>> audience;
    for (const auto& [id, observer] : m_observers) {
        if (observer->accepts(name, object)) {
            audience.push_back(observer);
        }
    }
    const Notification notification(name, object, userInfo);
    for (const auto& observer : audience) {
        // The shared pointer keeps the handler alive even if it removes its own observer.
        if (!observer->removed) {
            observer->handler(notification);
        }
    }
}

ObserverId NotificationCenter::observe(const QString& name, QObject* owner, Handler handler, const QObject* senderFilter)
{
    const ObserverId id = m_nextId++;
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->owner = owner;
    observer->senderFilter = senderFilter;
    observer->senderFilterAlive = senderFilter;
    observer->handler = std::move(handler);
    if (owner) {
        observer->ownerConnection = connect(owner, &QObject::destroyed, this,
            [this, owner] { removeObserversOwnedBy(owner); });
    }
    m_observers.emplace(id, std::move(observer));
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    const auto it = m_observers.find(id);
    if (it == m_observers.end()) {
        return;
    }
    it->second->removed = true;
    QObject::disconnect(it->second->ownerConnection);
    m_observers.erase(it);
}

void NotificationCenter::removeObserversOwnedBy(const QObject* owner)
{
    for (auto it = m_observers.begin(); it != m_observers.end();) {
        if (it->second->owner == owner) {
            it->second->removed = true;
            QObject::disconnect(it->second->ownerConnection);
            it = m_observers.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace kestovane
