#include "segues/views/SegueSpacePreviewInterceptor.h"

#include <QApplication>
#include <QKeyEvent>

namespace kestovane {

SegueSpacePreviewInterceptor::SegueSpacePreviewInterceptor(QObject* parent)
    : QObject(parent)
{
}

SegueSpacePreviewInterceptor::~SegueSpacePreviewInterceptor()
{
    setWindow(nullptr);
}

void SegueSpacePreviewInterceptor::setWindow(QWidget* window)
{
    m_window = window;
    const bool install = window != nullptr;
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

bool SegueSpacePreviewInterceptor::isSpaceForThisWindow(QObject* receiver, QEvent* event) const
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    if (!m_window || !m_window->isActiveWindow()) {
        return false;
    }
    const auto* target = qobject_cast<QWidget*>(receiver);
    if (!target || target->window() != m_window) {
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
    if (!key->isAutoRepeat() && onSpace) {
        onSpace();
    }
    return true;
}

} // namespace kestovane
