#pragma once

#include "microphone/views/ThrottledMicView.h"

namespace kestovane {

class MicLevelMeter;

// The microphone's level meter at the throttled pace: RMS as the bar, the held peak as the marker.
class ThrottledMicLevelMeter final : public ThrottledMicView {
    Q_OBJECT
public:
    explicit ThrottledMicLevelMeter(MicrophoneService& service, QWidget* parent = nullptr);
    MicLevelMeter& meter() const { return *m_meter; }

protected:
    void showSnapshot(const MicMeterSnapshot& snapshot) override;

private:
    MicLevelMeter* m_meter;
};

} // namespace kestovane
