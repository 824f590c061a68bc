/*
 * Reserves room before a control changes: a button is measured with each of its texts and given
 * the widest as minimum width, and a hidden widget keeps its place through its size policy.
 */
#include "platform/views/ReservedWidth.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QSizePolicy>

#include <algorithm>

namespace kestovane::ReservedWidth {

void holdForTexts(QPushButton& button, const QStringList& texts)
{
    // The size hints depend on the style sheet's font and padding, which polishing applies.
    button.ensurePolished();
    const QString shown = button.text();
    int widest = 0;
    {
        // The button's own measure of each text, its style's padding and least width included.
        const QSignalBlocker quiet(button);
        for (const QString& text : texts) {
            button.setText(text);
            widest = std::max(widest, button.sizeHint().width());
        }
        button.setText(shown);
    }
    button.setMinimumWidth(widest);
}

void keepWhenHidden(QWidget& widget)
{
    QSizePolicy policy = widget.sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget.setSizePolicy(policy);
}

} // namespace kestovane::ReservedWidth
