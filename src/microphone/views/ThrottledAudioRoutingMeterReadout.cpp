/*
 * Shows a snapshot's RMS and peak levels as two labels pushed to opposite ends of a row. The
 * labels start empty and get their text from showSnapshot(), which the constructor triggers once
 * both exist. The text accessors read the labels themselves, so they return exactly what is
 * displayed.
 */
#include "microphone/views/ThrottledAudioRoutingMeterReadout.h"

#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestovane {

ThrottledAudioRoutingMeterReadout::ThrottledAudioRoutingMeterReadout(MicrophoneService& service, QWidget* parent)
    : ThrottledMicView(service, parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rms = TypeScale::secondaryLabel(QString(), TypeScale::caption2.digits(), this);
    m_peak = TypeScale::secondaryLabel(QString(), TypeScale::caption2.digits(), this);
    layout->addWidget(m_rms);
    layout->addStretch(1);
    layout->addWidget(m_peak);
    showInitialSnapshot();
}

QString ThrottledAudioRoutingMeterReadout::rmsText() const
{
    return m_rms->text();
}

QString ThrottledAudioRoutingMeterReadout::peakText() const
{
    return m_peak->text();
}

void ThrottledAudioRoutingMeterReadout::showSnapshot(const MicMeterSnapshot& snapshot)
{
    // One decimal: −18.26 reads "RMS -18.3 dBFS".
    m_rms->setText(QString::asprintf("RMS %.1f dBFS", snapshot.rmsDBFS));
    m_peak->setText(QString::asprintf("Peak %.1f dBFS", snapshot.peakDBFS));
}

} // namespace kestovane
