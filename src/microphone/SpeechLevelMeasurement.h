#pragma once

#include "microphone/MicCalibrationSuggestion.h"
#include "platform/foundation/Clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kestovane {

class AudioSettings;

// "Set Level": ten readings of the published speech level, half a second apart on the Clock
// (about five seconds), then a suggestion. A reading counts when its RMS is above −75 dBFS.
// Main thread only.
class SpeechLevelMeasurement final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPasses = 10;
    static constexpr double kPassSeconds = 0.5;
    static constexpr double kSpeechFloorDBFS = -75.0;

    // `read` gives the (RMS, peak) in dBFS published now.
    using LevelReader = std::function<std::pair<double, double>()>;

    SpeechLevelMeasurement(AudioSettings& settings, LevelReader read, QObject* parent = nullptr);
    ~SpeechLevelMeasurement() override;

    // Starts over (a measurement under way is dropped).
    void start();
    // Drops a measurement under way; nothing is reported.
    void cancel();
    bool isRunning() const { return m_timer != kNoTimer; }

signals:
    void finished(const MicCalibrationSuggestion& suggestion);

private:
    void pass();

    QPointer<AudioSettings> m_settings;
    LevelReader m_read;
    TimerId m_timer = kNoTimer;
    int m_passes = 0;
    std::vector<double> m_rms;
    std::vector<double> m_peaks;
};

} // namespace kestovane
