#pragma once

#include "../platform/audio/FloatWavWriter.h"
#include "TestHome.h"

#include "audio/AudioSettings.h"
#include "microphone/CaptureSinkBox.h"
#include "microphone/MicrophoneCaptureSink.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/ProgramOutput.h"
#include "streaming/BroadcastService.h"
#include "streaming/ProgramOutputCaptureSink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace kestovane::test {

// A program-output sink that keeps every block it receives (on the sink queue).
class CollectingOutputSink final : public ProgramOutputCaptureSink {
public:
    void receiveProgramOutputBuffer(const PcmBuffer& buffer) override
    {
        std::lock_guard lock(m_lock);
        blockLengths.push_back(buffer.frameLength());
        const float* const* planes = buffer.floatChannelData();
        for (int frame = 0; frame < buffer.frameLength(); ++frame) {
            left.push_back(planes[0][frame]);
            right.push_back(planes[1][frame]);
        }
    }
    std::size_t blockCount() const
    {
        std::lock_guard lock(m_lock);
        return blockLengths.size();
    }
    // The longest run of digital silence on both channels from frame `from` on.
    std::size_t longestSilence(std::size_t from = 0) const
    {
        std::lock_guard lock(m_lock);
        std::size_t longest = 0;
        for (std::size_t at = from, run = 0; at < left.size(); ++at) {
            run = left[at] == 0.0f && right[at] == 0.0f ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    }

    std::vector<int> blockLengths;
    std::vector<float> left;
    std::vector<float> right;

private:
    mutable std::mutex m_lock;
};

// The amplitude of the `frequency` component of `samples` (a Goertzel filter over all of them).
inline double toneAmplitude(const float* samples, std::size_t count, double frequency, double rate = 44100.0)
{
    const double omega = 2.0 * std::numbers::pi * frequency / rate;
    const double coefficient = 2.0 * std::cos(omega);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double next = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = next;
    }
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / double(count);
}

inline double toDBFS(double amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, 1e-9));
}

// A streaming service wired to a real playout engine (offline on the test's clock) and a
// microphone service; the mix renders offline on a clock of its own, stepped only after the
// program taps have delivered, and the test waits for the mix tap's deliveries in turn, so no
// result depends on thread timing.
class ProgramMixFixture : public KestovaneTest {
protected:
    static constexpr int kRate = 48000;
    static constexpr double kStepSeconds = 0.05;

    ProgramMixFixture()
    {
        engineOutput.start();
        engine.observeOutputSettings(&settings);
        service.setMixOutputs(offlineOutputs());
        microphone.configure(&engine, &settings);
    }

    // The mix, monitored or not, renders offline on the mix clock.
    BroadcastService::MixOutputs offlineOutputs()
    {
        BroadcastService::MixOutputs outputs;
        outputs.offline = true;
        outputs.makeSilentOutput = [this](AudioGraph& graph) { return std::make_unique<OfflineAudioOutput>(graph, mixClock); };
        outputs.makeMonitorOutput = [this](AudioGraph& graph, const QString&) {
            return std::make_unique<OfflineAudioOutput>(graph, mixClock);
        };
        return outputs;
    }

    void configure() { service.configure(&engine, &microphone, &settings); }

    QString toneFile(const QString& name, double frequency, double amplitude, double seconds = 4.0)
    {
        return writeFile(name, seconds, [=](std::int64_t n, int) {
            return float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(n) / kRate));
        });
    }
    QString squareFile(const QString& name, double frequency, double seconds = 2.0)
    {
        return writeFile(name, seconds, [=](std::int64_t n, int) {
            return std::fmod(double(n) * frequency / kRate, 1.0) < 0.5 ? 1.0f : -1.0f;
        });
    }
    QString writeFile(const QString& name, double seconds, const std::function<float(std::int64_t, int)>& sample)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(writeGeneratedWav(path, kRate, seconds, sample));
        return path;
    }
    void load(MediaPlayer* player, const QString& path)
    {
        player->replaceCurrentItem(path);
        clock.runDue();
    }

    // A microphone tone as the capture path hands it over: planar float stereo at 44.1 kHz.
    struct MicTone {
        CaptureMicrophone microphone;
        double frequency;
        double amplitude;
        std::int64_t nextFrame = 0;
    };
    void feedMicrophones(int frames)
    {
        for (MicTone& tone : micTones) {
            auto block = PcmBuffer::make(PcmFormat::mix(), frames);
            block->setFrameLength(frames);
            for (int frame = 0; frame < frames; ++frame) {
                const double t = double(tone.nextFrame + frame) / 44100.0;
                const float value = float(tone.amplitude * std::sin(2.0 * std::numbers::pi * tone.frequency * t));
                block->floatChannelData()[0][frame] = value;
                block->floatChannelData()[1][frame] = value;
            }
            tone.nextFrame += frames;
            for (const auto& sink : microphone.captureSinkBox().snapshot()) {
                sink->receiveMicrophoneBuffer(*block, tone.microphone);
            }
        }
    }

    // Plays `seconds` of program and mix, a step at a time.
    void run(double seconds)
    {
        const int steps = int(std::lround(seconds / kStepSeconds));
        for (int step = 0; step < steps; ++step) {
            clock.advance(kStepSeconds);
            engine.programOutput().waitForProgramCaptureDeliveries();
            feedMicrophones(int(std::lround(kStepSeconds * 44100)));
            mixClock.advance(kStepSeconds);
            service.waitUntilMixDelivered();
        }
    }

    // The program and the microphones hand over nothing for `seconds` while the mix renders on,
    // then everything they had at once: a process stopped for that long whose mix caught up first.
    void stallProducers(double seconds)
    {
        mixClock.advance(seconds);
        service.waitUntilMixDelivered();
        clock.advance(seconds);
        engine.programOutput().waitForProgramCaptureDeliveries();
        feedMicrophones(int(std::lround(seconds * 44100)));
    }

    ManualClock mixClock;
    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json"))};
    AudioSettings settings{defaults};
    PlayoutEngine engine;
    OfflineAudioOutput engineOutput{engine.audioGraph(), clock};
    MicrophoneService microphone;
    BroadcastService service;
    std::vector<MicTone> micTones;
    std::shared_ptr<CollectingOutputSink> sink = std::make_shared<CollectingOutputSink>();
};

} // namespace kestovane::test
