/*
 * Reads the sound server's sink names and default sink, either by blocking (readNow()) or through
 * callbacks (read()). Both ways use onSink() and onServer() to copy names into a Reading. In the
 * callback way two queries are pending together; finishOne() counts their ends down and delivers
 * one Reading after the second.
 */
#include "platform/audio/SinkListReader.h"

#include "platform/audio/PulseConnection.h"

#include <pulse/introspect.h>

#include <utility>

namespace kestovane {

SinkListReader::SinkListReader(std::function<void(Reading)> deliver)
    : m_deliver(std::move(deliver))
{
}

void SinkListReader::read(PulseConnection& connection)
{
    // One reading at a time, as the callbacks share m_reading; requests made meanwhile merge into
    // one repeat.
    if (m_pending > 0) {
        m_readAgain = true;
        return;
    }
    m_connection = &connection;
    m_reading = Reading{};
    m_reading.known = true;
    m_pending = 2;
    pa_context* context = connection.context();
    // A query that could not be started gets no callback, so it is marked unknown and counted off
    // here; otherwise m_pending would never reach 0.
    if (pa_operation* operation = pa_context_get_sink_info_list(context, &SinkListReader::onSinkWhileReading, this)) {
        pa_operation_unref(operation);
    } else {
        m_reading.known = false;
        finishOne(connection);
    }
    if (pa_operation* operation = pa_context_get_server_info(context, &SinkListReader::onServerWhileReading, this)) {
        pa_operation_unref(operation);
    } else {
        m_reading.known = false;
        finishOne(connection);
    }
}

SinkListReader::Reading SinkListReader::readNow(PulseConnection& connection)
{
    Reading reading;
    PulseConnection::Lock lock(connection);
    reading.known = connection.wait(pa_context_get_sink_info_list(connection.context(), &SinkListReader::onSink, &reading))
        && connection.wait(pa_context_get_server_info(connection.context(), &SinkListReader::onServer, &reading));
    return reading;
}

void SinkListReader::onSink(pa_context*, const pa_sink_info* info, int endOfList, void* reading)
{
    if (endOfList == 0 && info) {
        static_cast<Reading*>(reading)->sinks << QString::fromUtf8(info->name);
    }
}

void SinkListReader::onServer(pa_context*, const pa_server_info* info, void* reading)
{
    if (info && info->default_sink_name) {
        static_cast<Reading*>(reading)->defaultSink = QString::fromUtf8(info->default_sink_name);
    }
}

void SinkListReader::onSinkWhileReading(pa_context* context, const pa_sink_info* info, int endOfList, void* self)
{
    auto* reader = static_cast<SinkListReader*>(self);
    if (endOfList == 0) {
        onSink(context, info, endOfList, &reader->m_reading);
        return;
    }
    // A positive endOfList is the normal end and a negative one an error; either way this query is
    // over.
    reader->m_reading.known = reader->m_reading.known && endOfList > 0;
    reader->finishOne(*reader->m_connection);
}

void SinkListReader::onServerWhileReading(pa_context* context, const pa_server_info* info, void* self)
{
    auto* reader = static_cast<SinkListReader*>(self);
    onServer(context, info, &reader->m_reading);
    reader->m_reading.known = reader->m_reading.known && info;
    reader->finishOne(*reader->m_connection);
}

void SinkListReader::finishOne(PulseConnection& connection)
{
    if (--m_pending > 0) {
        return;
    }
    // m_pending is 0 by now, so a read() made from within the delivery starts at once instead of
    // being put off.
    m_deliver(std::exchange(m_reading, Reading{}));
    if (std::exchange(m_readAgain, false)) {
        read(connection);
    }
}

} // namespace kestovane
