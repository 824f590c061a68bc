#include "platform/foundation/SettledMemoryReturn.h"

#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FreedMemory.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

namespace kestovane {

SettledMemoryReturn::SettledMemoryReturn(std::function<void()> giveBack, std::shared_ptr<BackgroundTaskRunner> runner)
    : m_giveBack(std::move(giveBack))
    , m_runner(std::move(runner))
{
}

SettledMemoryReturn& SettledMemoryReturn::shared()
{
    // Never deleted: workers may still ask while static objects go.
    static SettledMemoryReturn* const settled = [] {
        auto* made = new SettledMemoryReturn(returnFreedMemoryToSystem, BackgroundTaskRunner::threadPool());
        if (QCoreApplication* app = QCoreApplication::instance()) {
            made->m_mainThreadContext.moveToThread(app->thread());
        }
        return made;
    }();
    return *settled;
}

void SettledMemoryReturn::request()
{
    if (QThread::currentThread() == m_mainThreadContext.thread()) {
        rearm();
        return;
    }
    QMetaObject::invokeMethod(&m_mainThreadContext, [this] { rearm(); }, Qt::QueuedConnection);
}

// A request starts the settling time again: the timers of the requests before it find they are
// no longer the latest and do nothing. None is cancelled, since the shared return outlives the
// clocks that tests put in, and a timer's number means nothing to the clock after it.
void SettledMemoryReturn::rearm()
{
    const quint64 request = ++m_latestRequest;
    Clock::shared().after(kSettleSeconds, [this, request] {
        if (request != m_latestRequest) {
            return;
        }
        m_runner->start([giveBack = m_giveBack]() -> BackgroundTaskRunner::Continuation {
            giveBack();
            return {};
        });
    }, &m_mainThreadContext);
}

} // namespace kestovane
