/*
 * Catches the log's keys through one event filter in two roles. On the host it follows showing and
 * hiding, which switches the application-wide filter on and off; on the application it matches key
 * events to callbacks.
 */
#include "playout/views/PlayoutLogKeyInterceptor.h"

#include "platform/views/TextEntryFocus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace kestovane {

PlayoutLogKeyInterceptor::PlayoutLogKeyInterceptor(QWidget& host)
    : QObject(&host)
    , m_host(host)
{
    host.installEventFilter(this);
    // Covers a host that is already visible, for which no Show event may follow.
    setInstalled(host.isVisible());
}

PlayoutLogKeyInterceptor::~PlayoutLogKeyInterceptor()
{
    setInstalled(false);
}

void PlayoutLogKeyInterceptor::setInstalled(bool installed)
{
    // Qt moves a filter that is installed again to the front, so repeated calls must change
    // nothing.
    if (installed == m_installed) {
        return;
    }
    m_installed = installed;
    if (installed) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

// Returns a pointer to the member, so a bound key with an empty callback differs from an unbound
// key, which gives null.
std::function<void()>* PlayoutLogKeyInterceptor::boundCallback(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers compared = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & compared;
    switch (event.key()) {
    case Qt::Key_Up:
        return modifiers == Qt::NoModifier ? &onUpArrow : modifiers == Qt::ControlModifier ? &onCommandUpArrow : nullptr;
    case Qt::Key_Down:
        return modifiers == Qt::NoModifier ? &onDownArrow : modifiers == Qt::ControlModifier ? &onCommandDownArrow : nullptr;
    case Qt::Key_Backspace:
        return modifiers == Qt::ControlModifier ? &onCommandDelete : nullptr;
    case Qt::Key_S:
        return modifiers == (Qt::ControlModifier | Qt::ShiftModifier) ? &onSetSeguePoint : nullptr;
    default:
        return nullptr;
    }
}

bool PlayoutLogKeyInterceptor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_host) {
        if (event->type() == QEvent::Show) {
            setInstalled(true);
        } else if (event->type() == QEvent::Hide || event->type() == QEvent::ParentChange) {
            // Visibility is read again because a minimised window also sends Hide while
            // isVisible() stays true; the filter then remains.
            setInstalled(m_host.isVisible());
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    // Widgets only: the window object sees the same key first and hands it on to its focus widget.
    auto* receiver = qobject_cast<QWidget*>(watched);
    // Keys in other windows, such as dialogs, pass through untouched.
    if (!receiver || receiver->window() != m_host.window() || isTextEntryFocus(receiver->window()->focusWidget())) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    std::function<void()>* callback = boundCallback(*key);
    if (!callback) {
        return false;
    }
    // The callback waits for the key press that follows, so one keystroke does not act twice.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepted here, the key is delivered as a key press instead of firing a shortcut.
        event->accept();
        return true;
    }
    // Calling an empty std::function would throw.
    if (*callback) {
        (*callback)();
    }
    return true;
}

} // namespace kestovane
