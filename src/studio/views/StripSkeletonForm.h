#pragma once

#include "platform/views/RoundedPanel.h"

#include <functional>

namespace kestovane {

class PlaybackSkeletonMeter;

// The strip's stand-in for a waveform it does not hold: a rounded tile with the skeleton meter
// over it. The whole tile takes the pointer: a press and every move while the button is held give
// the pointer's share of the width (0...1) to `onFraction`. Main thread only.
class StripSkeletonForm final : public RoundedPanel {
    Q_OBJECT
public:
    explicit StripSkeletonForm(QWidget* parent = nullptr);

    PlaybackSkeletonMeter* meter() const { return m_meter; }
    void setOnFraction(std::function<void(double)> onFraction) { m_onFraction = std::move(onFraction); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void report(double x);

    PlaybackSkeletonMeter* m_meter;
    std::function<void(double)> m_onFraction;
};

} // namespace kestovane
