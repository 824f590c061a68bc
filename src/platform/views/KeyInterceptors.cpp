/*
 * Watches the key presses of the whole application and hands to handleKey only those meant for one
 * window. setWindow installs or removes the filter, eventFilter sorts out the presses, and the
 * subclasses decide whether a key is theirs. Returning true stops the event from reaching its
 * receiver.
 */
#include "platform/views/KeyInterceptors.h"

#include "platform/views/TextEntryFocus.h"

#include <QApplication>
#include <QKeyEvent>

namespace kestovane {

KeyInterceptor::KeyInterceptor(QObject* parent)
    : QObject(parent)
{
}

KeyInterceptor::~KeyInterceptor()
{
    setWindow(nullptr);
}

void KeyInterceptor::setWindow(QWidget* window)
{
    m_window = window;
    const bool install = window != nullptr;
    // Moving from one window to another leaves the filter in place and changes only m_window.
    if (install == m_installed || !qApp) {
        return;
    }
    if (install) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
    m_installed = install;
}

bool KeyInterceptor::eventFilter(QObject* receiver, QEvent* event)
{
    // m_window turns null by itself when the window is destroyed, and the filter then lets
    // everything pass.
    if (event->type() != QEvent::KeyPress || !m_window || !isEnabled || isSearchFocused) {
        return false;
    }
    const auto* target = qobject_cast<QWidget*>(receiver);
    // Receivers that are not widgets, such as the QWindow that sees a key first, are let through.
    if (!target || target->window() != m_window) {
        return false;
    }
    if (isTextEntryFocus(QApplication::focusWidget())) {
        return false;
    }
    return handleKey(*static_cast<QKeyEvent*>(event));
}

bool SpaceKeyInterceptor::handleKey(const QKeyEvent& key)
{
    if (key.key() != Qt::Key_Space || (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    if (onSpace) {
        onSpace();
    }
    return true;
}

bool ArrowKeyInterceptor::handleKey(const QKeyEvent& key)
{
    if (key.key() == Qt::Key_Up) {
        if (onUpArrow) {
            onUpArrow();
        }
        return true;
    }
    if (key.key() == Qt::Key_Down) {
        if (onDownArrow) {
            onDownArrow();
        }
        // Taken even when no callback is set.
        return true;
    }
    return false;
}

} // namespace kestovane
