/*
 * Builds a row of four titled pills and rewrites their values from each snapshot. The constructor
 * creates them with empty values, then shows the initial snapshot, which needs the whole array
 * filled.
 */
#include "microphone/views/ThrottledMicMetricPills.h"

#include "microphone/views/MicMetricPill.h"

#include <QHBoxLayout>

namespace kestovane {

ThrottledMicMetricPills::ThrottledMicMetricPills(MicrophoneService& service, QWidget* parent)
    : ThrottledMicView(service, parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    int i = 0;
    for (const char* title : {"RMS", "Peak", "Comp", "Limit"}) {
        m_pills[std::size_t(i)] = new MicMetricPill(QString::fromLatin1(title), QString(), this);
        layout->addWidget(m_pills[std::size_t(i++)]);
    }
    layout->addStretch(1);
    showInitialSnapshot();
}

void ThrottledMicMetricPills::showSnapshot(const MicMeterSnapshot& snapshot)
{
    // The indices follow the title order in the constructor, so a reordered title list needs the
    // same change here.
    m_pills[0]->setValue(QString::asprintf("%.1f dBFS", snapshot.rmsDBFS));
    m_pills[1]->setValue(QString::asprintf("%.1f dBFS", snapshot.peakDBFS));
    m_pills[2]->setValue(QString::asprintf("%.1f dB", snapshot.compressorGainReductionDB));
    m_pills[3]->setValue(QString::asprintf("%.1f dB", snapshot.limiterGainReductionDB));
}

} // namespace kestovane
