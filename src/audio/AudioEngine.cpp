#include "audio/AudioEngine.h"

#include <QMetaObject>

#include <algorithm>

namespace kestovane {

AudioEngine::AudioEngine(QObject* parent) : AudioEngine(AudioDevices::Options{}, parent) {}

AudioEngine::AudioEngine(AudioDevices::Options options, QObject* parent)
    : QObject(parent), m_deviceWrapper(std::make_unique<AudioDevices>(std::move(options)))
{
    connect(m_deviceWrapper.get(), &AudioDevices::devicesChanged, this, &AudioEngine::schedulePublish);
    schedulePublish();
}

AudioEngine::~AudioEngine() = default;

// The wrapper reads the server again off the main thread and answers with devicesChanged() when
// anything differs; meanwhile the lists are published again from what it holds.
void AudioEngine::refreshDevices()
{
    m_deviceWrapper->refresh();
    schedulePublish();
}

// Each publication takes the wrapper's reading as it stands when the queued call runs, so an
// older reading can never land after a newer one.
void AudioEngine::schedulePublish()
{
    QMetaObject::invokeMethod(this, &AudioEngine::publishReading, Qt::QueuedConnection);
}

void AudioEngine::publishReading()
{
    m_outputDevices = devicesSortedByName(m_deviceWrapper->outputDevices(), false);
    emit outputDevicesChanged();
    m_inputDevices = devicesSortedByName(m_deviceWrapper->allDevices(), true);
    emit inputDevicesChanged();
}

QList<AudioDeviceInfo> AudioEngine::devicesSortedByName(const QList<AudioDeviceInfo>& devices, bool input)
{
    struct Keyed {
        QList<uint> key;
        AudioDeviceInfo device;
    };
    std::vector<Keyed> keyed;
    for (const AudioDeviceInfo& device : devices) {
        if (device.channels(input) > 0) {
            keyed.push_back({device.name.normalized(QString::NormalizationForm_D).toUcs4(), device});
        }
    }
    // Code points, not UTF-16 units, so characters outside the basic plane sort in their place too.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    QList<AudioDeviceInfo> sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (Keyed& entry : keyed) {
        sorted.append(std::move(entry.device));
    }
    return sorted;
}

} // namespace kestovane
