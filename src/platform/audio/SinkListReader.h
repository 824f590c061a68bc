#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct pa_context;
struct pa_sink_info;
struct pa_server_info;

namespace kestovane {

class PulseConnection;

// Reads the server's sinks and its default sink for a device output, so that the main thread
// chooses where the graph plays from the last reading and never waits for the server to answer.
//
// read() asks on the connection thread without waiting and hands the complete reading to
// `deliver`, on the connection thread. A reading asked for while one runs folds into one more
// after it, so a burst of events costs two readings. readNow() is the one bounded wait, for an
// output's start.
class SinkListReader {
public:
    struct Reading {
        QStringList sinks;
        QString defaultSink;
        // False until a reading has been had (or when the server did not answer one).
        bool known = false;
    };

    explicit SinkListReader(std::function<void(Reading)> deliver);
    SinkListReader(const SinkListReader&) = delete;
    SinkListReader& operator=(const SinkListReader&) = delete;

    // Connection thread, lock held.
    void read(PulseConnection& connection);
    // Not on the connection thread: reads and waits for the answer (PulseConnection::wait's bound).
    static Reading readNow(PulseConnection& connection);

private:
    static void onSink(pa_context* context, const pa_sink_info* info, int endOfList, void* reading);
    static void onServer(pa_context* context, const pa_server_info* info, void* reading);
    static void onSinkWhileReading(pa_context* context, const pa_sink_info* info, int endOfList, void* self);
    static void onServerWhileReading(pa_context* context, const pa_server_info* info, void* self);
    void finishOne(PulseConnection& connection);

    std::function<void(Reading)> m_deliver;
    PulseConnection* m_connection = nullptr;
    Reading m_reading;
    int m_pending = 0;
    bool m_readAgain = false;
};

} // namespace kestovane
