#pragma once

#include "../platform/audio/FloatWavWriter.h"
#include "ProgramCaptureTestSupport.h"
#include "TestHome.h"

#include "audio/AudioSettings.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/ProgramOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <memory>

namespace kestovane::test {

// An engine whose program graph renders offline on the test's ManualClock, recording what the
// local output plays, with an AudioSettings store in the test's home.
class ProgramOutputFixture : public KestovaneTest {
protected:
    static constexpr int kRate = 48000;
    // Left channel of indexFile(): frame n holds n / 2^16, exact in 32-bit float for these lengths.
    static constexpr double kIndexScale = 65536.0;

    ProgramOutputFixture()
    {
        output.setRecording(true);
        output.start();
    }

    // Float stereo at 48 kHz, one value on both channels.
    QString constantFile(const QString& name, float value, double seconds = 2.0)
    {
        return writeFile(name, seconds, [value](std::int64_t, int) { return value; });
    }
    // Float stereo at 48 kHz whose left channel counts its frames (frame n is n / 2^16) and whose
    // right channel holds 0.25.
    QString indexFile(const QString& name, double seconds = 1.0)
    {
        return writeFile(name, seconds, [](std::int64_t n, int channel) {
            return channel == 0 ? float(double(n) / kIndexScale) : 0.25f;
        });
    }
    QString writeFile(const QString& name, double seconds, const std::function<float(std::int64_t, int)>& sample)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(writeGeneratedWav(path, kRate, seconds, sample));
        return path;
    }

    // Loads the file on the player and lets it report ready.
    void load(MediaPlayer* player, const QString& path)
    {
        player->replaceCurrentItem(path);
        clock.runDue();
    }

    // Renders `seconds` of program audio and waits until the taps have handed every block on.
    void renderFor(double seconds)
    {
        clock.advance(seconds);
        engine.programOutput().waitForProgramCaptureDeliveries();
    }

    // The left channel the local output played, from frame `from` on.
    float heardLeft(std::int64_t frame) const { return output.recorded()[std::size_t(2 * frame)]; }
    std::int64_t heardFrames() const { return output.recordedFrames(); }
    // Seconds from `fromFrame` to the first frame heard above `level` (none within `seconds`).
    double secondsUntilHeardAbove(std::int64_t fromFrame, float level, double seconds) const
    {
        const std::int64_t last = std::min<std::int64_t>(heardFrames(), fromFrame + std::llround(seconds * kRate));
        for (std::int64_t frame = fromFrame; frame < last; ++frame) {
            if (heardLeft(frame) > level) {
                return double(frame - fromFrame) / kRate;
            }
        }
        return std::numeric_limits<double>::infinity();
    }

    // The left channel heard from `fromSeconds` to `toSeconds` after frame `origin`: its mean (what
    // steady levels add up to) and the spread about that mean (what a tone adds).
    struct HeardStretch {
        double mean = 0;
        double spread = 0;
    };
    HeardStretch heardBetween(std::int64_t origin, double fromSeconds, double toSeconds) const
    {
        const std::int64_t first = origin + std::llround(fromSeconds * kRate);
        const std::int64_t end = std::min<std::int64_t>(heardFrames(), origin + std::llround(toSeconds * kRate));
        HeardStretch stretch;
        if (end <= first) {
            return stretch;
        }
        double sum = 0;
        double squares = 0;
        for (std::int64_t frame = first; frame < end; ++frame) {
            sum += heardLeft(frame);
            squares += double(heardLeft(frame)) * heardLeft(frame);
        }
        const double count = double(end - first);
        stretch.mean = sum / count;
        stretch.spread = std::sqrt(std::max(squares / count - stretch.mean * stretch.mean, 0.0));
        return stretch;
    }

    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json"))};
    AudioSettings settings{defaults};
    PlayoutEngine engine;
    OfflineAudioOutput output{engine.audioGraph(), clock};
    std::shared_ptr<RecordingCaptureSink> sink = std::make_shared<RecordingCaptureSink>();
};

} // namespace kestovane::test
