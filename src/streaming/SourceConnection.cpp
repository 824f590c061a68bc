/*
 * Passes connection requests from any thread to a worker on the network thread, and its events
 * back to the main thread. Requests are posted as queued calls, so they run in the order they were
 * posted. The byte counters and the cancelled flag are atomics shared by both sides.
 */
#include "streaming/SourceConnection.h"

#include "platform/foundation/SerialQueue.h"
#include "streaming/SourceConnectionWorker.h"

#include <QMetaObject>
#include <QThread>

namespace kestovane {

std::shared_ptr<SourceConnection> SourceConnection::make(QString host, quint16 port, Events events)
{
    // The worker needs a weak pointer to its connection, so it can be made only once a shared
    // pointer owns the object.
    std::shared_ptr<SourceConnection> connection(new SourceConnection(std::move(host), port, std::move(events)));
    connection->m_worker = new SourceConnectionWorker(connection);
    connection->m_worker->moveToThread(&SourceConnectionWorker::networkThread());
    return connection;
}

SourceConnection::SourceConnection(QString host, quint16 port, Events events)
    : m_host(std::move(host))
    , m_port(port)
    , m_events(std::move(events))
{
}

SourceConnection::~SourceConnection()
{
    m_cancelled = true;
    // The lambdas capture the worker itself, since this object is gone by the time they run.
    // Deleting it there lets calls posted earlier finish first.
    SourceConnectionWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] {
        worker->abort();
        worker->deleteLater();
    }, Qt::QueuedConnection);
}

void SourceConnection::start()
{
    SourceConnectionWorker* worker = m_worker;
    // Host, port and buffer size are copied now, so changing the buffer size after this call has
    // no effect.
    QMetaObject::invokeMethod(worker,
        [worker, host = m_host, port = m_port, sendBuffer = m_sendBufferBytes] { worker->open(host, port, sendBuffer); },
        Qt::QueuedConnection);
}

void SourceConnection::send(QByteArray bytes, SendCompletion completion)
{
    // Counted before posting, so bytesWaiting() includes bytes still on their way to the network
    // thread.
    m_bytesQueued += bytes.size();
    SourceConnectionWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker,
        [worker, bytes = std::move(bytes), completion = std::move(completion)]() mutable {
            worker->send(bytes, std::move(completion));
        },
        Qt::QueuedConnection);
}

void SourceConnection::sampleBytesTaken()
{
    SourceConnectionWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->sampleBytesTaken(); }, Qt::QueuedConnection);
}

void SourceConnection::cancel()
{
    // Only the first call posts an abort.
    if (m_cancelled.exchange(true)) {
        return;
    }
    SourceConnectionWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->abort(); }, Qt::QueuedConnection);
}

void SourceConnection::deliver(std::function<void(Events&)> event)
{
    std::weak_ptr<SourceConnection> weak = weak_from_this();
    runOnMainThread([weak, event = std::move(event)] {
        std::shared_ptr<SourceConnection> connection = weak.lock();
        // Checked on the main thread just before the event runs, so an event already posted when
        // cancel() is called is dropped too.
        if (connection && !connection->m_cancelled.load()) {
            event(connection->m_events);
        }
    });
}

} // namespace kestovane
