#include "library/LibraryWorkers.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace kestovane {

QThreadPool& LibraryWorkers::pool()
{
    // Never deleted, like the shared pool: work may still be started while static objects go.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("Kestovane library workers"));
        made->setMaxThreadCount(QThread::idealThreadCount());
        qAddPostRoutine([] { LibraryWorkers::pool().waitForDone(); });
        return made;
    }();
    return *pool;
}

void LibraryWorkers::start(std::function<void()> job)
{
    pool().start([job = std::move(job)] {
        enterBackgroundPriority();
        job();
    });
}

} // namespace kestovane
