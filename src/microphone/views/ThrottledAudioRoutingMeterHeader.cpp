/*
 * Puts a fixed title and a state label in one row and sets the label's text and color from each
 * snapshot it is given. The constructor shows the first snapshot last, because showSnapshot()
 * writes to the label.
 */
#include "microphone/views/ThrottledAudioRoutingMeterHeader.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestovane {

ThrottledAudioRoutingMeterHeader::ThrottledAudioRoutingMeterHeader(MicrophoneService& service, QWidget* parent)
    : ThrottledMicView(service, parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TypeScale::secondaryLabel(QStringLiteral("RMS / Peak Meter"), TextStyle{12, QFont::Medium}, this));
    layout->addStretch(1);
    m_state = TypeScale::label(QString(), TypeScale::caption, this);
    layout->addWidget(m_state);
    showInitialSnapshot();
}

void ThrottledAudioRoutingMeterHeader::showSnapshot(const MicMeterSnapshot& snapshot)
{
    // Clipping wins over the signal flag, so a snapshot with both shows "Clipping".
    if (snapshot.isClipDetected) {
        m_state->setText(QStringLiteral("Clipping"));
        TypeScale::setTextColor(m_state, namedColor(NamedColor::red));
        return;
    }
    m_state->setText(snapshot.isSignalActive ? QStringLiteral("Signal present") : QStringLiteral("Idle"));
    // Set again here because the label may still be red from an earlier clip.
    TypeScale::setTextColor(m_state, namedColor(NamedColor::secondaryLabel));
}

} // namespace kestovane
