#pragma once

#include "../../playout/PlayoutTestItems.h"
#include "../../streaming/ProgramMixFixture.h"

#include "audio/AudioPreviewer.h"
#include "playout/engine/ProgramOutput.h"
#include "recording/RecordingService.h"
#include "studio/HotspotManager.h"
#include "studio/OnAirSafetyCenter.h"
#include "studio/views/OnAirSafetyCenterView.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

namespace kestovane::test {

// The safety banner's world on the test's clock: a real engine and the program mix rendering
// offline, the safety centre, and the hotspot wall and cue player each on an offline output that
// records what it plays.
class SafetyBannerRig : public ProgramMixFixture {
protected:
    SafetyBannerRig()
    {
        engineOutput.setRecording(true);
        settings.setMainVolume(100);
        engine.programOutput().setAudioSettings(&settings);
        configure();
        center->setPlayoutEngine(&engine);

        HotspotManager::Options padOptions;
        padOptions.defaults = &defaults;
        padOptions.makeOutput = [this](AudioGraph& graph) { return recordingOutput(graph); };
        hotspots = std::make_unique<HotspotManager>(padOptions);
        AudioPreviewer::Options cueOptions;
        cueOptions.makeOutput = [this](AudioGraph& graph) { return recordingOutput(graph); };
        previewer = std::make_unique<AudioPreviewer>(cueOptions);
    }

    std::unique_ptr<AudioOutput> recordingOutput(AudioGraph& graph)
    {
        auto output = std::make_unique<OfflineAudioOutput>(graph, clock);
        output->setRecording(true);
        return output;
    }

    PlayoutItem toneSong(const QString& title, int seconds, double frequency = 440.0, double amplitude = 0.5)
    {
        PlayoutItem item = songRow(title);
        item.url = QUrl::fromLocalFile(toneFile(title + QStringLiteral(".wav"), frequency, amplitude, seconds));
        item.duration = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
        return item;
    }

    OnAirSafetyCenterView::Services bannerServices()
    {
        return {*center, engine, settings, microphone, recording, service, defaults, hotspots.get(), previewer.get()};
    }

    // Plays on a step at a time, letting each step's main-thread calls run.
    void play(double seconds)
    {
        const int steps = int(std::lround(seconds / kStepSeconds));
        for (int step = 0; step < steps; ++step) {
            run(kStepSeconds);
            QCoreApplication::processEvents();
        }
    }

    // The loudest sample an output recorded over its last `seconds`.
    static float recentPeak(AudioOutput* output, AudioGraph& graph, double seconds)
    {
        const auto& recorded = static_cast<OfflineAudioOutput*>(output)->recorded();
        const std::size_t count = std::min(recorded.size(), std::size_t(2 * seconds * graph.sampleRate()));
        float peak = 0.0f;
        for (std::size_t i = recorded.size() - count; i < recorded.size(); ++i) {
            peak = std::max(peak, std::abs(recorded[i]));
        }
        return peak;
    }

    std::shared_ptr<OnAirSafetyCenter> center = std::make_shared<OnAirSafetyCenter>(defaults, clock);
    RecordingService recording;
    std::unique_ptr<HotspotManager> hotspots;
    std::unique_ptr<AudioPreviewer> previewer;
};

} // namespace kestovane::test
