#pragma once

#include "microphone/views/MicLevelMeter.h"
#include "microphone/views/ThrottledMicView.h"

namespace kestovane {

// The chain's gain reduction on a 12 dB scale: the limiter's as the bar, the compressor's as the
// marker; "No signal" while neither reduces by more than 0.2 dB.
class ThrottledMicGainReductionMeter final : public ThrottledMicView {
    Q_OBJECT
public:
    static constexpr double kScaleDB = 12;
    static constexpr double kActiveDB = 0.2;

    explicit ThrottledMicGainReductionMeter(MicrophoneService& service, QWidget* parent = nullptr);
    MicLevelMeter& meter() const { return *m_meter; }
    // What the meter shows for a snapshot.
    static MicLevelMeter::Values valuesFor(const MicMeterSnapshot& snapshot);

protected:
    void showSnapshot(const MicMeterSnapshot& snapshot) override;

private:
    MicLevelMeter* m_meter;
};

} // namespace kestovane
