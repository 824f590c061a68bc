#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <functional>

class QApplication;
class QWidget;

namespace kestovane {

// Keeping windows, sheets and popovers within the part of the screen that panels and docks leave
// free. Main thread only.
namespace ScreenFit {

// The frame a window manager puts around a window before it has framed one: a title bar.
inline constexpr QMargins kUnknownFrame{0, 40, 0, 0};

// The available area of the widget's screen, else of the primary screen; empty when there is none.
QRect availableArea(const QWidget& widget);
// The decorations around a top-level window: as the window manager drew them once it has framed
// the window, kUnknownFrame until then, none for a popup or a frameless window.
QMargins frameMargins(const QWidget& window);
// The window's frame on screen, decorations included: at its position, its inner size grown by
// frameMargins().
QRect outerFrame(const QWidget& window);
// `frame` shrunk to `area` (never below `least`) and moved into it, the top-left corner kept on
// screen first. An empty `area` leaves the frame as it is.
QRect fitted(QRect frame, const QRect& area, QSize least = {});
// Fits the top-level widget's outer frame into `area`.
void fitWindow(QWidget& window, const QRect& area);
// Puts the corner of the window's frame (its title bar's, once a window manager draws one) at
// `topLeft`, also for a window made already whose frame is not drawn yet: a plain move would place
// its client there and the title bar above it, off the screen's top edge.
void moveFrameTo(QWidget& window, QPoint topLeft);

// While it lives, every dialog and popup of the application is fitted into its screen's available
// area as it is shown: a popover placed at a button near the screen's edge, or a sheet whose
// ideal size is taller than a laptop screen, stays reachable.
class ShownWindowFitter : public QObject {
public:
    using AreaOf = std::function<QRect(const QWidget&)>;
    explicit ShownWindowFitter(QApplication& application, AreaOf areaOf = availableArea);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AreaOf m_areaOf;
};

} // namespace ScreenFit

} // namespace kestovane
