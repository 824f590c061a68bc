/*
 * Turns presses and drags on the placeholder tile into shares of its width, using the real
 * waveform's own pointer arithmetic so that both seek alike.
 */
#include "studio/views/StripSkeletonForm.h"

#include "platform/views/NamedColor.h"
#include "studio/views/PlaybackSkeletonMeter.h"
#include "studio/views/SeekableWaveformView.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace kestovane {

StripSkeletonForm::StripSkeletonForm(QWidget* parent)
    : RoundedPanel(namedColor(NamedColor::controlBackground), 10, parent)
    , m_meter(new PlaybackSkeletonMeter(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_meter);
    setCursor(Qt::PointingHandCursor);
}

void StripSkeletonForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        report(event->position().x());
    }
}

void StripSkeletonForm::mouseMoveEvent(QMouseEvent* event)
{
    // A move event's button() is always NoButton, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) {
        report(event->position().x());
    }
}

void StripSkeletonForm::report(double x)
{
    // Calling an empty std::function would throw, so without a receiver the pointer is ignored.
    if (m_onFraction) {
        m_onFraction(SeekableWaveformView::pointerFraction(x, width()));
    }
}

} // namespace kestovane
