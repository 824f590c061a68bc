/*
 * Filters one widget's wheel events, passes their vertical movement to a callback and consumes
 * what it takes.
 */
#include "segues/views/TimelineScrollZoomReader.h"

#include <QWheelEvent>

#include <cmath>

namespace kestovane {

namespace {
constexpr double kNotchAngle = 120.0;
constexpr double kLinesPerNotch = 10.0;
constexpr double kSmallestDelta = 0.1;
} // namespace

// The watched widget is also the parent, so the filter is destroyed with it.
TimelineScrollZoomReader::TimelineScrollZoomReader(QWidget* watched, std::function<void(double)> onScroll)
    : QObject(watched)
    , m_watched(watched)
    , m_onScroll(std::move(onScroll))
{
    watched->installEventFilter(this);
}

double TimelineScrollZoomReader::verticalDelta(const QPoint& pixelDelta, const QPoint& angleDelta)
{
    // Any pixel delta wins, even a purely sideways one, which then reads as 0.
    if (!pixelDelta.isNull()) {
        return pixelDelta.y();
    }
    // An angle of 120 gives 10, one of 15 gives 1.25.
    return angleDelta.y() / kNotchAngle * kLinesPerNotch;
}

bool TimelineScrollZoomReader::eventFilter(QObject* receiver, QEvent* event)
{
    if (receiver != m_watched || event->type() != QEvent::Wheel) {
        return false;
    }
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const double delta = verticalDelta(wheel->pixelDelta(), wheel->angleDelta());
    if (std::abs(delta) <= kSmallestDelta) {
        return false;
    }
    // The event is consumed even without a callback.
    if (m_onScroll) {
        m_onScroll(delta);
    }
    return true;
}

} // namespace kestovane
