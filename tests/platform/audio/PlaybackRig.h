#pragma once

#include "AudioFixtures.h"
#include "FloatWavWriter.h"
#include "TestHome.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/OfflineAudioOutput.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestovane::test {

// A graph at 48 kHz rendered offline on the test's ManualClock, recording everything it renders.
class PlaybackRig : public KestovaneTest {
protected:
    static constexpr int kRate = 48000;
    // Left channel of indexFile(): frame n holds n / 2^20, exact in 32-bit float.
    static constexpr double kIndexScale = 1048576.0;

    PlaybackRig()
    {
        output.setRecording(true);
        output.start();
    }

    // A 32-bit float WAV at 48 kHz whose left channel counts its frames (see frameIndexAt()) and
    // whose right channel is a 1 kHz tone at half scale.
    QString indexFile(const QString& name, double seconds)
    {
        return writeFrames(name, std::llround(seconds * kRate), [](std::int64_t n, int channel) {
            return channel == 0 ? float(double(n) / kIndexScale) : float(0.5 * std::sin(2 * M_PI * 1000.0 * double(n) / kRate));
        });
    }
    // A float WAV holding one constant value on both channels.
    QString constantFile(const QString& name, float value, double seconds)
    {
        return writeFrames(name, std::llround(seconds * kRate), [value](std::int64_t, int) { return value; });
    }
    QString writeFrames(const QString& name, std::int64_t frames, const std::function<float(std::int64_t, int)>& sample)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(writeFloatWav(path, kRate, generateFrames(frames, sample)));
        return path;
    }
    QString write(const QString& name, AudioFileFormat format, const TestSignal& signal)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(writeAudioFile(path, format, signal));
        return path;
    }

    std::int64_t frames() const { return output.recordedFrames(); }
    float left(std::int64_t frame) const { return output.recorded()[std::size_t(2 * frame)]; }
    float right(std::int64_t frame) const { return output.recorded()[std::size_t(2 * frame + 1)]; }
    // The file frame an indexFile() sample stands for.
    static std::int64_t frameIndexAt(float sample) { return std::int64_t(std::llround(double(sample) * kIndexScale)); }
    // First frame at or after `from` whose left sample is not zero; -1 when none.
    std::int64_t firstSound(std::int64_t from = 0) const
    {
        for (std::int64_t i = from; i < frames(); ++i) {
            if (left(i) != 0.0f || right(i) != 0.0f) {
                return i;
            }
        }
        return -1;
    }

    AudioGraph graph{kRate};
    OfflineAudioOutput output{graph, clock};
};

} // namespace kestovane::test
