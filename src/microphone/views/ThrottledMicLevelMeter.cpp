/*
 * Hosts one level meter and hands it the level, peak, signal and clip values of each snapshot
 * unchanged, starting with the initial snapshot once the meter is in the layout.
 */
#include "microphone/views/ThrottledMicLevelMeter.h"

#include "microphone/views/MicLevelMeter.h"

#include <QVBoxLayout>

namespace kestovane {

ThrottledMicLevelMeter::ThrottledMicLevelMeter(MicrophoneService& service, QWidget* parent)
    : ThrottledMicView(service, parent)
    , m_meter(new MicLevelMeter(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_meter);
    showInitialSnapshot();
}

void ThrottledMicLevelMeter::showSnapshot(const MicMeterSnapshot& snapshot)
{
    m_meter->setValues({snapshot.rmsMeterLevel, snapshot.peakMeterLevel, snapshot.isSignalActive, snapshot.isClipDetected});
}

} // namespace kestovane
