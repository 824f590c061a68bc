#pragma once

#include "platform/audio/AudioDeviceInfo.h"
#include "platform/audio/AudioDevices.h"

#include <QList>
#include <QObject>

#include <memory>

namespace kestovane {

// The output and input device lists of the audio settings page's pickers, sorted by name.
//
// The sound server's devices are read by an AudioDevices of the engine's own, on its connection
// thread; the engine takes each reading whole and publishes it sorted. The lists are filled
// again shortly after creation, whenever the server's devices change, and on refreshDevices().
// A sink is an output device and a source an input device, so a card with both is listed in
// each; the uniqueId is what AudioSettings stores, the name is what the picker shows.
//
// Main thread only.
class AudioEngine : public QObject {
    Q_OBJECT
public:
    explicit AudioEngine(QObject* parent = nullptr);
    explicit AudioEngine(AudioDevices::Options options, QObject* parent = nullptr);
    ~AudioEngine() override;

    // Empty until the first refresh has been published.
    const QList<AudioDeviceInfo>& outputDevices() const { return m_outputDevices; }
    const QList<AudioDeviceInfo>& inputDevices() const { return m_inputDevices; }

    // Returns at once; both lists are assigned later on the main thread (and announced, also when
    // they did not change). Of several refreshes under way, the newest reading stands.
    void refreshDevices();

    AudioDevices& deviceWrapper() { return *m_deviceWrapper; }

    // Devices with channels in the given direction, ascending by name compared code point by code
    // point after canonical normalisation (no locale, no case folding: "Zeta" before "alpha");
    // equal names keep their order.
    static QList<AudioDeviceInfo> devicesSortedByName(const QList<AudioDeviceInfo>& devices, bool input);

signals:
    void outputDevicesChanged();
    void inputDevicesChanged();

private:
    void schedulePublish();
    void publishReading();

    std::unique_ptr<AudioDevices> m_deviceWrapper;
    QList<AudioDeviceInfo> m_outputDevices;
    QList<AudioDeviceInfo> m_inputDevices;
};

} // namespace kestovane
