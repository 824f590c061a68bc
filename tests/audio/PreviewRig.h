#pragma once

#include "../platform/audio/FloatWavWriter.h"
#include "RecordedAudio.h"
#include "TestHome.h"

#include "audio/AudioPreviewer.h"
#include "audio/AudioSettings.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/UserDefaults.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace kestovane::test {

// A previewer whose graph renders offline on the test's ManualClock, recording what it plays.
// Test files count their frames: a channel that carries the index holds (n + 1) / 2^20 at file
// frame n (never 0, exact in float), so a recorded sample names the file frame that sounded.
class PreviewRig : public KestovaneTest {
protected:
    static constexpr int kRate = 48000;
    static constexpr double kIndexScale = RecordedAudio::kIndexScale;

    PreviewRig()
    {
        AudioPreviewer::Options options;
        options.makeOutput = [this](AudioGraph& graph) {
            auto output = std::make_unique<OfflineAudioOutput>(graph, clock);
            output->setRecording(true);
            return output;
        };
        previewer = std::make_unique<AudioPreviewer>(options);
    }

    enum class Channels { both, leftOnly, rightOnly };

    QUrl indexFile(const QString& name, double seconds, Channels channels = Channels::both)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(writeFloatWav(path, kRate, generateFrames(std::llround(seconds * kRate), [channels](std::int64_t n, int channel) {
            const bool carries = channels == Channels::both || (channel == 0) == (channels == Channels::leftOnly);
            return carries ? RecordedAudio::indexSample(n) : 0.0f;
        })));
        return QUrl::fromLocalFile(path);
    }

    void attachSettings()
    {
        defaults = std::make_unique<UserDefaults>(home.file(QStringLiteral("config/preferences.json")));
        settings = std::make_unique<AudioSettings>(*defaults);
        previewer->attachSettings(settings.get());
    }

    // Moves time on (rendering the audio of it) and runs the main-thread calls it queued.
    void advance(double seconds)
    {
        clock.advance(seconds);
        processEvents();
    }

    OfflineAudioOutput& output() { return *static_cast<OfflineAudioOutput*>(previewer->output()); }
    std::int64_t recordedFrames() { return output().recordedFrames(); }
    float sample(std::int64_t frame, int channel) { return output().recorded()[std::size_t(2 * frame + channel)]; }
    // The file frame a recorded index sample stands for; -1 for silence.
    static std::int64_t fileFrameOf(float value) { return RecordedAudio::fileFrameOf(value); }
    std::int64_t fileFrameAt(std::int64_t frame, int channel = 0) { return fileFrameOf(sample(frame, channel)); }
    // First recorded frame at or after `from` where the channel sounds; -1 when none.
    std::int64_t firstSound(std::int64_t from = 0, int channel = 0) { return RecordedAudio::firstSound(output().recorded(), from, channel); }
    // The largest change between two neighbouring recorded frames from `from` on.
    float steepestStep(std::int64_t from, int channel = 0)
    {
        float steepest = 0;
        for (std::int64_t frame = from; frame + 1 < recordedFrames(); ++frame) {
            steepest = std::max(steepest, std::abs(sample(frame + 1, channel) - sample(frame, channel)));
        }
        return steepest;
    }
    // The frames a stopped preview still sounds while it ramps out.
    static std::int64_t stopRampFrames() { return std::llround(AudioPreviewer::kStopDeclickSeconds * kRate); }
    std::int64_t soundingFrames(std::int64_t from = 0, int channel = 0)
    {
        return RecordedAudio::soundingFrames(output().recorded(), from, channel);
    }

    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AudioSettings> settings;
    std::unique_ptr<AudioPreviewer> previewer;
};

} // namespace kestovane::test
