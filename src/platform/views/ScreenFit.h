#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

class QApplication;
class QWidget;

namespace kestovane {

// Keeping windows, sheets and popovers within the part of the screen that panels and docks leave
// free. Main thread only.
namespace ScreenFit {

// The available area of the widget's screen, else of the primary screen; empty when there is none.
QRect availableArea(const QWidget& widget);
// `frame` shrunk to `area` (never below `least`) and moved into it, the top-left corner kept on
// screen first. An empty `area` leaves the frame as it is.
QRect fitted(QRect frame, const QRect& area, QSize least = {});
// Fits the top-level widget's frame (its decorations included) into `area`.
void fitWindow(QWidget& window, const QRect& area);

// While it lives, every dialog and popup of the application is fitted into its screen's available
// area as it is shown: a popover placed at a button near the screen's edge, or a sheet whose
// ideal size is taller than a laptop screen, stays reachable.
class ShownWindowFitter : public QObject {
public:
    explicit ShownWindowFitter(QApplication& application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ScreenFit

} // namespace kestovane
