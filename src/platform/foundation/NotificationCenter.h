#pragma once

#include "platform/foundation/Notification.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace kestovane {

using ObserverId = std::uint64_t;
inline constexpr ObserverId kNoObserver = 0;

// App-wide notifications by name, so that windows, menus and services never hold references to
// each other for requests and changes. Main thread only.
//
// Delivery is synchronous, in the order the observers registered. Each post delivers to the
// observers registered when it started: an observer added by a handler first hears the next post,
// and one removed by a handler (or whose owner a handler destroys) hears nothing more, even from
// the post under way.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter() override;

    static NotificationCenter& defaultCenter();

    // Delivers to every observer of `name` whose sender filter is null or is `object`. A post from
    // another thread is forwarded to the main thread and delivered there later.
    void post(const QString& name, QObject* object = nullptr, QVariantMap userInfo = {});

    // Calls handler for every post of `name`. With a sender filter, only posts carrying exactly
    // that object are delivered; once the filter object is destroyed nothing is. The observer is
    // removed when `owner` is destroyed (a null owner keeps it until removeObserver).
    ObserverId observe(const QString& name, QObject* owner, Handler handler, const QObject* senderFilter = nullptr);
    // Removing an unknown or already removed observer does nothing.
    void removeObserver(ObserverId id);

private:
    struct Observer;

    void deliver(const QString& name, QObject* object, const QVariantMap& userInfo);
    void removeObserversOwnedBy(const QObject* owner);

    std::map<ObserverId, std::shared_ptr<Observer>> m_observers;
    ObserverId m_nextId = 1;
};

} // namespace kestovane
