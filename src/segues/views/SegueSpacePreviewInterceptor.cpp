/*
 * Sorts key events in two steps: isSpaceForThisWindow picks out Space events aimed at its own
 * active window, and eventFilter consumes those, running the callback only at the press stage.
 */
#include "segues/views/SegueSpacePreviewInterceptor.h"

#include <QKeyEvent>

namespace kestovane {

bool SegueSpacePreviewInterceptor::isSpaceForThisWindow(QObject* receiver, QEvent* event) const
{
    // Checked first because the QKeyEvent cast below is valid only for key events; releases pass
    // through.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    QWidget* ownWindow = window();
    if (!ownWindow || !ownWindow->isActiveWindow()) {
        return false;
    }
    // Non-widget receivers, such as a QWindow, yield null here and their events pass on.
    const auto* target = qobject_cast<QWidget*>(receiver);
    if (!target || target->window() != ownWindow) {
        return false;
    }
    return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
}

bool SegueSpacePreviewInterceptor::eventFilter(QObject* receiver, QEvent* event)
{
    if (!isSpaceForThisWindow(receiver, event)) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepted, the override keeps Space from every shortcut; the press itself comes next.
        key->accept();
        return true;
    }
    // Calling an empty std::function would throw, so an unset callback just swallows the press.
    if (!key->isAutoRepeat() && onSpace) {
        onSpace();
    }
    return true;
}

} // namespace kestovane
