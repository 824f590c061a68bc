#pragma once

#include "SeguePreviewTestSupport.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestovane::test {

// The engine as the editor runs it, with a transition's hand-over within reach of the tests and
// B's run optionally forced.
class ScheduleProbeEngine : public SeguePreviewEngine {
public:
    using SeguePreviewEngine::SeguePreviewEngine;

    void transitionTrackAPositioned(const TransitionHandOver& handOver) override
    {
        handOvers.push_back(handOver);
        SeguePreviewEngine::transitionTrackAPositioned(handOver);
    }
    void startPreparedTrackB(const SegueSettings& settings, const AccessToken& token,
        const std::shared_ptr<PreparedPreviewStart>& prepared, double at, double runSeconds) override
    {
        SeguePreviewEngine::startPreparedTrackB(settings, token, prepared, at, forcedRunSeconds.value_or(runSeconds));
    }

    std::vector<TransitionHandOver> handOvers;
    std::optional<double> forcedRunSeconds;
};

// The schedule rendered offline, with A on the left channel only and B on the right only, so that
// each track is heard apart even while they overlap: A = 12 s at 440 Hz, B = 10 s at 660 Hz from
// 0.5 s, both cosines at half scale, so each starts on a full sample.
class SegueScheduleRig : public PreviewRig<ScheduleProbeEngine> {
protected:
    static constexpr int kLeft = 0;
    static constexpr int kRight = 1;
    // -40 dBFS: a 10 ms window above it sounds.
    static constexpr double kSoundingRms = 0.01;

    SegueScheduleRig()
    {
        itemA = toneItem(QStringLiteral("A"), {QStringLiteral("0.5*cos(2*PI*440*t)"), QStringLiteral("0")}, 12.0);
        itemB = toneItem(QStringLiteral("B"), {QStringLiteral("0"), QStringLiteral("0.5*cos(2*PI*660*(t-0.5))*gte(t,0.5)")}, 10.0);
        QObject::connect(engine.get(), &SeguePreviewEngine::previewPhaseChanged, engine.get(),
            [this] { phases.push_back(engine->previewPhase()); });
    }

    PlayoutItem toneItem(const QString& title, const QStringList& channels, double seconds)
    {
        const QString path = home.file(title + QStringLiteral(".wav"));
        EXPECT_TRUE(writeAudioFile(path, AudioFileFormat::wavFloat, {channels, seconds, kRate}));
        PlayoutItem item = editorItem(title);
        item.url = QUrl::fromLocalFile(path);
        return item;
    }

    // A file that no decoder can read.
    QUrl undecodableFile(const QString& name)
    {
        const QString path = home.file(name + QStringLiteral("-broken.wav"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        return QUrl::fromLocalFile(path);
    }

    static std::int64_t frames(double seconds) { return std::llround(seconds * kRate); }
    std::int64_t now() const { return engine->graph().currentFrame(); }
    float sample(int channel, std::int64_t frame) const
    {
        return offline->recorded()[std::size_t(2 * frame + channel)];
    }
    // RMS of one channel over the 10 ms from `first`.
    double rms(int channel, std::int64_t first) const
    {
        double sum = 0;
        for (std::int64_t i = 0; i < kRate / 100; ++i) {
            sum += double(sample(channel, first + i)) * sample(channel, first + i);
        }
        return std::sqrt(sum / (kRate / 100));
    }
    // The first 10 ms window from `from` that sounds, in seconds after `from`.
    std::optional<double> onset(int channel, std::int64_t from) const
    {
        for (std::int64_t first = from; first + kRate / 100 <= offline->recordedFrames(); first += kRate / 100) {
            if (rms(channel, first) > kSoundingRms) {
                return double(first - from) / kRate;
            }
        }
        return std::nullopt;
    }
    // The first and the last frame from `from` on which the channel is not silent.
    std::optional<std::int64_t> firstSound(int channel, std::int64_t from) const
    {
        for (std::int64_t frame = from; frame < offline->recordedFrames(); ++frame) {
            if (std::abs(sample(channel, frame)) > 1e-4f) {
                return frame;
            }
        }
        return std::nullopt;
    }
    std::optional<std::int64_t> lastSound(int channel, std::int64_t from) const
    {
        for (std::int64_t frame = offline->recordedFrames() - 1; frame >= from; --frame) {
            if (std::abs(sample(channel, frame)) > 1e-4f) {
                return frame;
            }
        }
        return std::nullopt;
    }
    bool everShowed(SeguePreviewEngine::PreviewPhase phase) const
    {
        return std::find(phases.begin(), phases.end(), phase) != phases.end();
    }

    std::vector<SeguePreviewEngine::PreviewPhase> phases;
};

} // namespace kestovane::test
