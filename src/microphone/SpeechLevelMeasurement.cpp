/*
 * Samples the speech level on a repeating timer, keeps the readings above the floor and turns them
 * into a calibration suggestion after the last pass.
 */
#include "microphone/SpeechLevelMeasurement.h"

#include "audio/AudioSettings.h"

namespace kestovane {

SpeechLevelMeasurement::SpeechLevelMeasurement(AudioSettings& settings, LevelReader read, QObject* parent)
    : QObject(parent)
    , m_settings(&settings)
    , m_read(std::move(read))
{
}

SpeechLevelMeasurement::~SpeechLevelMeasurement()
{
    cancel();
}

void SpeechLevelMeasurement::start()
{
    cancel();
    m_passes = 0;
    m_rms.clear();
    m_peaks.clear();
    m_timer = Clock::shared().every(kPassSeconds, [this] { pass(); }, this);
}

void SpeechLevelMeasurement::cancel()
{
    Clock::shared().cancel(m_timer);
    m_timer = kNoTimer;
}

void SpeechLevelMeasurement::pass()
{
    const auto [rms, peak] = m_read();
    if (rms > kSpeechFloorDBFS) {
        m_rms.push_back(rms);
        m_peaks.push_back(peak);
    }
    // Quiet passes count too, so silence cannot prolong the measurement; the lists may then be
    // short or empty.
    if (++m_passes < kPasses) {
        return;
    }
    // Cancelled before the signal, so a slot sees isRunning() false and may call start() again.
    cancel();
    const double boost = m_settings ? m_settings->micBoostDB() : 0.0;
    const double output = m_settings ? m_settings->micOutputBoostDB() : 0.0;
    emit finished(MicCalibrationSuggestion::make(m_rms, m_peaks, boost, output));
}

} // namespace kestovane
