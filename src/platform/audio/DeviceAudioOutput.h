#pragma once

#include "platform/audio/AudioOutput.h"
#include "platform/foundation/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

struct pa_stream;

namespace kestovane {

class AudioGraph;
class PacedRenderThread;
class PulseConnection;

// Plays a graph on a sound-server output device: a float stereo playback stream at the graph's
// rate to the sink with the chosen unique id (empty: the server's default), with a given buffer.
// The stream's write callback renders the graph straight into the server's buffer; it never
// blocks, allocates or logs. The stream runs on the output's own connection thread, which is the
// graph's audio thread while a device plays.
//
// The program never stops because of a device. When the sink it plays on disappears, the graph
// moves to the server's default sink, or to the null device when no sink is left (and when the
// server itself is gone); the players keep playing and their time line goes on. When the chosen
// device comes back, the graph moves back to it; when a server comes back, the graph returns to
// a sink. A chosen device that is missing from the start works the same way: the graph plays on
// the default until it appears. activeDeviceChanged() reports every such move on the main thread.
//
// start() connects and opens the stream before it returns (waiting a few seconds at most for a
// server that does not answer); every later change happens on the main thread as the server's
// events arrive. A lost server is tried again every few seconds of the Clock.
//
// Main thread API.
class DeviceAudioOutput final : public QObject, public AudioOutput {
    Q_OBJECT
public:
    struct Options {
        // Target latency of the stream: the audio the server holds ahead of the device.
        double bufferSeconds = 0.05;
        // libpulse's form ("unix:/path/native"); empty for the server the environment names.
        QString serverAddress;
        // The name the server's mixer shows for the stream.
        QString streamName = QStringLiteral("Playback");
        double reconnectSeconds = 3.0;
    };

    explicit DeviceAudioOutput(AudioGraph& graph, QString deviceId = {}, QObject* parent = nullptr);
    DeviceAudioOutput(AudioGraph& graph, QString deviceId, Options options, QObject* parent = nullptr);
    ~DeviceAudioOutput() override;

    // Starts playing (on a device, or on the null device when there is none) and the graph's
    // main-thread event poll.
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    bool waitsForDecodedData() const override { return false; }

    // The chosen device's unique id (AudioDeviceInfo::uniqueId); empty for the server's default.
    // While running, the graph moves to it at once when it exists.
    void setDevice(const QString& uniqueId);
    QString device() const { return m_device; }
    // The sink the graph plays on now; empty on the null device and while stopped.
    QString activeDevice() const { return m_activeDevice; }
    bool isOnNullDevice() const { return m_onNullDevice; }
    // One line on where the audio goes, and why when it is not where it was asked to go.
    QString statusText() const { return m_statusText; }

    AudioGraph* graph() const { return m_graph; }
    const Options& options() const { return m_options; }

signals:
    // The graph moved: to another sink (activeDevice() names it), or to or from the null device.
    void activeDeviceChanged(const QString& activeDevice);

protected:
    void releaseGraph() override;

private:
    struct StreamContext;

    // Where the graph should play, and getting it there.
    void place();
    bool ensureConnection(bool waitForServer);
    void openConnection();
    QString chooseSink();
    bool sinkExists(const QString& name);
    QString serverDefaultSink();
    // Nothing when the stream plays on the sink; otherwise why it could not be opened.
    std::optional<QString> openStream(const QString& sink);
    void closeStream();
    void moveStream(const QString& sink);
    QString streamDevice() const;
    void showStreamDevice();
    void runOnNullDevice(const QString& reason);
    void leaveNullDevice();
    void setActive(const QString& device, bool onNullDevice, const QString& status);
    void scheduleReconnect();

    // Main-thread handlers of what the connection thread saw.
    void handleConnectionReady(std::uint64_t connection);
    void handleConnectionLost(std::uint64_t connection);
    void handleServerEvent(std::uint64_t connection);
    void handleStreamEnded(std::uint64_t stream);
    void handleStreamMoved(std::uint64_t stream);

    // Connection thread.
    static void onStreamWrite(pa_stream* stream, std::size_t bytes, void* context);
    static void onStreamState(pa_stream* stream, void* context);
    static void onStreamMoved(pa_stream* stream, void* context);

    QPointer<AudioGraph> m_graph;
    const Options m_options;
    QString m_device;
    bool m_running = false;

    std::unique_ptr<PulseConnection> m_connection;
    std::uint64_t m_connectionSerial = 0;
    std::atomic<bool> m_serverEventPosted{false};
    pa_stream* m_stream = nullptr;
    std::unique_ptr<StreamContext> m_streamContext;
    std::uint64_t m_streamSerial = 0;
    std::unique_ptr<PacedRenderThread> m_nullDevice;
    TimerId m_reconnectTimer = kNoTimer;

    QString m_activeDevice;
    bool m_onNullDevice = false;
    QString m_statusText;
};

} // namespace kestovane
