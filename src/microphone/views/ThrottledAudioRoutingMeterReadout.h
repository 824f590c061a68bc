#pragma once

#include "microphone/views/ThrottledMicView.h"

class QLabel;

namespace kestovane {

// "RMS %.1f dBFS" at the left and "Peak %.1f dBFS" at the right, in small figures.
class ThrottledAudioRoutingMeterReadout final : public ThrottledMicView {
    Q_OBJECT
public:
    explicit ThrottledAudioRoutingMeterReadout(MicrophoneService& service, QWidget* parent = nullptr);
    QString rmsText() const;
    QString peakText() const;

protected:
    void showSnapshot(const MicMeterSnapshot& snapshot) override;

private:
    QLabel* m_rms;
    QLabel* m_peak;
};

} // namespace kestovane
