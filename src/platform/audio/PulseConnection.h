#pragma once

#include <QString>

#include <sys/types.h>

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace kestovane {

// One connection to the sound server (PulseAudio, or PipeWire through its PulseAudio service):
// a pa_threaded_mainloop, whose thread is the connection's own thread, and a context on it. The
// device lists, each device output and each record stream own one, so that a slow or lost
// connection of one never holds up another, and a stream's callbacks run on a thread that does
// nothing else.
//
// Threads. Handlers run on the connection thread with the connection's lock held; they must not
// block. Code on any other thread that calls into libpulse for this connection's context or its
// streams holds the lock (Lock) while it does. wait() and waitUntilReady() block the calling
// thread (the main thread in practice) and must never be called on the connection thread.
//
// The library never starts a sound server on its own (no autospawn): when none is reachable the
// connection fails at once and says why.
class PulseConnection {
public:
    enum class State { idle, connecting, ready, failed };
    using StateHandler = std::function<void(State)>;
    using EventHandler = std::function<void(pa_subscription_event_type_t event, std::uint32_t index)>;

    static constexpr double kDefaultWaitSeconds = 3.0;

    // `serverAddress` in libpulse's form ("unix:/run/user/1000/pulse/native", "tcp:host"); empty
    // for the one the environment and client.conf name.
    explicit PulseConnection(QString serverAddress = {}, QString clientName = QStringLiteral("Kestovane"));
    // Disconnects and stops the connection thread; no handler runs afterwards. Streams of this
    // connection must be gone already.
    ~PulseConnection();

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Set before open(). The state handler sees every change (on the caller's thread when open()
    // itself fails); the event handler receives the server's subscription events for `mask` once
    // the connection is ready.
    void setStateHandler(StateHandler handler) { m_stateHandler = std::move(handler); }
    void setEventHandler(EventHandler handler, pa_subscription_mask_t mask);

    // Starts the connection thread and begins connecting; returns at once. False (with
    // errorText()) when connecting failed before it began.
    bool open();
    // Waits until the connection is ready or has failed, at most `seconds`; true when ready.
    bool waitUntilReady(double seconds = kDefaultWaitSeconds);

    // Any thread.
    State state() const { return m_state.load(std::memory_order_acquire); }
    bool isReady() const { return state() == State::ready; }
    // Why the connection failed (libpulse's text); empty while it has not.
    QString errorText() const;
    // The line a user reads when the connection is not ready: "No sound server is reachable (…)".
    QString unreachableText() const;
    const QString& serverAddress() const { return m_serverAddress; }

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }
    bool isConnectionThread() const;
    // The connection thread's kernel id once the connection has been ready; 0 before. A stream's
    // callbacks run on it, so an output that feeds a device from them raises it to real-time
    // priority as it does its render thread.
    pid_t threadId() const { return m_threadId.load(std::memory_order_acquire); }

    // Holds the connection's lock. Not on the connection thread, where it is always held.
    class Lock {
    public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_mainloop;
    };

    // Lock held, not on the connection thread: waits for `operation` to finish (at most `seconds`,
    // after which it is cancelled) and releases it. False when it did not finish: the connection
    // failed or the server did not answer in time. A null operation (the call was refused) is
    // false at once.
    bool wait(pa_operation* operation, double seconds = kDefaultWaitSeconds);
    // Lock held, not on the connection thread: waits until `done()` holds, at most `seconds`.
    // Whatever makes it hold must call signal() on the connection thread.
    bool waitFor(const std::function<bool()>& done, double seconds = kDefaultWaitSeconds);
    // Connection thread: wakes wait() and waitFor().
    void signal();

    // Streams of this connection. A stream's state callback must call signal(), so that
    // waitUntilStreamReady() sees it change.
    //
    // Lock held, not on the connection thread: waits until `stream` has connected or failed, at
    // most `seconds`; true when it is ready.
    bool waitUntilStreamReady(pa_stream* stream, double seconds = kDefaultWaitSeconds);
    // Lock held: libpulse's text for the last thing that failed on the connection.
    QString lastErrorText() const;
    // Lock held: whether the last failure was the server not knowing the named sink or source.
    bool lastErrorWasNoSuchEntity() const;
    // Lock held: the device (sink or source) the stream runs on; empty unless it is ready.
    static QString streamDeviceName(pa_stream* stream);
    // Lock held: clears every callback of the stream, disconnects and releases it.
    static void releaseStream(pa_stream* stream);
    // Buffer attributes with every field left for the server to choose; set the one that matters.
    static pa_buffer_attr serverChosenBuffer();

private:
    static void onContextState(pa_context* context, void* self);
    static void onSubscription(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void* self);
    void setFailed(const QString& text);
    void setState(State state);

    const QString m_serverAddress;
    const QString m_clientName;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    bool m_threadRunning = false;
    StateHandler m_stateHandler;
    EventHandler m_eventHandler;
    pa_subscription_mask_t m_eventMask = PA_SUBSCRIPTION_MASK_NULL;
    std::atomic<State> m_state{State::idle};
    std::atomic<pid_t> m_threadId{0};
    mutable std::mutex m_errorMutex;
    QString m_errorText;
};

} // namespace kestovane
