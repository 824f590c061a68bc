#include "platform/views/KeyInterceptors.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kestovane {

bool focusWidgetTakesTyping(const QWidget* focus)
{
    if (!focus) {
        return false;
    }
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus)) {
        return true;
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(focus)) {
        return !text->isReadOnly() || text->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard)
            || text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) {
        return !plain->isReadOnly() || plain->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard)
            || plain->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(focus)) {
        return combo->isEditable();
    }
    if (const auto* label = qobject_cast<const QLabel*>(focus)) {
        const Qt::TextInteractionFlags flags = label->textInteractionFlags();
        return flags.testFlag(Qt::TextSelectableByKeyboard) || flags.testFlag(Qt::TextSelectableByMouse);
    }
    return false;
}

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
    if (event->type() != QEvent::KeyPress || !m_window || !isEnabled || isSearchFocused) {
        return false;
    }
    const auto* target = qobject_cast<QWidget*>(receiver);
    if (!target || target->window() != m_window) {
        return false;
    }
    if (focusWidgetTakesTyping(QApplication::focusWidget())) {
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
        return true;
    }
    return false;
}

} // namespace kestovane
