/*
 * Runs one libpulse context on its own threaded loop and turns libpulse's asynchronous answers
 * into calls that block with a time limit. open() builds loop and context, begins connecting and
 * only then starts the thread. From there onContextState() carries each change of the context into
 * an atomic state and wakes waiting threads. wait(), waitUntilReady() and waitUntilStreamReady()
 * all rest on waitFor(), which sleeps on the loop's condition until a predicate holds or a timer
 * on the same loop fires. The loop's lock guards the context and its streams, while the error text
 * has a mutex of its own.
 */
#include "platform/audio/PulseConnection.h"

#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <unistd.h>

#include <cmath>

namespace kestovane {

namespace {

// A deadline on the connection's own loop, so that a waiting thread wakes up even when the
// server never answers.
struct Deadline {
    pa_threaded_mainloop* mainloop;
    bool expired = false;
};

void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* deadline = static_cast<Deadline*>(userdata);
    // Set before the signal, since the woken thread tests this flag to decide whether to sleep
    // again.
    deadline->expired = true;
    pa_threaded_mainloop_signal(deadline->mainloop, 0);
}

void onOperationState(pa_operation*, void* mainloop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

} // namespace

PulseConnection::PulseConnection(QString serverAddress, QString clientName)
    : m_serverAddress(std::move(serverAddress))
    , m_clientName(std::move(clientName))
{
}

PulseConnection::~PulseConnection()
{
    if (!m_mainloop) {
        return;
    }
    {
        Lock lock(*this);
        if (m_context) {
            // Disconnecting moves the context to the terminated state, which would otherwise reach
            // onContextState() and report a failure to the state handler during destruction.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }
    // Stopping joins the loop's thread, which needs the lock to finish its round, so the lock is
    // released by the end of the block above.
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

void PulseConnection::setEventHandler(EventHandler handler, pa_subscription_mask_t mask)
{
    m_eventHandler = std::move(handler);
    m_eventMask = mask;
}

bool PulseConnection::open()
{
    // A second call does not reconnect: once a loop exists it only reports whether the connection
    // has failed.
    if (m_mainloop) {
        return state() != State::failed;
    }
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) {
        setFailed(QStringLiteral("The sound server's client library could not start"));
        return false;
    }
    pa_threaded_mainloop_set_name(m_mainloop, "kestovane-pulse");

    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, m_clientName.toUtf8().constData());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "kestovane");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), m_clientName.toUtf8().constData(), properties);
    // The context keeps its own copy of the properties, so the list is freed whether or not the
    // context was created.
    pa_proplist_free(properties);
    if (!m_context) {
        setFailed(QStringLiteral("The sound server's client library could not start"));
        return false;
    }
    // Registered before connecting so that no change is missed. The loop's thread does not run
    // yet, so nothing here needs the lock.
    pa_context_set_state_callback(m_context, &PulseConnection::onContextState, this);
    setState(State::connecting);

    // Kept in a named variable because the pointer handed to libpulse must outlive the conditional
    // expression below.
    const QByteArray server = m_serverAddress.toUtf8();
    if (pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        setFailed(lastErrorText());
        return false;
    }
    if (pa_threaded_mainloop_start(m_mainloop) < 0) {
        setFailed(QStringLiteral("The sound server's connection thread could not start"));
        return false;
    }
    // waitFor() refuses to sleep until this is set, because without the thread no callback could
    // ever wake it.
    m_threadRunning = true;
    return true;
}

bool PulseConnection::waitUntilReady(double seconds)
{
    if (!m_mainloop || state() == State::failed) {
        return false;
    }
    Lock lock(*this);
    // The result is ignored because leaving the connecting state may also mean failure; isReady()
    // tells the two apart, and a timeout as well.
    waitFor([this] { return state() != State::connecting; }, seconds);
    return isReady();
}

QString PulseConnection::errorText() const
{
    // A mutex apart from the loop's lock lets any thread read the text without holding up the
    // connection.
    std::lock_guard<std::mutex> guard(m_errorMutex);
    return m_errorText;
}

QString PulseConnection::unreachableText() const
{
    const QString reason = errorText();
    return QStringLiteral("No sound server is reachable (%1)").arg(reason.isEmpty() ? QStringLiteral("no answer") : reason);
}

bool PulseConnection::isConnectionThread() const
{
    return m_mainloop && pa_threaded_mainloop_in_thread(m_mainloop);
}

PulseConnection::Lock::Lock(const PulseConnection& connection)
    : m_mainloop(connection.m_mainloop)
{
    // Before open() there is no loop, and the lock then does nothing. The pointer is copied, so
    // the destructor unlocks exactly what was locked here.
    if (m_mainloop) {
        pa_threaded_mainloop_lock(m_mainloop);
    }
}

PulseConnection::Lock::~Lock()
{
    if (m_mainloop) {
        pa_threaded_mainloop_unlock(m_mainloop);
    }
}

bool PulseConnection::wait(pa_operation* operation, double seconds)
{
    if (!operation) {
        return false;
    }
    pa_operation_set_state_callback(operation, &onOperationState, m_mainloop);
    const bool finished = waitFor([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, seconds);
    if (!finished) {
        // Cancelling makes sure the callback cannot fire for a caller that has given up. The state
        // then reads cancelled, so the check below yields false.
        pa_operation_cancel(operation);
    }
    // Done means that the server's answer was handled, not that the request succeeded; an
    // operation cancelled by a lost connection also ends up false here.
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return done;
}

bool PulseConnection::waitFor(const std::function<bool()>& done, double seconds)
{
    if (done()) {
        return true;
    }
    // Nothing could wake a wait without the thread, nor a wait on the thread itself.
    if (!m_threadRunning || !m_context || isConnectionThread()) {
        return false;
    }
    Deadline deadline{m_mainloop};
    // libpulse counts in microseconds, so 3.0 seconds become 3,000,000. A negative time counts as
    // zero and expires as soon as the loop gets to the timer.
    const auto micros = pa_usec_t(std::max(0.0, seconds) * 1e6);
    pa_time_event* timer = pa_context_rttime_new(m_context, pa_rtclock_now() + micros, &onDeadline, &deadline);
    while (!done() && !deadline.expired) {
        // Waiting releases the lock while asleep and takes it again before returning, which lets
        // the loop's thread run the callbacks. A wake-up may be meant for something else, hence
        // the loop around it.
        pa_threaded_mainloop_wait(m_mainloop);
    }
    if (timer) {
        // The timer points at `deadline` on this stack frame, so it must be gone before the
        // function returns.
        pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
    }
    // Asked again rather than derived from the deadline: a condition met just as time ran out
    // still counts.
    return done();
}

void PulseConnection::signal()
{
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

bool PulseConnection::waitUntilStreamReady(pa_stream* stream, double seconds)
{
    waitFor([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        // Failed and terminated also end the wait, so a refused stream does not use up the whole
        // time limit.
        return state != PA_STREAM_UNCONNECTED && state != PA_STREAM_CREATING;
    }, seconds);
    return pa_stream_get_state(stream) == PA_STREAM_READY;
}

QString PulseConnection::lastErrorText() const
{
    // The context holds just its latest error, so this has to be read before another call on the
    // context can replace it.
    return QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
}

bool PulseConnection::lastErrorWasNoSuchEntity() const
{
    return pa_context_errno(m_context) == PA_ERR_NOENTITY;
}

QString PulseConnection::streamDeviceName(pa_stream* stream)
{
    const char* name = pa_stream_get_state(stream) == PA_STREAM_READY ? pa_stream_get_device_name(stream) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

void PulseConnection::releaseStream(pa_stream* stream)
{
    // The callbacks go first because disconnecting changes the stream's state and would otherwise
    // call into an owner that is letting go of it.
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_started_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

pa_buffer_attr PulseConnection::serverChosenBuffer()
{
    pa_buffer_attr buffer;
    // The cast gives the largest 32-bit value, which libpulse takes as a request for the server's
    // default.
    buffer.maxlength = std::uint32_t(-1);
    buffer.tlength = std::uint32_t(-1);
    buffer.prebuf = std::uint32_t(-1);
    buffer.minreq = std::uint32_t(-1);
    buffer.fragsize = std::uint32_t(-1);
    return buffer;
}

void PulseConnection::onContextState(pa_context* context, void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // Callbacks run on the loop's thread, so this is that thread's id. It is stored before the
        // ready state is published, so whoever sees ready also finds the id.
        self->m_threadId.store(gettid(), std::memory_order_release);
        if (self->m_eventMask != PA_SUBSCRIPTION_MASK_NULL) {
            // Installed before subscribing so that the first event already has a receiver.
            pa_context_set_subscribe_callback(context, &PulseConnection::onSubscription, self);
            if (pa_operation* operation = pa_context_subscribe(context, self->m_eventMask, nullptr, nullptr)) {
                // This only drops our reference; the subscription request itself carries on.
                pa_operation_unref(operation);
            }
        }
        self->setState(State::ready);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        self->setFailed(self->lastErrorText());
        break;
    default:
        break;
    }
    self->signal();
}

void PulseConnection::onSubscription(pa_context*, pa_subscription_event_type_t event, std::uint32_t index, void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    if (self->m_eventHandler) {
        self->m_eventHandler(event, index);
    }
}

void PulseConnection::setFailed(const QString& text)
{
    {
        // The text is written before the state changes, so a thread that sees failed can already
        // read the reason. The mutex is released before the state handler runs, which may
        // therefore call errorText().
        std::lock_guard<std::mutex> guard(m_errorMutex);
        m_errorText = text;
    }
    setState(State::failed);
}

void PulseConnection::setState(State state)
{
    // The exchange yields the previous state, so setting the same state twice calls the handler
    // once.
    if (m_state.exchange(state, std::memory_order_acq_rel) != state && m_stateHandler) {
        m_stateHandler(state);
    }
}

} // namespace kestovane
