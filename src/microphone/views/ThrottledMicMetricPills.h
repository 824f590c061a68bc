#pragma once

#include "microphone/views/ThrottledMicView.h"

#include <array>

namespace kestovane {

class MicMetricPill;

// Four pills at the throttled pace: "RMS", "Peak" (dBFS), "Comp" and "Limit" (dB of reduction).
class ThrottledMicMetricPills final : public ThrottledMicView {
    Q_OBJECT
public:
    explicit ThrottledMicMetricPills(MicrophoneService& service, QWidget* parent = nullptr);
    const std::array<MicMetricPill*, 4>& pills() const { return m_pills; }

protected:
    void showSnapshot(const MicMeterSnapshot& snapshot) override;

private:
    std::array<MicMetricPill*, 4> m_pills;
};

} // namespace kestovane
