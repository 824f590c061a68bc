#pragma once

#include "microphone/MicrophoneCaptureInput.h"
#include "microphone/MicrophoneService.h"

#include <vector>

namespace kestovane::test {

// A microphone input the test drives: start() succeeds (unless refused) and feed() hands a block
// to the handler on the test's thread, as the capture thread would.
class FakeCaptureInput final : public MicrophoneCaptureInput {
public:
    bool start(const QString& sourceId, BlockHandler handler) override
    {
        ++starts;
        if (refuse) {
            return false;
        }
        m_sourceId = sourceId.isEmpty() ? QStringLiteral("default_source") : sourceId;
        m_handler = std::move(handler);
        m_running = true;
        return true;
    }
    void stop() override
    {
        m_running = false;
        m_handler = {};
    }
    bool isRunning() const override { return m_running; }
    QString sourceId() const override { return m_sourceId; }
    QString errorText() const override { return QStringLiteral("refused by the test"); }

    // Interleaved stereo frames at `rate`, captured at `timestamp`.
    void feed(const std::vector<float>& interleaved, double timestamp, int rate = 44100)
    {
        if (m_handler) {
            m_handler({interleaved.data(), int(interleaved.size() / 2), 2, rate, 0, timestamp});
        }
    }

    bool refuse = false;
    int starts = 0;

private:
    BlockHandler m_handler;
    QString m_sourceId;
    bool m_running = false;
};

// Options for a service whose two inputs are fakes (captureInput() gives them).
inline MicrophoneService::Options fakeInputOptions()
{
    MicrophoneService::Options options;
    options.watchDevices = false;
    options.monitorOnDevice = false;
    options.makeInput = [](CaptureMicrophone) { return std::make_unique<FakeCaptureInput>(); };
    return options;
}

} // namespace kestovane::test
