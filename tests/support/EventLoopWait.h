#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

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

// Runs the application's own event loop (QCoreApplication::exec) with `start` as its first step,
// until something quits it, and gives its exit code. A loop nobody quits ends with 1 after
// `limitMs`, so a broken test fails instead of hanging. Nothing of it outlives the call: not the
// guard, nor the Quit the windows post as they close while the application quits; either would
// end the next loop of a later test in the same process, and a Quit delivered outside this loop
// leaves every later loop ending at once.
inline int runApplicationLoop(const std::function<void()>& start, int limitMs = 20000)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(limitMs);
    QTimer first;
    first.setSingleShot(true);
    QObject::connect(&first, &QTimer::timeout, start);
    first.start(0);
    const int result = QCoreApplication::exec();
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
    return result;
}

} // namespace kestovane::test
