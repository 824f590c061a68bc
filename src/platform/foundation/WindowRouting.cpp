/*
 * Matches a notification to a pane by comparing window pointers, after one helper has reduced the
 * notification's object to a top-level widget or null.
 */
#include "platform/foundation/WindowRouting.h"

#include <QWidget>

namespace kestovane {

const QWidget* notificationWindow(const QObject* notificationObject)
{
    const auto* widget = qobject_cast<const QWidget*>(notificationObject);
    return widget && widget->isWindow() ? widget : nullptr;
}

bool passesLenientWindowTest(const QObject* notificationObject, const QWidget* ownWindow)
{
    if (!notificationObject) {
        return true;
    }
    const QWidget* target = notificationWindow(notificationObject);
    if (target) {
        return ownWindow == target;
    }
    // The object is no top-level window, for instance a child widget, so only a pane without a
    // host window accepts it.
    return ownWindow == nullptr;
}

bool passesStrictWindowTest(const QObject* notificationObject, const QWidget* ownWindow, bool searchFieldHasFocus)
{
    if (!ownWindow || searchFieldHasFocus) {
        return false;
    }
    return notificationWindow(notificationObject) == ownWindow;
}

} // namespace kestovane
