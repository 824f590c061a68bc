/*
 * Works out where a window's outer frame may lie, then shrinks and moves the window to suit.
 * fitWindow() takes the frame from outerFrame(), passes it through fitted() and turns the result
 * back into a client size and a frame corner, which moveFrameTo() applies. ShownWindowFitter runs
 * this from an application-wide event filter when a dialog, sheet or popup is shown.
 */
#include "platform/views/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kestovane::ScreenFit {

QRect availableArea(const QWidget& widget)
{
    if (QScreen* screen = widget.screen()) {
        return screen->availableGeometry();
    }
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        return primary->availableGeometry();
    }
    return {};
}

QMargins frameMargins(const QWidget& window)
{
    const Qt::WindowType type = window.windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return {};
    }
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    // Equal rectangles mean no decorations have been reported yet, so a title bar is assumed.
    if (frame == inner) {
        return kUnknownFrame;
    }
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(), frame.bottom() - inner.bottom()};
}

QRect outerFrame(const QWidget& window)
{
    return QRect(window.pos(), window.size().grownBy(frameMargins(window)));
}

QRect fitted(QRect frame, const QRect& area, QSize least)
{
    if (area.isEmpty()) {
        return frame;
    }
    // The order lets `least` win over the area: 600x900 in an area of 1366x728 becomes 600x728,
    // but stays 800 high if `least` asks for that.
    frame.setSize(frame.size().boundedTo(area.size()).expandedTo(least));
    // The far edge is applied first and the near edge last, so a frame too large for the area
    // keeps its top-left corner visible. The 1 is there because QRect::right() is left + width -
    // 1: in an area from 0 to 1365, a frame 600 wide starts at 766 at most.
    frame.moveLeft(std::max(std::min(frame.left(), area.right() - frame.width() + 1), area.left()));
    frame.moveTop(std::max(std::min(frame.top(), area.bottom() - frame.height() + 1), area.top()));
    return frame;
}

void fitWindow(QWidget& window, const QRect& area)
{
    const QRect frame = outerFrame(window);
    const QSize decorations = frame.size() - window.size();
    // The minimum size is the client's, so the decorations are added before it is compared with a
    // frame.
    const QRect fit = fitted(frame, area, window.minimumSize() + decorations);
    if (fit == frame) {
        return;
    }
    window.resize(fit.size() - decorations);
    moveFrameTo(window, fit.topLeft());
}

void moveFrameTo(QWidget& window, QPoint topLeft)
{
    // Not made yet, the first placement is taken as the frame's; framed, a move counts the frame.
    const bool framed = window.frameGeometry() != window.geometry();
    if (!window.testAttribute(Qt::WA_WState_Created) || framed) {
        window.move(topLeft);
        return;
    }
    // Made and not framed yet: a move places the client, so it goes below the frame assumed.
    const QMargins frame = frameMargins(window);
    // With the assumed 40-pixel title bar, a corner at (0, 0) puts the client at (0, 40).
    window.move(topLeft + QPoint(frame.left(), frame.top()));
}

ShownWindowFitter::ShownWindowFitter(QApplication& application, AreaOf areaOf)
    : QObject(&application)
    , m_areaOf(std::move(areaOf))
{
    application.installEventFilter(this);
}

bool ShownWindowFitter::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the widget handles the event, so its own showEvent() already sees the
    // fitted size.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Dialog || type == Qt::Sheet || type == Qt::Popup)) {
            fitWindow(*widget, m_areaOf(*widget));
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestovane::ScreenFit
