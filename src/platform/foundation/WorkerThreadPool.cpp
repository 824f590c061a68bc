#include "platform/foundation/WorkerThreadPool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace kestovane {

QThreadPool& workerThreadPool()
{
    // Never deleted: work may still be started from static destructors after the application
    // object has gone, and the pool must outlive them.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("Kestovane workers"));
        made->setMaxThreadCount(QThread::idealThreadCount());
        qAddPostRoutine([] { workerThreadPool().waitForDone(); });
        return made;
    }();
    return *pool;
}

} // namespace kestovane
