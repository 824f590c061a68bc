#pragma once

#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

namespace kestovane::test {

// Plays a sine on a sink of a private daemon, so that the sink's monitor serves as a microphone
// with a known signal. The amplitude may change while it plays.
class TonePlayer {
public:
    TonePlayer(const QString& address, const QString& sink, double hz, float amplitude)
        : m_hz(hz)
        , m_amplitude(amplitude)
    {
        SourceNode* node = m_graph.addSourceNode([this](float* out, int frames) { render(out, frames); }, kRate);
        m_graph.connectNode(node);
        DeviceAudioOutput::Options options = DeviceAudioOutput::Options::cue();
        options.serverAddress = address;
        options.streamName = QStringLiteral("Test tone");
        m_output = std::make_unique<DeviceAudioOutput>(m_graph, sink, options);
        m_output->start();
    }
    ~TonePlayer() { m_output->stop(); }

    void setAmplitude(float amplitude) { m_amplitude.store(amplitude); }
    DeviceAudioOutput& output() { return *m_output; }

private:
    static constexpr int kRate = 44100;

    void render(float* out, int frames)
    {
        const float amplitude = m_amplitude.load(std::memory_order_relaxed);
        for (int f = 0; f < frames; ++f) {
            const float sample = amplitude * float(std::sin(2 * std::numbers::pi * m_hz * double(m_frame++) / kRate));
            out[2 * f] = out[2 * f + 1] = sample;
        }
    }

    const double m_hz;
    std::atomic<float> m_amplitude;
    long long m_frame = 0;
    AudioGraph m_graph{kRate};
    std::unique_ptr<DeviceAudioOutput> m_output;
};

} // namespace kestovane::test
