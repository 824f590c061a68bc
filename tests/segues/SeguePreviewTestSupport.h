#pragma once

#include "AudioFixtures.h"
#include "SegueEditorTestSupport.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "segues/SegueEditorModel.h"
#include "segues/SeguePreviewEngine.h"

#include <QMap>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace kestovane::test {

// The engine with its schedule's hooks recorded instead of acted on, and the protected parts the
// schedule will use within reach of the tests.
class RecordingPreviewEngine : public SeguePreviewEngine {
public:
    using SeguePreviewEngine::SeguePreviewEngine;
    using SeguePreviewEngine::scheduleTimer;
    using SeguePreviewEngine::setTransitionBAnchors;

    struct Ducking {
        std::vector<MediaPlayer*> players;
        double after = 0;
        double duration = 0;
    };

    void scheduleOverlayDucking(const std::vector<MediaPlayer*>& players, const SegueSettings&, double after,
        double duration) override
    {
        duckings.push_back({players, after, duration});
    }
    void prepareTrackB(const SegueSettings&, const AccessToken&, const std::shared_ptr<PreparedPreviewStart>&,
        double, double) override
    {
        ++trackBPreparations;
    }
    // The schedule proper is left out: the players stay positioned and silent.
    void transitionTrackAPositioned(const TransitionHandOver&) override {}
    void overlayTrackAPositioned(const OverlayHandOver&) override {}
    std::optional<double> playbackTimelinePosition() const override
    {
        return forcedPlaybackPosition ? forcedPlaybackPosition : SeguePreviewEngine::playbackTimelinePosition();
    }

    std::vector<Ducking> duckings;
    int trackBPreparations = 0;
    // When set, the sounding player is taken to stand here.
    std::optional<double> forcedPlaybackPosition;
};

// A preview engine rendering offline on the test's clock, with two tones for its tracks:
// A = 12 s at 440 Hz whose last second is silent, B = 10 s at 660 Hz after 0.5 s of silence,
// both at half scale (-6 dBFS), 48 kHz float.
template <class Engine>
class PreviewRig : public KestovaneTest {
protected:
    static constexpr int kRate = 48000;
    static constexpr double kToneAmplitude = 0.5;
    // RMS of a sine at kToneAmplitude.
    static inline const double kToneRms = kToneAmplitude / std::sqrt(2.0);

    PreviewRig()
    {
        itemA = toneItem(QStringLiteral("A"), QStringLiteral("%1*sin(2*PI*440*t)*lt(t,11)").arg(kToneAmplitude), 12.0);
        itemB = toneItem(QStringLiteral("B"), sineExpression(660.0, kToneAmplitude, 0.5), 10.0);
        engine = std::make_unique<Engine>(offlineOptions());
    }

    SeguePreviewEngine::Options offlineOptions()
    {
        SeguePreviewEngine::Options options;
        options.makeOutput = [this](AudioGraph& graph) {
            auto output = std::make_unique<OfflineAudioOutput>(graph, clock);
            output->setRecording(true);
            offline = output.get();
            return output;
        };
        options.startAccessing = [this](const QUrl& url) { return !refusedAccess.contains(url); };
        options.stopAccessing = [this](const QUrl& url) { ++accessStops[url]; };
        return options;
    }

    PlayoutItem toneItem(const QString& title, const QString& expression, double seconds)
    {
        return toneFileItem(home, title, expression, seconds, kRate);
    }

    // The editor's timeline for the two tones: transition with `overlap` (15 s each side of A's
    // end at 12 s; B's audio starts at 0.5 s), or overlay with B beneath and A on top from
    // `overlayStart`.
    SegueTimelineModel timeline(SegueSettings::Mode mode = SegueSettings::Mode::transition, double overlap = 3.0,
        double overlayStart = 5.0)
    {
        SegueEditorRequest request = editorRequest();
        request.trackA = itemA;
        request.trackB = itemB;
        SegueEditorModel editor(request);
        editor.setAnalysisA(analysisOf(12.0, 0.0, 11.0));
        editor.setAnalysisB(analysisOf(10.0, 0.5));
        editor.setLoadingA(false);
        editor.setLoadingB(false);
        editor.setMode(mode);
        editor.setOverlapSeconds(overlap);
        editor.setOverlayStartSeconds(overlayStart);
        return editor.timelineModel();
    }

    // Starts a preview of the two tones at timeline second `from` and lets the seeks complete.
    void startAt(double from, SegueSettings settings = {}, std::optional<SegueTimelineModel> model = std::nullopt)
    {
        const SegueTimelineModel layout = model.value_or(timeline(settings.mode, settings.overlapSeconds));
        engine->startPreview(itemA, itemB, settings, std::nullopt, std::nullopt, layout, from);
        clock.runDue();
    }
    static SegueSettings transition(double overlap)
    {
        SegueSettings settings;
        settings.overlapSeconds = overlap;
        return settings;
    }

    // Plays `player` for `seconds` and gives the RMS of the left channel over the last 10 ms.
    double playAndMeasure(MediaPlayer& player, double seconds = 0.5)
    {
        player.play();
        clock.advance(seconds);
        return windowRms(offline->recordedFrames() - kRate / 100);
    }
    double windowRms(std::int64_t firstFrame) const
    {
        const std::vector<float>& samples = offline->recorded();
        double sum = 0;
        const int frames = kRate / 100;
        for (int i = 0; i < frames; ++i) {
            const double sample = samples[std::size_t(2 * (firstFrame + i))];
            sum += sample * sample;
        }
        return std::sqrt(sum / frames);
    }
    float peakOfLast(double seconds) const
    {
        const std::vector<float>& samples = offline->recorded();
        float peak = 0;
        for (std::size_t i = samples.size() - std::size_t(2 * seconds * kRate); i < samples.size(); ++i) {
            peak = std::max(peak, std::abs(samples[i]));
        }
        return peak;
    }

    PlayoutItem itemA;
    PlayoutItem itemB;
    QList<QUrl> refusedAccess;
    QMap<QUrl, int> accessStops;
    OfflineAudioOutput* offline = nullptr;
    std::unique_ptr<Engine> engine;
};

using SeguePreviewRig = PreviewRig<RecordingPreviewEngine>;

} // namespace kestovane::test
