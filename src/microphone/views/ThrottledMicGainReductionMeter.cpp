/*
 * Turns the limiter's and compressor's gain reduction into values for a level meter that fills its
 * whole layout, and passes the clip flag along.
 */
#include "microphone/views/ThrottledMicGainReductionMeter.h"

#include "microphone/views/MicLevelMeter.h"

#include <QVBoxLayout>

#include <algorithm>

namespace kestovane {

ThrottledMicGainReductionMeter::ThrottledMicGainReductionMeter(MicrophoneService& service, QWidget* parent)
    : ThrottledMicView(service, parent)
    , m_meter(new MicLevelMeter(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_meter);
    showInitialSnapshot();
}

MicLevelMeter::Values ThrottledMicGainReductionMeter::valuesFor(const MicMeterSnapshot& snapshot)
{
    const double limiter = snapshot.limiterGainReductionDB;
    const double compressor = snapshot.compressorGainReductionDB;
    // Full scale is 12 dB: a limiter at 3 dB fills 0.25 of the bar, and a compressor at 15 dB is
    // held at 1.0.
    return {std::min(limiter / kScaleDB, 1.0), std::min(compressor / kScaleDB, 1.0), limiter > kActiveDB || compressor > kActiveDB,
        snapshot.isClipDetected};
}

void ThrottledMicGainReductionMeter::showSnapshot(const MicMeterSnapshot& snapshot)
{
    m_meter->setValues(valuesFor(snapshot));
}

} // namespace kestovane
