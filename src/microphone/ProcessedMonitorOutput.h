#pragma once

#include "microphone/MicrophoneCaptureSink.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace kestovane {

class BroadcastPCMConverterPool;
class FrameRing;
class PcmBuffer;

// The processed monitor (foldback): the presenter hears their voice after the chain on a device
// of their own, with no audible lag.
//
// Why it is split this way: the buffers come from the capture worker, the audio is played by a
// device output's real-time render thread, which must not lock or allocate. So each microphone
// has a lock-free ring that schedule() fills and a source node of the monitor's own graph
// (44,100 Hz, on a "Mic monitor" output with short buffers) reads; the graph's mixer sums the two
// microphones, so two voices are heard together and never one after the other.
//
// The lag cap: when a microphone's ring holds more than kMaximumPendingFrames (a third of a
// second), the next block drops everything queued and starts from itself. The capture worker only
// posts that drop as an atomic mark that the render side carries out, as it does for everything
// queued when monitoring is switched off.
//
// Threads: configure() and the readers on the main thread, schedule() on the capture worker, the
// rings' reading on the output's render thread.
class ProcessedMonitorOutput final : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kMaximumPendingFrames = 14700;
    static constexpr int kSampleRate = 44100;
    // Short buffers, about 20 ms in all: the presenter hears themselves live.
    static constexpr double kBufferSeconds = 0.008;
    static constexpr double kServerBufferSeconds = 0.012;

    struct Options {
        // libpulse's form; empty for the server the environment names.
        QString serverAddress;
        // False: no device output; a test renders graph() itself.
        bool useDevice = true;
    };

    explicit ProcessedMonitorOutput(Options options, QObject* parent = nullptr);
    ~ProcessedMonitorOutput() override;

    // Main thread. Switches monitoring on or off (off drops what is queued; the output keeps
    // running once started) and plays on `outputDeviceUID` (empty keeps the device).
    void configure(bool enabled, const QString& outputDeviceUID);
    // Capture worker: queues a processed buffer of an unmuted microphone.
    void schedule(const PcmBuffer& buffer, CaptureMicrophone microphone);

    bool isEnabled() const { return m_enabled.load(std::memory_order_acquire); }
    // Frames queued for a microphone and not yet played (any thread).
    std::int64_t pendingFrames(CaptureMicrophone microphone) const;
    QString activeOutputDeviceUID() const { return m_activeOutputDeviceUID; }
    AudioGraph& graph() { return m_graph; }
    DeviceAudioOutput* deviceOutput() const { return m_output.get(); }
    DeviceAudioOutput::Underruns underruns() const;

private:
    struct Lane;

    void selectOutputDevice(const QString& uid);
    void ensureRunning();
    void render(Lane& lane, float* interleaved, int frames) noexcept;

    const Options m_options;
    std::array<std::unique_ptr<Lane>, 2> m_lanes;
    std::atomic<bool> m_enabled{false};
    QString m_activeOutputDeviceUID;
    AudioGraph m_graph{kSampleRate};
    std::unique_ptr<DeviceAudioOutput> m_output;
};

} // namespace kestovane
