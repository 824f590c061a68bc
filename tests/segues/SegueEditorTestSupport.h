#pragma once

#include "AudioFixtures.h"
#include "TestHome.h"

#include "segues/SegueEditorModel.h"

#include <QUrl>

#include <limits>
#include <memory>
#include <optional>

namespace kestovane::test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A log item whose file need not exist; `duration` is its display text ("3:30").
inline PlayoutItem editorItem(const QString& title, std::optional<QString> duration = std::nullopt,
    PlayoutItem::PlayoutItemType type = PlayoutItem::PlayoutItemType::song)
{
    PlayoutItem item;
    item.url = QUrl::fromLocalFile("/music/" + title + ".wav");
    item.title = title;
    item.duration = std::move(duration);
    item.itemType = type;
    return item;
}

// A log item playing a tone file written into `home`: `expression` on both channels, 32-bit float.
inline PlayoutItem toneFileItem(
    TestHome& home, const QString& title, const QString& expression, double seconds, int sampleRate)
{
    const QString path = home.file(title + QStringLiteral(".wav"));
    EXPECT_TRUE(writeAudioFile(path, AudioFileFormat::wavFloat, {{expression, expression}, seconds, sampleRate}));
    PlayoutItem item = editorItem(title);
    item.url = QUrl::fromLocalFile(path);
    return item;
}

// The analysis of a file of `duration` seconds that sounds from `audioStart` to `audioEnd` (the
// whole file unless given), with an optional fade-out start.
inline AudioAnalysis analysisOf(double duration, double audioStart = 0.0, std::optional<double> audioEnd = std::nullopt,
    std::optional<double> fadeOutStart = std::nullopt)
{
    AudioAnalysis analysis;
    analysis.scan.duration = duration;
    analysis.scan.audioStartSeconds = audioStart;
    analysis.scan.audioEndSeconds = audioEnd.value_or(duration);
    analysis.scan.fadeOutStartSeconds = fadeOutStart;
    analysis.waveform.duration = duration;
    analysis.waveform.audioStartSeconds = audioStart;
    analysis.waveform.audioEndSeconds = analysis.scan.audioEndSeconds;
    analysis.waveform.samples = {0.5f, 1.0f, 0.5f};
    return analysis;
}

// The editor opened for tracks "A" and "B" with these settings; nothing else given.
inline SegueEditorRequest editorRequest(const SegueSettings& existing = {})
{
    SegueEditorRequest request;
    request.trackA = editorItem(QStringLiteral("A"));
    request.trackB = editorItem(QStringLiteral("B"));
    request.existingSettings = existing;
    return request;
}

// A model whose tracks are analysed with these lengths (no analysis for a length below 0), as
// the loader leaves it.
inline std::unique_ptr<SegueEditorModel> analysedEditor(
    double lengthA, double lengthB, SegueEditorRequest request = editorRequest())
{
    auto model = std::make_unique<SegueEditorModel>(std::move(request));
    model->setAnalysisA(lengthA >= 0 ? std::optional(analysisOf(lengthA)) : std::nullopt);
    model->setAnalysisB(lengthB >= 0 ? std::optional(analysisOf(lengthB)) : std::nullopt);
    model->setLoadingA(false);
    model->setLoadingB(false);
    return model;
}

} // namespace kestovane::test
