/*
 * Tests a widget against Qt's text-taking classes in turn, subclasses included, and answers false
 * for null or any other kind.
 */
#include "platform/views/TextEntryFocus.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kestovane {

bool isTextEntryFocus(const QWidget* widget)
{
    if (!widget) {
        return false;
    }
    // Line edits and spin boxes count even when read-only.
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) {
        return true;
    }
    // One selectable or editable flag is enough. Flags for links alone do not count, so a label
    // with only clickable links is no text entry.
    const auto selectable = [](Qt::TextInteractionFlags flags) {
        return flags.testAnyFlags(Qt::TextEditable | Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    };
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly() || selectable(text->textInteractionFlags());
    }
    // QPlainTextEdit does not derive from QTextEdit, so it needs a cast of its own.
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !text->isReadOnly() || selectable(text->textInteractionFlags());
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return selectable(label->textInteractionFlags());
    }
    return false;
}

} // namespace kestovane
