#pragma once

#include "platform/audio/AudioDeviceInfo.h"
#include "platform/foundation/Clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kestovane {

// The sound server's devices, for device pickers and for whatever routes audio by device id:
// output devices (sinks) and input devices (sources; a sink's monitor is not a microphone and is
// left out), each with its display name and stable unique id, the server's default output and
// input, and devicesChanged() whenever a device comes or goes, a default moves or the server is
// gained or lost.
//
// It watches the server through a subscription on a connection of its own and reads the lists
// there; results replace the lists on the main thread, so the lists never change under a caller
// between two events of the main loop. Lists keep the server's order (by index).
//
// No server: the lists are empty, serverStatus() is unavailable and statusText() says why, for
// the settings pages. It tries again every few seconds of the Clock, and fills the lists when a
// server appears.
//
// Main thread only.
class AudioDevices : public QObject {
    Q_OBJECT
public:
    enum class ServerStatus { connecting, connected, unavailable };

    struct Options {
        // libpulse's form ("unix:/path/native"); empty for the server the environment names.
        QString serverAddress;
        double reconnectSeconds = 3.0;
    };

    explicit AudioDevices(QObject* parent = nullptr);
    explicit AudioDevices(Options options, QObject* parent = nullptr);
    ~AudioDevices() override;

    // Empty until the first reading has arrived (shortly after construction).
    const QList<AudioDeviceInfo>& outputDevices() const { return m_outputs; }
    const QList<AudioDeviceInfo>& inputDevices() const { return m_inputs; }
    // The sinks' monitors: sources that record what a sink plays. Not microphones, so not in
    // inputDevices(), but a source may be chosen by its exact id (tests record them).
    const QList<AudioDeviceInfo>& monitorSources() const { return m_monitors; }
    // Outputs, then inputs.
    QList<AudioDeviceInfo> allDevices() const { return m_outputs + m_inputs; }

    // Unique ids of the server's defaults; empty when there is none.
    QString defaultOutputId() const { return m_defaultOutput; }
    QString defaultInputId() const { return m_defaultInput; }
    std::optional<AudioDeviceInfo> defaultOutputDevice() const { return outputDevice(m_defaultOutput); }
    std::optional<AudioDeviceInfo> defaultInputDevice() const { return inputDevice(m_defaultInput); }
    std::optional<AudioDeviceInfo> outputDevice(const QString& uniqueId) const;
    std::optional<AudioDeviceInfo> inputDevice(const QString& uniqueId) const;

    ServerStatus serverStatus() const { return m_status; }
    // One line for the settings pages: the server in use, or why there is none.
    QString statusText() const { return m_statusText; }

    // Reads the lists again; they change later, on the main thread, if anything differs.
    void refresh();

signals:
    // The lists, the defaults or the server status changed.
    void devicesChanged();

private:
    // Filled on the connection thread, handed to the main thread whole.
    struct Reading {
        QList<AudioDeviceInfo> outputs;
        QList<AudioDeviceInfo> inputs;
        QList<AudioDeviceInfo> monitors;
        QString defaultOutput;
        QString defaultInput;
        QString serverDescription;
    };
    class Watcher;

    void connectToServer();
    void handleReading(std::uint64_t serial, Reading reading);
    void handleConnectionLost(std::uint64_t serial, const QString& reason);
    void nameUnnamedDevices(QList<AudioDeviceInfo>& devices);
    void setState(ServerStatus status, const QString& text, Reading reading);

    const Options m_options;
    std::unique_ptr<Watcher> m_watcher;
    std::uint64_t m_serial = 0;
    TimerId m_reconnectTimer = kNoTimer;

    QList<AudioDeviceInfo> m_outputs;
    QList<AudioDeviceInfo> m_inputs;
    QList<AudioDeviceInfo> m_monitors;
    QString m_defaultOutput;
    QString m_defaultInput;
    ServerStatus m_status = ServerStatus::connecting;
    QString m_statusText;
    // Names read earlier, for a device whose description cannot be read now.
    QHash<QString, QString> m_knownNames;
};

} // namespace kestovane
