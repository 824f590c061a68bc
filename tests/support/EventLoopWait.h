#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace kestovane::test {

// Runs the main thread's event loop until `condition` holds, for work that answers from worker
// threads (file walks and reads). Gives up after `limitMs` so a broken test fails instead of
// hanging; the limit is generous and no test depends on how soon the condition holds.
inline bool processEventsUntil(const std::function<bool()>& condition, int limitMs = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    return true;
}

} // namespace kestovane::test
