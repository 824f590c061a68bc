#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestovane {

// Reads the scroll wheel over one widget for zooming: an event filter on that widget that turns a
// wheel event into a vertical delta (a touchpad's pixel delta as it is, a wheel notch of 120 as
// 10) and hands it to onScroll. A delta larger than 0.1 either way is taken; a smaller one and
// every other event (clicks included) pass on. Main thread only.
class TimelineScrollZoomReader final : public QObject {
    Q_OBJECT
public:
    TimelineScrollZoomReader(QWidget* watched, std::function<void(double)> onScroll);

    // The delta the filter reads from one wheel event.
    static double verticalDelta(const QPoint& pixelDelta, const QPoint& angleDelta);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    QPointer<QWidget> m_watched;
    std::function<void(double)> m_onScroll;
};

} // namespace kestovane
