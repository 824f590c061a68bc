#pragma once

#include "microphone/views/ThrottledMicView.h"

class QLabel;

namespace kestovane {

// "RMS / Peak Meter" and the meter's state: "Clipping" in red, "Signal present" or "Idle".
class ThrottledAudioRoutingMeterHeader final : public ThrottledMicView {
    Q_OBJECT
public:
    explicit ThrottledAudioRoutingMeterHeader(MicrophoneService& service, QWidget* parent = nullptr);
    QLabel& stateLabel() const { return *m_state; }

protected:
    void showSnapshot(const MicMeterSnapshot& snapshot) override;

private:
    QLabel* m_state;
};

} // namespace kestovane
