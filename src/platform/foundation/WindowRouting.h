#pragma once

class QObject;
class QWidget;

// Delivery of window-scoped notifications. A request that concerns one window carries that window
// as the notification's object; a receiving pane compares it with its own host window (the
// top-level widget it sits in, null while it is not placed yet) by identity, never by contents.
namespace kestovane {

// The notification object taken as a window: null unless it is a top-level QWidget.
const QWidget* notificationWindow(const QObject* notificationObject);

// The general rule for window requests and focus notices: a notification without object reaches
// every pane; one carrying a window reaches only the panes of that window; one carrying something
// that is not a window reaches only panes whose host window is not known.
bool passesLenientWindowTest(const QObject* notificationObject, const QWidget* ownWindow);

// For a request that must never reach the wrong pane (a preview started by the Space key): only a
// notification carrying the pane's own, known host window passes, and only while the pane's search
// field does not have keyboard focus (so that Space types into the field instead).
bool passesStrictWindowTest(const QObject* notificationObject, const QWidget* ownWindow, bool searchFieldHasFocus);

} // namespace kestovane
