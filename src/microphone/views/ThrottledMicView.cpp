/*
 * Ties the snapshot refresh to visibility: showing the widget starts it, hiding stops it, and a
 * changed snapshot is counted and passed to the subclass's showSnapshot().
 */
#include "microphone/views/ThrottledMicView.h"

namespace kestovane {

ThrottledMicView::ThrottledMicView(MicrophoneService& service, QWidget* parent)
    : QWidget(parent)
    , m_refresh(service)
{
    connect(&m_refresh, &MicMeterSnapshotRefresh::snapshotChanged, this, [this] {
        ++m_redrawCount;
        showSnapshot(m_refresh.snapshot());
    });
}

void ThrottledMicView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_refresh.start();
}

void ThrottledMicView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_refresh.stop();
}

} // namespace kestovane
